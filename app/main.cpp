// The quarbelt executable.
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/CoreMinimal.h"
#include "engine/gameframework/ConfigCache.h"
#include "engine/gameframework/ContentLoader.h"

int main(int argc, char** argv) {
  FTypeRegistry::Get().ProcessPending();
  // Before any default object is made: settings classes read their config then.
  FConfigCache::InstallDefaultObjectHook();
  FContentLoader::InstallHooks();
  CLI::App App{"Quarbelt"};
  auto* Types = App.add_subcommand("types", "print the registered types of the game module");
  bool Json = false, All = false;
  Types->add_flag("--json", Json, "print as JSON");
  Types->add_flag("--all", All, "every package, not only the game's");
  CLI11_PARSE(App, argc, argv);
  if (*Types) {
    auto& R = FTypeRegistry::Get();
    nlohmann::json J = All ? R.DumpAllJson() : R.DumpJson(QB_PACKAGE_GAME);
    std::cout << J.dump(Json ? 2 : -1) << "\n";
  }
  return 0;
}
