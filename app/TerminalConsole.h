#pragma once
// The console of a running host or client: lines typed at its terminal after
// the console key (`) run as console commands of the local player, and what
// came of each is printed.
#include <cstdint>
#include <memory>
#include <ostream>

#include "engine/input/TerminalInputSource.h"

class FGameMachine;

class FTerminalConsole {
 public:
  explicit FTerminalConsole(int Fd = 0) : Terminal(std::make_shared<FTerminalInputSource>(Fd)) {}
  // Shares the terminal with the local player, who reads its keys: the
  // console then reads it only in frames nobody else did.
  explicit FTerminalConsole(std::shared_ptr<FTerminalInputSource> Shared) : Terminal(std::move(Shared)) {}
  void Poll(FGameMachine& M, std::ostream& Out, float DeltaSeconds = 0.f);
  // For tests: bytes as if typed.
  void Feed(FGameMachine& M, const std::string& Bytes, std::ostream& Out);

 private:
  void RunLines(FGameMachine& M, std::ostream& Out);
  std::shared_ptr<FTerminalInputSource> Terminal;
  uint64_t LastPollCount = 0;
};
