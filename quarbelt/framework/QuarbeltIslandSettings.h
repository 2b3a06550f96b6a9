#pragma once
// The game's settings: every data table, the island and lobby levels, the
// interactibles' tooltip widget and the pacing of menu navigation by stick.
// Read through the class default object, which the engine fills from the
// "Game" config, section "/Script/Quarbelt.QuarbeltIslandSettings".
#include "engine/assets/DataTable.h"
#include "engine/config/DeveloperSettings.h"
#include "engine/world/World.h"
#include "quarbelt/framework/QuarbeltModule.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"

class UQuarbeltIslandSettings : public UDeveloperSettings {
 public:
  QB_CLASS(UQuarbeltIslandSettings, UDeveloperSettings)
  TSoftObjectPtr<UDataTable> ElementResourceIdsDataTable;
  TSoftObjectPtr<UDataTable> ConsumableIdsDataTable;
  TSoftObjectPtr<UDataTable> HeadSkinDataTable;
  TSoftObjectPtr<UDataTable> BodySkinDataTable;
  TSoftObjectPtr<UDataTable> HeadAccessoryDataTable;
  TSoftObjectPtr<UDataTable> BodyAccessoryDataTable;
  TSoftObjectPtr<UDataTable> MiniGamesDataTable;
  TSoftObjectPtr<UDataTable> PlayerColorsDataTable;
  TSoftObjectPtr<UDataTable> DinoUpgradesDataTable;
  TSoftObjectPtr<UWorld> IslandLevel;
  TSoftObjectPtr<UWorld> LobbyLevel;
  // The tooltip every interactible shows over itself (none: no tooltip).
  TSubclassOf<UIslandInteractibleTooltipWidget> InteractibleTooltipWidgetClass;
  float NavigationAxisDelay = 0.2f;        // seconds between two steps while a stick is held
  float NavigationAxisSensitivity = 0.75f;  // stick travel that counts as a step
  // Off: the server refuses a remote client's calls that grant resources,
  // energy, rewards, upgrades, consumables or stat modifiers.
  bool bAllowClientDebugCommands = false;

  // The rule of every granting server call, stated where it is registered:
  // server code only, unless the host's config allows client debug commands.
  // The server's own flows (a claim, a saved reward) call the same functions.
  template <class Call>
  static Call& ClientDebugRule(Call&& C) {
    return C.ServerOnlyUnless(&AllowsClientDebugCommands, "the host allows client debug commands");
  }
  // Read where the call arrives, so the host's config decides.
  static bool AllowsClientDebugCommands(const UObject* Target);

  // Loads a table reference; anything that is not a data table counts as none.
  static UDataTable* LoadTable(const TSoftObjectPtr<UDataTable>& Ref);
};
