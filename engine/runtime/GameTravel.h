#pragma once
// Map travel. Requests are deferred to the end of the frame (a handler keeps
// running after it asks), then the machine carries them out:
//  - OpenLevel: this machine alone loads a map ("Lobby_Lvl?listen" makes it a listen server);
//  - ServerTravel: the server and every client move to a map together. It is
//    seamless: connections stay, each player gets the new map's controller and
//    player state, and the old player state hands its data on (CopyProperties);
//  - ClientTravel: this machine's player leaves for a server by address ("host:port").
#include <functional>
#include <string>

#include "engine/gameframework/GameModeBase.h"

class UGameInstance;

struct FPendingTravel {
  enum class EKind : uint8 { None, OpenLevel, ServerTravel, ClientTravel } Kind = EKind::None;
  std::string URL;
};

// What the network room does at the edges of a travel.
struct FTravelHooks {
  std::function<void(UGameInstance*, const std::string& Map)> OnServerTravelStarting;
  std::function<void(UGameInstance*, UWorld* NewWorld)> OnWorldChanged;
  std::function<void(UGameInstance*, APlayerController* OldPC, APlayerController* NewPC)> OnControllerSwapped;
};

namespace FGameTravel {
// Requests (deferred).
bool ServerTravel(UWorld* World, const std::string& URL, bool bAbsolute = true);
bool OpenLevel(UGameInstance* GI, const std::string& URL);
bool ClientTravel(UGameInstance* GI, const std::string& Address);
// Game code asks through FTravelRequests (gameframework); start-up points it here.
void InstallRequestHandlers();
FPendingTravel TakePending(UGameInstance* GI);
bool HasPending(UGameInstance* GI);

// Carrying them out (the machine calls these at the end of a frame).
UWorld* LoadMapAsServer(UGameInstance* GI, const std::string& URL, ENetMode Mode, const FTravelHooks& Hooks);
UWorld* DoServerTravel(UGameInstance* GI, const std::string& URL, const FTravelHooks& Hooks);
UWorld* LoadMapAsClient(UGameInstance* GI, const std::string& MapName, bool bSeamless, const FTravelHooks& Hooks);
}  // namespace FGameTravel
