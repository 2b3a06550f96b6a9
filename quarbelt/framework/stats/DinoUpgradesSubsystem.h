#pragma once
// The upgrade catalogue: one data asset per upgrade listing the stat modifier
// each tier grants, and a table listing the assets under their ids. Ids are
// handed out in lower case; lookups ignore case.
#include <map>

#include "engine/assets/DataAsset.h"
#include "engine/assets/DataTable.h"
#include "engine/gameframework/Engine.h"
#include "engine/assets/Texture2D.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/stats/StatModifier.h"

class UDinoUpgradeDefinition : public UDataAsset {
 public:
  QB_CLASS(UDinoUpgradeDefinition, UDataAsset)
  UStatModifier* GetModifierByTier(EUpgradeTier Tier) const;

  std::string DisplayName;
  TObjectPtr<UTexture2D> Icon;
  std::map<EUpgradeTier, TObjectPtr<UStatModifier>> TiersStatModifier;
};

struct FDinoUpgradeDefinitionRow : public FTableRowBase {
  QB_STRUCT(FDinoUpgradeDefinitionRow)
  using Super = FTableRowBase;
  std::string Id;
  TObjectPtr<UDinoUpgradeDefinition> DinoUpgradeDefinition;
};

class UDinoUpgradesSubsystem : public UEngineSubsystem {
 public:
  QB_CLASS(UDinoUpgradesSubsystem, UEngineSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;

  std::vector<UDinoUpgradeDefinition*> GetAllUpgradeDefinition() const;
  std::vector<std::string> GetAllUpgradeIds() const;
  UDinoUpgradeDefinition* GetDefinitionById(const std::string& Id) const;
  std::string GetDefinitionId(const UDinoUpgradeDefinition* ResourceElement) const;
  std::string GetRandomUpgrade() const;

  TObjectPtr<UDataTable> DinoUpgradesDataTable;

 private:
  std::vector<FDinoUpgradeDefinitionRow*> Rows() const;
};
