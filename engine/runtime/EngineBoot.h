#pragma once
// Bringing the engine up, once per process: load the linked modules, register
// every type, read the config, wire content loading, make the engine object.
// Everything else (game instances, worlds) is made per machine afterwards.
#include <string>

#include "engine/core/CoreMinimal.h"

class UGameInstance;

namespace FEngineBoot {
// Start-up logs an error when the content folder is not usable.
void Start();
// The first step of Start alone: the linked modules loaded, then every queued
// type and delegate signature registered (enough to list them).
void LoadModulesAndTypes();

// Why FPaths::ContentDir() is not the game's content (missing, not a folder,
// no Config folder in it), or empty when it looks right.
std::string CheckContentDir();
bool IsStarted();
// [/Script/EngineSettings.GameMapsSettings] in the Engine config.
UClass* GetGameInstanceClass();  // falls back to UGameInstance
std::string GetDefaultMapName();  // asset name of GameDefaultMap, or empty
// A game instance of the configured class (or Class), initialised, with an empty world.
UGameInstance* CreateGameInstance(UClass* Class = nullptr);
void DestroyGameInstance(UGameInstance* GI);
}  // namespace FEngineBoot
