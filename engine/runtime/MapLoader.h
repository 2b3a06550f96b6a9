#pragma once
// Maps are content files, content/Maps/<Name>.json:
//   {"gameMode": "/Script/Quarbelt.LobbyGameMode",
//    "actors": [{"class": "/Script/Engine.PlayerStart", "name": "PlayerStart_1",
//                "transform": {"Location": [0, 0, 100], "Rotation": [0, 90, 0]},
//                "properties": {"PlayerStartTag": "Start1"}}]}
// Placed actors keep their names, which is how every machine matches them;
// a property that references an actor may give a placed actor's name
// ("cameraState": {"0": "MainCamera"}).
#include <optional>
#include <string>

#include "engine/world/World.h"

class UGameInstance;

struct FMapDescription {
  std::string Name;
  UClass* GameModeClass = nullptr;
  struct FPlacedActor {
    UClass* Class = nullptr;
    FName Name;
    FTransform Transform;
    nlohmann::json Properties;
  };
  std::vector<FPlacedActor> Actors;
};

namespace FMapLoader {
// Reads and checks a map file; nullopt (with a warning, also put in OutWhy)
// when it is missing or broken.
std::optional<FMapDescription> Read(const std::string& MapName, std::string* OutWhy = nullptr);
bool Exists(const std::string& MapName);
// A new world for the map with its placed actors; no game mode yet and no play.
UWorld* CreateWorld(UGameInstance* GI, const FMapDescription& Map, ENetMode NetMode);
}  // namespace FMapLoader
