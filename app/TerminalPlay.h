#pragma once
// A person playing at the terminal of a running host or client. When
// standard input is a terminal it goes raw while this lives, and its keys
// become the local player's (through the game instance, so they survive
// travel; the game's mappings decide what they do); movement, the pressure
// key and shift stay down while the terminal auto-repeats them. When
// standard output is a terminal a live status line sits at its foot.
// Without a terminal, only console lines are read, as before.
#include <iosfwd>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/StatusLine.h"
#include "app/TerminalConsole.h"
#include "app/TerminalRawMode.h"

class FGameMachine;

struct FTerminalFds {
  int In = 0;
  int Out = 1;
};

class FTerminalPlay {
 public:
  // Held that long after a fresh press: the usual wait before a terminal repeats.
  static constexpr float FirstHoldSeconds = 0.5f;
  // And after each repeat: a little more than the time between two.
  static constexpr float RepeatHoldSeconds = 0.15f;

  FTerminalPlay(FGameMachine& M, std::ostream& Out, std::ostream& Err, FTerminalFds Fds = {});
  // After each tick of the machine.
  void Frame(float DeltaSeconds, double Now);
  // Before the run's last words: the status line goes, the terminal is itself again.
  void End();

  bool IsRaw() const { return Raw.IsActive(); }
  FTerminalInputSource* GetKeys() const { return Keys.get(); }
  // The keys the terminal source holds while a key repeats.
  static std::vector<FName> HeldKeys();

 private:
  // Keys that go down and up this frame reach the focused widget while the
  // local player's input is for the interface only (a window such as the task list).
  void RouteKeysToFocus();
  FGameMachine& M;
  std::ostream& Out;
  FTerminalRawMode Raw;
  std::shared_ptr<FTerminalInputSource> Keys;
  FTerminalConsole Console;
  FStatusLine Status;
  uint64_t RoutedPoll = 0;
};
