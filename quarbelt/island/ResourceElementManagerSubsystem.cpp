/*
 * Answers questions about resource kinds from one data table, loaded in Initialize and shared by
 * the queries. Lookups between ids and assets hand that table to IdCatalogue, together with a
 * pointer to the row member that holds the asset; no result is kept here, so a call asks the table
 * again. The random picks and the existence test are built on those lookups. The blocks at the end
 * register the asset, the row and the subsystem for reflection.
 */
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/DeliveryTask.h"
#include "quarbelt/island/IdCatalogue.h"

using FRow = FResourceElementReferenceId;

// Has to run before the queries are of use: until then, or when there is no settings object, the
// table is null and IdCatalogue is handed that null.
void UResourceElementManagerSubsystem::Initialize(FSubsystemCollectionBase&) {
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  ElementResourceIdsDataTable = S ? UQuarbeltIslandSettings::LoadTable(S->ElementResourceIdsDataTable) : nullptr;
}

std::vector<UResourceElement*> UResourceElementManagerSubsystem::GetAllResourceElements() const {
  return IdCatalogue::Assets<FRow, UResourceElement>(ElementResourceIdsDataTable, &FRow::ResourceElement);
}

std::vector<std::string> UResourceElementManagerSubsystem::GetAllResourceElementsIds() const {
  return IdCatalogue::Ids<FRow>(ElementResourceIdsDataTable);
}

// An empty catalogue gives an empty string, which also keeps Index from being asked to choose
// among zero entries.
std::string UResourceElementManagerSubsystem::GetRandomResource() const {
  std::vector<std::string> Ids = GetAllResourceElementsIds();
  return Ids.empty() ? std::string() : Ids[FGameRandom::Index(int32(Ids.size()))];
}

// Count is passed on unclamped, so a negative one or one above the number of ids is for
// PickRandomUniqueStrings to deal with.
std::vector<std::string> UResourceElementManagerSubsystem::GetRandomUniqueResource(int32 Count) const {
  return PickRandomUniqueStrings(GetAllResourceElementsIds(), Count);
}

UResourceElement* UResourceElementManagerSubsystem::GetResourceElementById(const std::string& Id) const {
  return IdCatalogue::ById<FRow, UResourceElement>(ElementResourceIdsDataTable, &FRow::ResourceElement, Id);
}

std::string UResourceElementManagerSubsystem::GetResourceId(const UResourceElement* E) const {
  return IdCatalogue::IdOf<FRow, UResourceElement>(ElementResourceIdsDataTable, &FRow::ResourceElement, E);
}

// Judged by the asset, not by the id alone: an id whose lookup gives null counts as missing.
bool UResourceElementManagerSubsystem::ResourceExists(const std::string& Id) const {
  return GetResourceElementById(Id) != nullptr;
}

// Editable in the editor, but read-only to Blueprints.
static constexpr uint32 EditRead = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_CLASS(UResourceElement, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("displayName", &ThisClass::displayName, EditRead);
  C.Property("icon", &ThisClass::icon, EditRead);
  C.Property("textColor", &ThisClass::textColor, EditRead);
  C.Property("dropMesh", &ThisClass::dropMesh, EditRead);
  C.Property("CollectSound", &ThisClass::CollectSound, EditRead);
}

QB_IMPLEMENT_STRUCT(FResourceElementReferenceId, QB_PACKAGE_GAME) {
  S.Property("Id", &FRow::Id, CPF_Edit);
  S.Property("ResourceElement", &FRow::ResourceElement, CPF_Edit);
}

QB_IMPLEMENT_CLASS(UResourceElementManagerSubsystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ElementResourceIdsDataTable", &ThisClass::ElementResourceIdsDataTable, CPF_None);
  C.Function("GetAllResourceElements").Pure();
  C.Function("GetAllResourceElementsIds").Pure();
  C.Function("GetRandomResource").Pure();
  C.Function("GetRandomUniqueResource").Callable();
  C.Function("GetResourceElementById").Pure();
  C.Function("GetResourceId").Pure();
  C.Function("ResourceExists").Callable();
}
