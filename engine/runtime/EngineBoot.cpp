/*
 * Brings the process up once, guarded by a flag, then builds and tears down game instances on top
 * of that. Start registers types before it installs hooks or loads an object by class, and
 * CreateGameInstance calls Start first, so a game instance can be made without a separate start-up
 * call. The class and map settings are read from the config when asked for and are not kept here.
 * An unusable content folder is logged and start-up carries on.
 */
#include "engine/runtime/EngineBoot.h"

#include <filesystem>

#include "engine/config/ConfigCache.h"
#include "engine/core/ModuleManager.h"
#include "engine/core/InputLimits.h"
#include "engine/assets/ContentLoader.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/Engine.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/runtime/GameTravel.h"

namespace {
bool GStarted = false;
constexpr const char* MapsSection = "/Script/EngineSettings.GameMapsSettings";
}  // namespace

namespace FEngineBoot {
std::string CheckContentDir() {
  const std::filesystem::path Dir = FPaths::ContentDir();
  const std::string Shown = qb::Excerpt(Dir.string(), 200);
  std::error_code Ec;
  // The error_code form reports a failed lookup through the status instead of throwing, so an
  // unreadable path ends up as a returned reason.
  const auto St = std::filesystem::status(Dir, Ec);
  if (!std::filesystem::exists(St))
    return "the content folder '" + Shown + "' does not exist (QUARBELT_CONTENT_DIR names another)";
  if (!std::filesystem::is_directory(St)) return "the content folder '" + Shown + "' is not a folder";
  if (!std::filesystem::is_directory(Dir / "Config", Ec))
    return "'" + Shown + "' holds no Config folder, so it is not the game's content";
  return {};
}

void Start() {
  if (GStarted) return;
  // Set before the work, not after it, so a call that reaches Start again while it is still
  // running returns at once.
  GStarted = true;
  if (std::string Why = CheckContentDir(); !Why.empty())
    QB_LOG(Engine, Error, "{}; starting without content", Why);
  LoadModulesAndTypes();
  FConfigCache::InstallDefaultObjectHook();
  FContentLoader::InstallHooks();
  FGameTravel::InstallRequestHandlers();
  GetEngine();
  // Sounds that name no class follow this one (the master volume).
  if (auto Path = FConfigCache::Get().GetString("/Script/Engine.AudioSettings", "DefaultSoundClassName", "Engine");
      Path && !Path->empty()) {
    USoundClass* Class = LoadObject<USoundClass>(*Path);
    if (!Class) QB_LOG(Audio, Warning, "DefaultSoundClassName '{}' is not a sound class", qb::Excerpt(*Path));
    // Also runs when the load failed: the device is then handed null, after the warning.
    FAudioDevice::Get().SetDefaultSoundClass(Class);
  }
}

void LoadModulesAndTypes() {
  // The modules first (the game's does no work of its own), then their types.
  FModuleManager::Get().LoadStaticModules();
  // Has to follow the module load, since loading is what queues the types this registers.
  FTypeRegistry::Get().ProcessPending();
}

bool IsStarted() { return GStarted; }

UClass* GetGameInstanceClass() {
  auto Path = FConfigCache::Get().GetString(MapsSection, "GameInstanceClass", "Engine");
  if (Path && !Path->empty()) {
    UClass* C = FTypeRegistry::Get().FindClass(*Path);
    // An unknown name, a class of another family and an abstract class all drop through to the
    // warning and the engine's own class; an unset or empty setting gets there without a warning.
    if (C && C->IsChildOf(UGameInstance::StaticClass()) && !C->IsAbstract()) return C;
    QB_LOG(Engine, Warning, "GameInstanceClass '{}' is not a game instance class; using the engine's", *Path);
  }
  return UGameInstance::StaticClass();
}

std::string GetDefaultMapName() {
  auto Path = FConfigCache::Get().GetString(MapsSection, "GameDefaultMap", "Engine");
  return Path ? FSoftObjectPath(*Path).GetAssetName() : std::string();
}

UGameInstance* CreateGameInstance(UClass* Class) {
  Start();
  if (!Class) Class = GetGameInstanceClass();
  UGameInstance* GI = NewObject<UGameInstance>(GetTransientPackage(), Class);
  if (!GI) return nullptr;
  UWorld* World = NewObject<UWorld>(GI, nullptr, FName("EmptyWorld"));
  // World and instance are pointed at each other before Init, so code that runs in Init can
  // already reach a world.
  World->SetGameInstance(GI);
  GI->SetWorld(World);
  GI->Init();
  return GI;
}

void DestroyGameInstance(UGameInstance* GI) {
  if (!IsValid(GI)) return;
  // The instance shuts down while its world still exists, then the world is cleaned up, and only
  // then is the instance marked and collected. The pointer must not be used after this call.
  GI->Shutdown();
  if (UWorld* W = GI->GetWorld()) W->CleanupWorld();
  GI->MarkAsGarbage();
  FUObjectArray::Get().CollectGarbage();
}
}  // namespace FEngineBoot
