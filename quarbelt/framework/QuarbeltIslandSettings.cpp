/*
 * Resolves soft table references to loaded tables, answers whether clients may call the granting
 * functions, and ties the settings to the config by registering them as properties.
 */
#include "quarbelt/framework/QuarbeltIslandSettings.h"

UDataTable* UQuarbeltIslandSettings::LoadTable(const TSoftObjectPtr<UDataTable>& Ref) {
  if (Ref.IsNull()) return nullptr;
  // Blocks the calling thread until the table is in memory, so the caller can use the result at
  // once. The catalogues pay this cost in Initialize rather than in their queries.
  return Ref.LoadSynchronous();
}

bool UQuarbeltIslandSettings::AllowsClientDebugCommands(const UObject*) {
  // The object passed in is ignored, since one setting holds for every target; without a default
  // object the answer is no.
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  return S && S->bAllowClientDebugCommands;
}

QB_IMPLEMENT_CLASS(UQuarbeltIslandSettings, QB_PACKAGE_GAME, CLASS_Config) {
  // Shared by the registrations below, so that each setting is both editable and read from config.
  constexpr uint32 Cfg = CPF_Edit | CPF_Config;
  C.Property("ElementResourceIdsDataTable", &ThisClass::ElementResourceIdsDataTable, Cfg);
  C.Property("ConsumableIdsDataTable", &ThisClass::ConsumableIdsDataTable, Cfg);
  C.Property("HeadSkinDataTable", &ThisClass::HeadSkinDataTable, Cfg);
  C.Property("BodySkinDataTable", &ThisClass::BodySkinDataTable, Cfg);
  C.Property("HeadAccessoryDataTable", &ThisClass::HeadAccessoryDataTable, Cfg);
  C.Property("BodyAccessoryDataTable", &ThisClass::BodyAccessoryDataTable, Cfg);
  C.Property("MiniGamesDataTable", &ThisClass::MiniGamesDataTable, Cfg);
  C.Property("PlayerColorsDataTable", &ThisClass::PlayerColorsDataTable, Cfg);
  C.Property("DinoUpgradesDataTable", &ThisClass::DinoUpgradesDataTable, Cfg);
  C.Property("IslandLevel", &ThisClass::IslandLevel, Cfg);
  C.Property("LobbyLevel", &ThisClass::LobbyLevel, Cfg);
  C.Property("InteractibleTooltipWidgetClass", &ThisClass::InteractibleTooltipWidgetClass, Cfg);
  C.Property("NavigationAxisDelay", &ThisClass::NavigationAxisDelay, Cfg);
  C.Property("NavigationAxisSensitivity", &ThisClass::NavigationAxisSensitivity, Cfg);
  C.Property("bAllowClientDebugCommands", &ThisClass::bAllowClientDebugCommands, Cfg);
}
