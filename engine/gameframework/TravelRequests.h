#pragma once
// Travel asked for by game code: open a map on this machine alone, or travel
// this machine's player to a server by address. The requests are carried out
// at the end of the frame by the machine's runtime, which installs the
// handlers at start-up; until then every request is refused.
#include <functional>
#include <string>

#include "engine/core/CoreMinimal.h"

class UGameInstance;

enum class ETravelType : uint8 { TRAVEL_Absolute, TRAVEL_Partial, TRAVEL_Relative };

struct FTravelHandlers {
  std::function<bool(const std::string& MapName)> MapExists;
  std::function<bool(UGameInstance*, const std::string& URL)> OpenLevel;
  std::function<bool(UGameInstance*, const std::string& URL)> ClientTravel;
};

namespace FTravelRequests {
void SetHandlers(FTravelHandlers Handlers);
// A map of that name can be loaded ("Lobby_Lvl", without options).
bool MapExists(const std::string& MapName);
// "Lobby_Lvl?listen": false when refused (no such map, no handler).
bool OpenLevel(UGameInstance* GI, const std::string& URL);
// "host:port": false when refused (empty, no handler).
bool ClientTravel(UGameInstance* GI, const std::string& URL);
}  // namespace FTravelRequests
