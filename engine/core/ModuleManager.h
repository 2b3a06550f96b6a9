#pragma once
// Modules: bodies of code linked into the program that the engine knows by
// name. Each registers itself from a static initialiser (QB_IMPLEMENT_MODULE);
// the engine loads them all at start-up, which creates each module object
// once and runs its start-up work, and shuts down at exit those that allow it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class IModuleInterface {
 public:
  virtual ~IModuleInterface() = default;
  virtual void StartupModule() {}
  virtual void ShutdownModule() {}
  virtual bool IsGameModule() const { return false; }
  virtual bool SupportsDynamicReloading() const { return true; }
  // Shut down with the engine; a module that says no stays up until the process ends.
  virtual bool SupportsAutomaticShutdown() const { return true; }
};

// A game module with no start-up or shut-down work of its own: its state lives
// in the reflected objects.
class FDefaultGameModule : public IModuleInterface {
 public:
  bool IsGameModule() const override { return true; }
};

// What the engine knows of one module. The flags come from the module object,
// so they are known once it is loaded.
struct FModuleStatus {
  std::string Name;
  std::string ScriptPackage;  // its reflected types' package, e.g. "/Script/Quarbelt"
  bool bPrimaryGameModule = false;
  bool bLoaded = false;
  bool bIsGameModule = false;
  bool bSupportsDynamicReloading = false;
  bool bSupportsAutomaticShutdown = false;
};

class FModuleManager {
 public:
  using FFactory = std::unique_ptr<IModuleInterface> (*)();

  // The program's own; tests may make others.
  static FModuleManager& Get();
  FModuleManager() = default;
  FModuleManager(const FModuleManager&) = delete;
  FModuleManager& operator=(const FModuleManager&) = delete;
  ~FModuleManager();

  // From static initialisers, so it only records: clashes (a second module of
  // the same name, a second primary game module) are refused when loading.
  void RegisterStaticModule(std::string Name, FFactory Factory, std::string ScriptPackage, bool bPrimaryGameModule);

  // Creates the module once and runs its start-up; null for a name no module
  // registered (or one refused).
  IModuleInterface* LoadModule(std::string_view Name);
  // Every registered module, in registration order.
  void LoadStaticModules();
  // Those loaded that allow automatic shut-down, newest first.
  void ShutdownModules();

  IModuleInterface* GetModule(std::string_view Name) const;  // loaded only
  std::optional<FModuleStatus> QueryModule(std::string_view Name) const;
  std::vector<FModuleStatus> QueryModules() const;  // in registration order
  std::optional<FModuleStatus> FindModuleForPackage(std::string_view ScriptPackage) const;

 private:
  struct FEntry {
    FModuleStatus Status;
    FFactory Factory = nullptr;
    std::unique_ptr<IModuleInterface> Module;
    bool bChecked = false;  // clashes looked at
    bool bRefused = false;
  };
  FEntry* Find(std::string_view Name);
  const FEntry* Find(std::string_view Name) const;
  bool Admit(FEntry& E);
  std::vector<std::unique_ptr<FEntry>> Entries;
  std::vector<FEntry*> LoadOrder;
};

nlohmann::json ModuleStatusToJson(const FModuleStatus& M);

namespace qb::detail {
struct FStaticModuleRegistrant {
  FStaticModuleRegistrant(const char* Name, FModuleManager::FFactory Factory, const char* ScriptPackage,
                          bool bPrimaryGameModule, const char* ProjectName);
};
}  // namespace qb::detail

// QB_IMPLEMENT_MODULE(FDefaultGameModule, MyModule, "/Script/MyModule")
#define QB_IMPLEMENT_MODULE(ModuleClass, Name, ScriptPackage)                                             \
  static qb::detail::FStaticModuleRegistrant QbModuleRegistrant_##Name(                                   \
      #Name, []() -> std::unique_ptr<IModuleInterface> { return std::make_unique<ModuleClass>(); },       \
      ScriptPackage, false, nullptr);

// The project's own game module; it also names the project.
#define QB_IMPLEMENT_PRIMARY_GAME_MODULE(ModuleClass, Name, ScriptPackage, ProjectName)                   \
  static qb::detail::FStaticModuleRegistrant QbModuleRegistrant_##Name(                                   \
      #Name, []() -> std::unique_ptr<IModuleInterface> { return std::make_unique<ModuleClass>(); },       \
      ScriptPackage, true, ProjectName);
