#pragma once
// The `host`, `join`, `menu` and `play` subcommands: their options on the command line, the
// checks CLI11 cannot make (maps, addresses, names), and the run.
#include <memory>

namespace CLI {
class App;
}

class FPlayCommands {
 public:
  explicit FPlayCommands(CLI::App& App);
  ~FPlayCommands();
  // True when the command line chose host or join.
  bool IsChosen() const;
  // Checks what was parsed, then runs; the process exit code.
  int Run();

 private:
  struct FState;
  std::unique_ptr<FState> S;
};
