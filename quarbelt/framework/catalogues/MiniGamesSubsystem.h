#pragma once
// The minigame catalogue: one row per minigame (the row name is its id) with
// the data asset that describes it. Loaded once per run.
#include "engine/assets/DataAsset.h"
#include "engine/assets/DataTable.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/assets/Texture2D.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UExplicationDataAsset : public UDataAsset {
 public:
  QB_CLASS(UExplicationDataAsset, UDataAsset)
  TObjectPtr<UTexture2D> Icon;
  FText Descritpion;
};

class UMiniGameDataAsset : public UDataAsset {
 public:
  QB_CLASS(UMiniGameDataAsset, UDataAsset)
  std::string mapName;  // display name; travel uses `level`
  TObjectPtr<UTexture2D> icon;
  TSoftObjectPtr<UWorld> level;
  std::vector<TObjectPtr<UExplicationDataAsset>> ExplicationDataAssets;
};

struct FMiniGameStruct : public FTableRowBase {
  QB_STRUCT(FMiniGameStruct)
  using Super = FTableRowBase;
  TObjectPtr<UMiniGameDataAsset> MinigameDataAsset;
  bool isLocked = false;
  bool isPlayed = false;
};

class UMiniGamesSubsystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(UMiniGamesSubsystem, UGameInstanceSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;

  std::vector<FName> GetAllMiniGameRowIds() const;
  UMiniGameDataAsset* GetMiniGameDataById(FName RowName) const;

  TObjectPtr<UDataTable> miniGamesDataTable;
};
