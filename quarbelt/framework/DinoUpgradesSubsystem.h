#pragma once
// The upgrade catalogue: one data asset per upgrade listing the stat modifier
// each tier grants, and a table listing the assets under their ids. Ids are
// handed out in lower case; lookups ignore case.
#include <map>

#include "engine/gameframework/DataAsset.h"
#include "engine/gameframework/DataTable.h"
#include "engine/gameframework/Engine.h"
#include "engine/gameframework/Texture2D.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/StatModifier.h"

class UDinoUpgradeDefinition : public UDataAsset {
  QB_CLASS(UDinoUpgradeDefinition, UDataAsset)
 public:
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
  QB_CLASS(UDinoUpgradesSubsystem, UEngineSubsystem)
 public:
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
