#pragma once
// The terminal as a game wants it while a person plays: keys arrive as they
// are typed, without echo or line editing. Only when the descriptor is a
// terminal; otherwise nothing changes. The settings come back when this goes,
// and also on a fatal signal, a stop (Ctrl-Z; raw again on continue) and exit(),
// so no exit path leaves the shell without echo. Ctrl-C still interrupts.
class FTerminalRawMode {
 public:
  explicit FTerminalRawMode(int Fd = 0);
  ~FTerminalRawMode();
  FTerminalRawMode(const FTerminalRawMode&) = delete;
  FTerminalRawMode& operator=(const FTerminalRawMode&) = delete;
  bool IsActive() const { return bActive; }
  // Puts the saved settings back now (also safe inside a signal handler).
  static void RestoreNow();

 private:
  bool bActive = false;
};
