#pragma once
// What a networked machine prints for the person at its terminal, beyond the
// machine's own connection and travel lines: the round countdown as whole
// seconds and its end, and the other players' names and skins once known.
// Update after each frame; it follows the machine's world across travels.
#include <climits>
#include <iosfwd>
#include <map>
#include <string>

#include "engine/core/Delegate.h"
#include "engine/core/ObjectPtr.h"

class ACustomGameState;
struct FPlayerProfil;
class FGameMachine;
class UWorld;

// A player's name and skins as a line; anything in it may come from another
// machine or the user's files, so nothing in it can draw on the terminal.
std::string DescribeProfile(const FPlayerProfil& Profile);

// Turns the countdown's values into the lines a person wants: each whole
// second once, on the way down, then how it stopped.
class FCountdownWatch {
 public:
  explicit FCountdownWatch(std::ostream& Out) : Out(Out) {}
  // Every value the game state announces.
  void OnValue(float Seconds);
  // Once a frame: the timer's replicated state.
  void OnFrame(bool bPaused, float Seconds);
  void Reset();

 private:
  std::ostream& Out;
  bool bRunning = false;
  int LastShown = INT_MAX;
};

class FSessionReport {
 public:
  FSessionReport(FGameMachine& Machine, std::ostream& Out);
  ~FSessionReport();
  FSessionReport(const FSessionReport&) = delete;
  FSessionReport& operator=(const FSessionReport&) = delete;

  void Update();

 private:
  void Watch(ACustomGameState* GS);
  void Unwatch();
  void ReportPlayers(ACustomGameState* GS);

  FGameMachine& Machine;
  std::ostream& Out;
  FCountdownWatch Countdown;
  TWeakObjectPtr<UWorld> World;
  TWeakObjectPtr<ACustomGameState> GameState;
  FDelegateHandle TimerHandle;
  // What was last printed of each other player, by player id (kept across travels).
  std::map<int, std::string> Players;
};
