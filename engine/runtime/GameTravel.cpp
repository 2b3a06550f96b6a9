/*
 * Keeps at most one travel request per game instance, and replaces worlds when the machine asks
 * for it. Requests go into a shared table and are removed by TakePending; the loading functions
 * then do the work and call the hooks so that the network side follows the change of world. All
 * three loaders read the map before they touch the current world, so a map that cannot be read
 * leaves the game where it was. A server travel differs from the other two in keeping the old
 * world alive until its players have moved over.
 */
#include "engine/runtime/GameTravel.h"

#include <unordered_map>

#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/gameframework/TravelRequests.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/MapLoader.h"

namespace {
std::unordered_map<const UGameInstance*, FPendingTravel>& Pending() {
  // Created on first use and shared by all machines in the process, with the instance pointer as
  // the key to keep their requests apart.
  static std::unordered_map<const UGameInstance*, FPendingTravel> P;
  return P;
}

bool Request(UGameInstance* GI, FPendingTravel::EKind Kind, const std::string& URL) {
  if (!GI || URL.empty()) return false;
  std::string Map = FLoginOptions::MapOf(URL);
  // Checked at request time so that the caller gets false straight away. ClientTravel does not
  // come through here, because it carries an address, not a map.
  if (!FMapLoader::Exists(Map)) {
    QB_LOG(Travel, Warning, "cannot travel to '{}': no such map", Map);
    return false;
  }
  // The latest request of a frame wins.
  Pending()[GI] = {Kind, URL};
  return true;
}

// The new map's game mode, made before its actors begin play.
AGameModeBase* SpawnGameMode(UWorld* W, const FMapDescription& Map, const std::string& Options) {
  UClass* Class = Map.GameModeClass ? Map.GameModeClass : AGameModeBase::StaticClass();
  auto* GM = Cast<AGameModeBase>(W->SpawnActor(Class, FTransform(), {FName("GameMode")}));
  if (!GM) return nullptr;
  // The game mode lives on the server alone; clients get no copy of it.
  GM->SetReplicates(false);
  W->SetGameMode(GM);
  GM->InitGame(Map.Name, Options);
  GM->InitGameState();
  return GM;
}

void LeaveWorld(UGameInstance* GI, UWorld* Old) {
  if (!Old) return;
  Old->CleanupWorld(EEndPlayReason::LevelTransition);
  // Clears the instance's world only if it is still the old one. In a server travel the instance
  // already points at the new world, which must stay.
  if (GI && GI->GetWorld() == Old) GI->SetWorld(nullptr);
}

// Placed actors take their collision in BeginPlay, so the navigation mesh of
// a server's map is built from them right after, before the match starts.
void StartPlay(UWorld* W, AGameModeBase* GM) {
  W->BeginPlay();
  UNavigationSystemV1::GetCurrent(W);
  if (GM) GM->StartPlay();
}
}  // namespace

namespace FGameTravel {
bool ServerTravel(UWorld* World, const std::string& URL, bool) {
  // Only a server may move everybody; a client's call returns false and leaves no request behind.
  if (!World || !World->IsServer()) return false;
  return Request(World->GetGameInstance(), FPendingTravel::EKind::ServerTravel, URL);
}

bool OpenLevel(UGameInstance* GI, const std::string& URL) { return Request(GI, FPendingTravel::EKind::OpenLevel, URL); }

bool ClientTravel(UGameInstance* GI, const std::string& Address) {
  if (!GI || Address.empty()) return false;
  // Replaces a map request made earlier in the same frame, just as a later map request would
  // replace this one.
  Pending()[GI] = {FPendingTravel::EKind::ClientTravel, Address};
  return true;
}

void InstallRequestHandlers() {
  FTravelHandlers H;
  H.MapExists = [](const std::string& Map) { return FMapLoader::Exists(Map); };
  H.OpenLevel = [](UGameInstance* GI, const std::string& URL) { return OpenLevel(GI, URL); };
  H.ClientTravel = [](UGameInstance* GI, const std::string& URL) { return ClientTravel(GI, URL); };
  FTravelRequests::SetHandlers(std::move(H));
}

FPendingTravel TakePending(UGameInstance* GI) {
  auto it = Pending().find(GI);
  if (it == Pending().end()) return {};
  FPendingTravel P = it->second;
  Pending().erase(it);
  return P;
}

bool HasPending(UGameInstance* GI) { return Pending().count(GI) != 0; }

UWorld* LoadMapAsServer(UGameInstance* GI, const std::string& URL, ENetMode Mode, const FTravelHooks& Hooks) {
  std::string MapName = FLoginOptions::MapOf(URL), Options = FLoginOptions::OptionsOf(URL);
  auto Map = FMapLoader::Read(MapName);
  if (!Map) return nullptr;
  // The option overrides the mode passed in: "Lobby_Lvl?listen" opened as Standalone still becomes
  // a listen server.
  if (FLoginOptions::Has(Options, "listen")) Mode = ENetMode::ListenServer;
  // Here the old world goes before the new one is built, so its controllers and player states are
  // not carried over.
  LeaveWorld(GI, GI->GetWorld());
  UWorld* W = FMapLoader::CreateWorld(GI, *Map, Mode);
  GI->SetWorld(W);
  // Called before the game mode and the local player are spawned, so a driver is already attached
  // to the world when they appear.
  if (Hooks.OnWorldChanged) Hooks.OnWorldChanged(GI, W);
  AGameModeBase* GM = SpawnGameMode(W, *Map, Options);
  // The local player logs in before play starts, so the controller is there when actors begin
  // play.
  if (GM) GM->LoginLocalPlayer(Options);
  StartPlay(W, GM);
  return W;
}

UWorld* DoServerTravel(UGameInstance* GI, const std::string& URL, const FTravelHooks& Hooks) {
  UWorld* Old = GI->GetWorld();
  std::string MapName = FLoginOptions::MapOf(URL), Options = FLoginOptions::OptionsOf(URL);
  auto Map = FMapLoader::Read(MapName);
  if (!Map || !Old) return nullptr;
  // Gathered into a separate list first, so the swaps further down do not disturb the list being
  // walked.
  std::vector<APlayerController*> OldPCs;
  for (auto& P : Old->GetPlayerControllers())
    if (APlayerController* PC = P.Get(); IsValid(PC)) OldPCs.push_back(PC);
  for (APlayerController* PC : OldPCs)
    if (PC->IsLocalController()) PC->PreClientTravel(URL, true);
  if (Hooks.OnServerTravelStarting) Hooks.OnServerTravelStarting(GI, MapName);

  // Both worlds exist from here until LeaveWorld, which lets player data be copied straight from
  // one to the other. The new world takes over the old one's net mode, so a listen server stays
  // one.
  UWorld* W = FMapLoader::CreateWorld(GI, *Map, Old->GetNetMode());
  GI->SetWorld(W);
  if (Hooks.OnWorldChanged) Hooks.OnWorldChanged(GI, W);
  AGameModeBase* GM = SpawnGameMode(W, *Map, Options);
  std::vector<APlayerController*> LocalPCs;
  if (GM) {
    // Every player moves over now; a remote player begins once its machine has the map.
    for (APlayerController* OldPC : OldPCs) {
      // The new controller takes the old one's remote role, which keeps a remote player remote and
      // a local player local.
      APlayerController* NewPC = GM->SpawnPlayerController(OldPC->GetRemoteRole(), {});
      if (!NewPC) continue;
      if (APlayerState* OldPS = OldPC->GetPlayerState())
        if (APlayerState* NewPS = NewPC->GetPlayerState()) OldPS->CopyProperties(NewPS);
      // Runs after the player state has been copied, and before the hook that points the player's
      // connection at the new controller.
      GM->SwapPlayerControllers(OldPC, NewPC);
      if (Hooks.OnControllerSwapped) Hooks.OnControllerSwapped(GI, OldPC, NewPC);
      if (NewPC->IsLocalController()) LocalPCs.push_back(NewPC);
    }
  }
  // The old world may go only now, after every controller has been dealt with; cleaning it up
  // earlier would take away the player states being copied.
  LeaveWorld(GI, Old);
  GI->SetWorld(W);
  StartPlay(W, GM);
  if (GM) {
    // Only local players are finished off here, after play has started, since their machine
    // already has the map.
    for (APlayerController* PC : LocalPCs) {
      PC->PostSeamlessTravel();
      AController* C = PC;
      GM->HandleSeamlessTravelPlayer(C);
    }
    GM->PostSeamlessTravel();
  }
  return W;
}

UWorld* LoadMapAsClient(UGameInstance* GI, const std::string& MapName, bool bSeamless, const FTravelHooks& Hooks) {
  auto Map = FMapLoader::Read(MapName);
  if (!Map) return nullptr;
  if (UWorld* Old = GI->GetWorld())
    for (auto& P : Old->GetPlayerControllers())
      if (APlayerController* PC = P.Get(); IsValid(PC) && PC->IsLocalController()) PC->PreClientTravel(MapName, bSeamless);
  LeaveWorld(GI, GI->GetWorld());
  UWorld* W = FMapLoader::CreateWorld(GI, *Map, ENetMode::Client);
  // Placed actors that replicate belong to the server: they wait for its word.
  for (auto& A : W->GetActors())
    if (A && A->bReplicates) A->SetRole(ENetRole::SimulatedProxy);
  GI->SetWorld(W);
  if (Hooks.OnWorldChanged) Hooks.OnWorldChanged(GI, W);
  // Begins play directly, without StartPlay: a client has no game mode to start, and the
  // navigation mesh is built for the server's map.
  W->BeginPlay();
  return W;
}
}  // namespace FGameTravel
