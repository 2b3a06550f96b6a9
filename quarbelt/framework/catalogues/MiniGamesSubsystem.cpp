/*
 * Loads the minigame table when the subsystem starts and answers two queries from it: the list of
 * row ids, and the data asset behind one id. Callers take an id from the first query and hand it
 * to the second. The registrations expose the row and asset types, so that content can fill them
 * in.
 */
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"

#include "quarbelt/framework/QuarbeltIslandSettings.h"

void UMiniGamesSubsystem::Initialize(FSubsystemCollectionBase& Collection) {
  const UQuarbeltIslandSettings* Settings = GetDefault<UQuarbeltIslandSettings>();
  // The table stays null when there are no settings or no reference is set. Both queries check for
  // that and then give an empty list or null.
  miniGamesDataTable = Settings ? UQuarbeltIslandSettings::LoadTable(Settings->MiniGamesDataTable) : nullptr;
}

std::vector<FName> UMiniGamesSubsystem::GetAllMiniGameRowIds() const {
  UDataTable* T = miniGamesDataTable.Get();
  return T ? T->GetRowNames() : std::vector<FName>{};
}

// Null can mean no table, no such row or a row without an asset. The row's isLocked flag is not
// consulted, so a locked minigame is returned as well.
UMiniGameDataAsset* UMiniGamesSubsystem::GetMiniGameDataById(FName RowName) const {
  UDataTable* T = miniGamesDataTable.Get();
  if (!T) return nullptr;
  const FMiniGameStruct* Row = T->FindRow<FMiniGameStruct>(RowName, "", true);
  return Row ? Row->MinigameDataAsset.Get() : nullptr;
}

QB_IMPLEMENT_CLASS(UExplicationDataAsset, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Icon", &ThisClass::Icon, CPF_Edit | CPF_BlueprintVisible);
  C.Property("Descritpion", &ThisClass::Descritpion, CPF_Edit | CPF_BlueprintVisible);
}

QB_IMPLEMENT_CLASS(UMiniGameDataAsset, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("mapName", &ThisClass::mapName, CPF_Edit | CPF_BlueprintVisible);
  C.Property("icon", &ThisClass::icon, CPF_Edit | CPF_BlueprintVisible);
  C.Property("level", &ThisClass::level, CPF_Edit | CPF_BlueprintVisible);
  C.Property("ExplicationDataAssets", &ThisClass::ExplicationDataAssets, CPF_Edit | CPF_BlueprintVisible);
}

QB_IMPLEMENT_STRUCT(FMiniGameStruct, QB_PACKAGE_GAME) {
  // Content may read the asset reference but not replace it; the two flags below are writable.
  S.Property("MinigameDataAsset", &FMiniGameStruct::MinigameDataAsset, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  S.Property("isLocked", &FMiniGameStruct::isLocked, CPF_Edit | CPF_BlueprintVisible);
  S.Property("isPlayed", &FMiniGameStruct::isPlayed, CPF_Edit | CPF_BlueprintVisible);
}

QB_IMPLEMENT_CLASS(UMiniGamesSubsystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("miniGamesDataTable", &ThisClass::miniGamesDataTable, CPF_None);
  C.Function("GetAllMiniGameRowIds").Pure();
  C.Function("GetMiniGameDataById").Pure();
}
