#include "engine/runtime/EngineBoot.h"

#include "engine/config/ConfigCache.h"
#include "engine/core/ModuleManager.h"
#include "engine/assets/ContentLoader.h"
#include "engine/gameframework/Engine.h"
#include "engine/gameframework/GameInstance.h"

namespace {
bool GStarted = false;
constexpr const char* MapsSection = "/Script/EngineSettings.GameMapsSettings";
}  // namespace

namespace FEngineBoot {
void Start() {
  if (GStarted) return;
  GStarted = true;
  LoadModulesAndTypes();
  FConfigCache::InstallDefaultObjectHook();
  FContentLoader::InstallHooks();
  GetEngine();
}

void LoadModulesAndTypes() {
  // The modules first (the game's does no work of its own), then their types.
  FModuleManager::Get().LoadStaticModules();
  FTypeRegistry::Get().ProcessPending();
}

bool IsStarted() { return GStarted; }

UClass* GetGameInstanceClass() {
  auto Path = FConfigCache::Get().GetString(MapsSection, "GameInstanceClass", "Engine");
  if (Path && !Path->empty()) {
    UClass* C = FTypeRegistry::Get().FindClass(*Path);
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
  World->SetGameInstance(GI);
  GI->SetWorld(World);
  GI->Init();
  return GI;
}

void DestroyGameInstance(UGameInstance* GI) {
  if (!IsValid(GI)) return;
  GI->Shutdown();
  if (UWorld* W = GI->GetWorld()) W->CleanupWorld();
  GI->MarkAsGarbage();
  FUObjectArray::Get().CollectGarbage();
}
}  // namespace FEngineBoot
