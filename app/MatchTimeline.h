#pragma once
// What a person reads of a headless match: one line per event with the
// simulated time, read from the host's world each frame (travels, days,
// claims, harvests and deposits counted, minigame results), and the final
// ranking by energy.
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/CoreMinimal.h"

class FGameMachine;
class UWorld;

class FMatchTimeline {
 public:
  explicit FMatchTimeline(std::ostream& Out) : Out(Out) {}
  // A machine alone in its process waits to see this many players on a map
  // before it says everyone has arrived (0: its clients tell).
  void SetPartySize(size_t Players) { PartySize = Players; }
  void Say(double Now, const std::string& Line);
  // Said once under Key (a brain's note that a flow is not there, keyed by map).
  void Note(double Now, const std::string& Key, const std::string& Line);
  // Reads the host after its frame; Clients to tell when everyone has arrived.
  void Watch(double Now, FGameMachine& Host, const std::vector<FGameMachine*>& Clients);
  bool Ended() const { return bEnded; }
  // The ranking by energy, best first; ties share a place.
  void PrintRanking(FGameMachine& Host);

 private:
  void WatchIsland(double Now, UWorld& W);
  void WatchMiniGame(double Now, UWorld& W);
  void SayDaySummary(double Now);
  // After the last day: the end sequence's steps to its credits.
  void WatchEndSequence(double Now, UWorld& W);
  std::string MiniGameName(UWorld& W) const;

  std::ostream& Out;
  std::string Map;
  bool bEveryoneArrived = false;
  size_t PartySize = 0;
  std::set<std::string> Noted;
  // Island
  FName MatchState;
  int32 Day = 0;
  size_t Claims = 0;
  struct FSeen {
    size_t Carried = 0;
    int32 Stored = 0;
  };
  std::map<int32, FSeen> Seen;  // by player id
  int32 Harvests = 0, Deposits = 0;
  // The end sequence
  static constexpr double MaxEndSequenceSeconds = 60;
  double EndSince = -1;
  int32 EndStep = -1;
  // Minigame
  int32 Step = -1;
  bool bEnded = false;
};
