/*
 * Keeps the list of modules linked into the program and creates, starts and shuts them down by
 * name, ignoring case. Registrants run during static initialisation and only append entries, so
 * nothing is judged or created then. LoadStaticModules later walks the entries, where Admit
 * settles clashes and LoadModule makes the object, copies its flags into the status and starts it.
 * LoadOrder records the loads so that a teardown step can undo them backwards. The queries read
 * the same entries and hand out copies of the status.
 */
#include "engine/core/ModuleManager.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Teardown.h"
#include "engine/core/StringUtil.h"

FModuleManager& FModuleManager::Get() {
  static FModuleManager M;
  return M;
}

// Modules still loaded here, such as those that decline automatic shut-down, are destroyed with
// their entries and get no ShutdownModule call.
FModuleManager::~FModuleManager() = default;

void FModuleManager::RegisterStaticModule(std::string Name, FFactory Factory, std::string ScriptPackage,
                                          bool bPrimaryGameModule) {
  auto E = std::make_unique<FEntry>();
  E->Status.Name = std::move(Name);
  E->Status.ScriptPackage = std::move(ScriptPackage);
  E->Status.bPrimaryGameModule = bPrimaryGameModule;
  E->Factory = Factory;
  Entries.push_back(std::move(E));
}

FModuleManager::FEntry* FModuleManager::Find(std::string_view Name) {
  // as_const picks the const overload, which does the search; without it this function would call
  // itself forever.
  return const_cast<FEntry*>(std::as_const(*this).Find(Name));
}

const FModuleManager::FEntry* FModuleManager::Find(std::string_view Name) const {
  for (const auto& E : Entries)
    if (qb::EqualsIgnoreCase(E->Status.Name, Name)) return E.get();
  return nullptr;
}

bool FModuleManager::Admit(FEntry& E) {
  // The verdict is reached once and kept, so a clash is logged once however often the module is
  // asked for.
  if (E.bChecked) return !E.bRefused;
  E.bChecked = true;
  for (const auto& Other : Entries) {
    if (Other.get() == &E) break;  // only earlier registrations win
    // A refused entry holds no claim. If A, B and C all say they are primary, B loses to A, and C
    // is then compared with A and not with B.
    if (Other->bRefused) continue;
    if (qb::EqualsIgnoreCase(Other->Status.Name, E.Status.Name)) {
      QB_LOG(Module, Error, "module '{}' is registered twice; the second is ignored", E.Status.Name);
      E.bRefused = true;
    } else if (E.Status.bPrimaryGameModule && Other->Status.bPrimaryGameModule) {
      QB_LOG(Module, Error, "'{}' and '{}' both claim to be the primary game module; '{}' is ignored",
             Other->Status.Name, E.Status.Name, E.Status.Name);
      E.bRefused = true;
    }
    if (E.bRefused) return false;
  }
  if (!E.Factory) {
    QB_LOG(Module, Error, "module '{}' has no factory", E.Status.Name);
    E.bRefused = true;
  }
  return !E.bRefused;
}

IModuleInterface* FModuleManager::LoadModule(std::string_view Name) {
  FEntry* E = Find(Name);
  if (!E) {
    QB_LOG(Module, Warning, "no module '{}' is linked into this program", Name);
    return nullptr;
  }
  if (E->Module) return E->Module.get();
  if (!Admit(*E)) return nullptr;
  // If the factory returns null the entry stays admitted, so a later call tries the factory again.
  E->Module = E->Factory();
  if (!E->Module) {
    QB_LOG(Module, Error, "module '{}' could not be created", E->Status.Name);
    return nullptr;
  }
  E->Status.bLoaded = true;
  E->Status.bIsGameModule = E->Module->IsGameModule();
  E->Status.bSupportsDynamicReloading = E->Module->SupportsDynamicReloading();
  E->Status.bSupportsAutomaticShutdown = E->Module->SupportsAutomaticShutdown();
  // Recorded before StartupModule runs, so a module that asks for itself during start-up gets this
  // object and not a second one. If its start-up loads another module, that one comes later in
  // LoadOrder and is shut down first.
  LoadOrder.push_back(E);
  E->Module->StartupModule();
  return E->Module.get();
}

namespace {
// The program's modules shut down with the engine, while every object is still there.
FTeardown::FStep GShutdownModules(FTeardown::EStage::ShutDownEngine, [] { FModuleManager::Get().ShutdownModules(); });
}  // namespace

void FModuleManager::LoadStaticModules() {
  // Entries only grow at static initialisation, so indexes stay valid.
  for (size_t i = 0; i < Entries.size(); ++i) {
    FEntry& E = *Entries[i];
    // Admit looks at this very entry, while LoadModule finds the first one of that name. Without
    // the check here, a second "Foo" would just return the first one's module and the clash would
    // go unreported.
    if (!E.Module && Admit(E)) LoadModule(E.Status.Name);
  }
}

void FModuleManager::ShutdownModules() {
  for (auto It = LoadOrder.rbegin(); It != LoadOrder.rend(); ++It) {
    FEntry* E = *It;
    if (!E->Module || !E->Status.bSupportsAutomaticShutdown) continue;
    E->Module->ShutdownModule();
    E->Module.reset();
    E->Status.bLoaded = false;
  }
  // Erased after the walk, because erasing would invalidate its iterators. Modules that declined
  // shut-down stay in the list.
  std::erase_if(LoadOrder, [](const FEntry* E) { return !E->Module; });
}

IModuleInterface* FModuleManager::GetModule(std::string_view Name) const {
  const FEntry* E = Find(Name);
  return E ? E->Module.get() : nullptr;
}

// A refused module that is found by name still answers, with bLoaded false, whereas QueryModules
// leaves it out.
std::optional<FModuleStatus> FModuleManager::QueryModule(std::string_view Name) const {
  const FEntry* E = Find(Name);
  if (!E) return std::nullopt;
  return E->Status;
}

std::vector<FModuleStatus> FModuleManager::QueryModules() const {
  std::vector<FModuleStatus> Out;
  for (const auto& E : Entries)
    if (!E->bRefused) Out.push_back(E->Status);
  return Out;
}

std::optional<FModuleStatus> FModuleManager::FindModuleForPackage(std::string_view ScriptPackage) const {
  for (const auto& E : Entries)
    if (!E->bRefused && qb::EqualsIgnoreCase(E->Status.ScriptPackage, ScriptPackage)) return E->Status;
  return std::nullopt;
}

nlohmann::json ModuleStatusToJson(const FModuleStatus& M) {
  // nlohmann reads a list made up of pairs that start with a string as an object, so this gives
  // named keys and not an array of arrays.
  return {{"name", M.Name},
          {"script_package", M.ScriptPackage},
          {"primary_game_module", M.bPrimaryGameModule},
          {"loaded", M.bLoaded},
          {"game_module", M.bIsGameModule},
          {"supports_dynamic_reloading", M.bSupportsDynamicReloading},
          {"supports_automatic_shutdown", M.bSupportsAutomaticShutdown}};
}

namespace qb::detail {
FStaticModuleRegistrant::FStaticModuleRegistrant(const char* Name, FModuleManager::FFactory Factory,
                                                 const char* ScriptPackage, bool bPrimaryGameModule,
                                                 const char* ProjectName) {
  if (ProjectName) FApp::SetProjectName(ProjectName);
  // A null ScriptPackage becomes an empty string, since std::string must not be built from null.
  FModuleManager::Get().RegisterStaticModule(Name, Factory, ScriptPackage ? ScriptPackage : "", bPrimaryGameModule);
}
}  // namespace qb::detail
