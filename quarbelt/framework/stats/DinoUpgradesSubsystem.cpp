/*
 * Answers questions about the upgrade catalogue by walking the rows of one data table. Initialize
 * takes the table from the island settings, and the queries go through Rows, so without a table
 * they return empty results or null. Nothing is indexed or cached: each query is a linear scan
 * that sees the table as it is at that moment.
 */
#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"

#include "quarbelt/framework/QuarbeltIslandSettings.h"

// Null means that the tier grants nothing or that its modifier is no longer valid; callers must
// check.
UStatModifier* UDinoUpgradeDefinition::GetModifierByTier(EUpgradeTier Tier) const {
  auto It = TiersStatModifier.find(Tier);
  return It == TiersStatModifier.end() ? nullptr : GetValid(It->second);
}

void UDinoUpgradesSubsystem::Initialize(FSubsystemCollectionBase&) {
  const UQuarbeltIslandSettings* Settings = GetDefault<UQuarbeltIslandSettings>();
  DinoUpgradesDataTable = Settings ? UQuarbeltIslandSettings::LoadTable(Settings->DinoUpgradesDataTable) : nullptr;
}

std::vector<FDinoUpgradeDefinitionRow*> UDinoUpgradesSubsystem::Rows() const {
  std::vector<FDinoUpgradeDefinitionRow*> Out;
  if (UDataTable* T = GetValid(DinoUpgradesDataTable)) T->GetAllRows<FDinoUpgradeDefinitionRow>("", Out);
  return Out;
}

std::vector<UDinoUpgradeDefinition*> UDinoUpgradesSubsystem::GetAllUpgradeDefinition() const {
  std::vector<UDinoUpgradeDefinition*> Out;
  // Rows without a valid asset stay in as null, so the positions match those of GetAllUpgradeIds.
  for (auto* R : Rows()) Out.push_back(GetValid(R->DinoUpgradeDefinition));
  return Out;
}

std::vector<std::string> UDinoUpgradesSubsystem::GetAllUpgradeIds() const {
  std::vector<std::string> Out;
  for (auto* R : Rows()) Out.push_back(qb::ToLower(R->Id));
  return Out;
}

UDinoUpgradeDefinition* UDinoUpgradesSubsystem::GetDefinitionById(const std::string& Id) const {
  // The first row with the id decides, even when its asset is invalid and the result is null; a
  // later duplicate is not tried.
  for (auto* R : Rows())
    if (qb::EqualsIgnoreCase(R->Id, Id)) return GetValid(R->DinoUpgradeDefinition);
  return nullptr;
}

// Compares the asset's address, not its content. The lower-case id it returns still finds its row,
// as GetDefinitionById ignores case.
std::string UDinoUpgradesSubsystem::GetDefinitionId(const UDinoUpgradeDefinition* Def) const {
  if (!Def) return {};
  for (auto* R : Rows())
    if (R->DinoUpgradeDefinition.Get() == Def) return qb::ToLower(R->Id);
  return {};
}

std::string UDinoUpgradesSubsystem::GetRandomUpgrade() const {
  std::vector<std::string> Ids = GetAllUpgradeIds();
  // An empty list has no index to draw.
  if (Ids.empty()) return {};
  // The draw is over rows, so an id listed twice has two chances, and a row without an asset can
  // be drawn too.
  return Ids[FGameRandom::Index(int32(Ids.size()))];
}

static constexpr uint32 EditRead = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_CLASS(UDinoUpgradeDefinition, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("DisplayName", &ThisClass::DisplayName, EditRead);
  C.Property("Icon", &ThisClass::Icon, EditRead);
  C.Property("TiersStatModifier", &ThisClass::TiersStatModifier, EditRead);
  C.Function("GetModifierByTier").Callable();
}

QB_IMPLEMENT_STRUCT(FDinoUpgradeDefinitionRow, QB_PACKAGE_GAME) {
  S.Property("Id", &FDinoUpgradeDefinitionRow::Id, EditRead);
  S.Property("DinoUpgradeDefinition", &FDinoUpgradeDefinitionRow::DinoUpgradeDefinition, EditRead);
}

QB_IMPLEMENT_CLASS(UDinoUpgradesSubsystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("DinoUpgradesDataTable", &ThisClass::DinoUpgradesDataTable, CPF_None);
  C.Function("GetAllUpgradeDefinition").Pure();
  C.Function("GetAllUpgradeIds").Pure();
  C.Function("GetDefinitionById").Callable();
  C.Function("GetDefinitionId").Pure();
  C.Function("GetRandomUpgrade").Pure();
}
