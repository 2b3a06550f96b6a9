// The quarbelt executable.
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/PlayCommands.h"
#include "app/StartupReport.h"
#include "app/TypesReport.h"
#include "engine/core/CoreMinimal.h"
#include "engine/core/Teardown.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/save/SaveGameSystem.h"

namespace {
// Whichever way main returns, every object and type goes while everything
// else is still there; exit() from deeper down is caught at exit.
struct FTeardownOnReturn {
  FTeardownOnReturn() { FTeardown::RunAtExit(); }
  ~FTeardownOnReturn() { FTeardown::Run(); }
};
}  // namespace

int main(int argc, char** argv) {
  FTeardownOnReturn Teardown;
  CLI::App App{"Quarbelt: a party game for a few dinosaurs on one host"};
  App.require_subcommand(0, 1);

  auto* Types = App.add_subcommand("types", "print the types the game module registers");
  bool Json = false, All = false;
  Types->add_flag("--json", Json, "print as JSON");
  Types->add_flag("--all", All, "every package, not only the game's");

  auto* Start = App.add_subcommand("start", "start up, load the settings, catalogues and profile, and report them");
  FPlayCommands Play(App);

  CLI11_PARSE(App, argc, argv);
  if (Play.IsChosen() || !*Types) {
    // Without its content the game has no settings, maps or profile to speak of.
    if (std::string Why = FEngineBoot::CheckContentDir(); !Why.empty()) {
      std::cerr << "quarbelt: cannot find the game's content: " << Why << std::endl;
      return 2;
    }
  }
  if (Play.IsChosen()) return Play.Run();

  if (*Types) {
    PrintTypesReport(std::cout, Json, All);
    return 0;
  }

  (void)Start;  // the default job
  FEngineBoot::Start();
  UGameInstance* GI = FEngineBoot::CreateGameInstance();
  PrintStartupReport(std::cout, GI);
  FEngineBoot::DestroyGameInstance(GI);
  FSaveGameSystem::Flush();
  return 0;
}
