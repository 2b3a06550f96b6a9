// The quarbelt executable.
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/PlayCommands.h"
#include "app/StartupReport.h"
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
  if (Play.IsChosen()) return Play.Run();

  if (*Types) {
    FTypeRegistry::Get().ProcessPending();
    auto& R = FTypeRegistry::Get();
    nlohmann::json J = All ? R.DumpAllJson() : R.DumpJson(QB_PACKAGE_GAME);
    if (Json) {
      std::cout << J.dump(2) << "\n";
      return 0;
    }
    for (const auto& P : All ? J["packages"] : nlohmann::json::array({J}))
      std::cout << P["package"].get<std::string>() << ": " << P["classes"].size() << " classes, "
                << P["structs"].size() << " structs, " << P["enums"].size() << " enums\n";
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
