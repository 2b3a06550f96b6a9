#pragma once
// The console of a running host or client: lines typed at its terminal after
// the console key (`) run as console commands of the local player, and what
// came of each is printed.
#include <ostream>

#include "engine/input/TerminalInputSource.h"

class FGameMachine;

class FTerminalConsole {
 public:
  explicit FTerminalConsole(int Fd = 0) : Terminal(Fd) {}
  void Poll(FGameMachine& M, std::ostream& Out);
  // For tests: bytes as if typed.
  void Feed(FGameMachine& M, const std::string& Bytes, std::ostream& Out);

 private:
  void RunLines(FGameMachine& M, std::ostream& Out);
  FTerminalInputSource Terminal;
};
