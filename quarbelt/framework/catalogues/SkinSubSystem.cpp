/*
 * Answers what a player looks like from ids and indexes: meshes, animation class, accessory,
 * material variants and colour. Initialize loads the tables into members, and the queries only
 * read them. Lookups by id go through the static helpers, which turn a table into a list of usable
 * assets and search it. The selection methods combine a skin lookup with an accessory lookup for
 * one body part. Unknown ids and unloaded tables give null, empty or magenta results, so callers
 * must be ready for those.
 */
#include "quarbelt/framework/catalogues/SkinSubSystem.h"

#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"

void USkinSubSystem::Initialize(FSubsystemCollectionBase& Collection) {
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  // Without settings all table members stay null, and the queries then behave as if the tables
  // were empty.
  if (!S) return;
  m_HeadSkinDataTable = UQuarbeltIslandSettings::LoadTable(S->HeadSkinDataTable);
  m_BodySkinDataTable = UQuarbeltIslandSettings::LoadTable(S->BodySkinDataTable);
  M_PlayerColorDataTable = UQuarbeltIslandSettings::LoadTable(S->PlayerColorsDataTable);
  m_HeadAccessoriesDataTable = UQuarbeltIslandSettings::LoadTable(S->HeadAccessoryDataTable);
  m_BodyAccessoriesDataTable = UQuarbeltIslandSettings::LoadTable(S->BodyAccessoryDataTable);
}

// Turns a null table into an empty list, so the callers can loop or test the size without checking
// the table first.
template <class Row>
static std::vector<Row*> RowsOf(const UDataTable* T) {
  std::vector<Row*> Rows;
  if (T) T->GetAllRows<Row>("", Rows);
  return Rows;
}

// Rows without an asset are dropped, so a position in the result is not a row number: three rows
// with the second one empty give two entries, and the third row's skin sits at position 1.
std::vector<USkinDataAsset*> USkinSubSystem::SkinsOf(const UDataTable* T) {
  std::vector<USkinDataAsset*> Out;
  for (FSkinDataRow* R : RowsOf<FSkinDataRow>(T))
    if (R && R->SkinAsset) Out.push_back(R->SkinAsset.Get());
  return Out;
}

// Built from SkinsOf, so the ids line up one to one with the skins listed for the same table.
std::vector<std::string> USkinSubSystem::IdsOf(const UDataTable* T) {
  std::vector<std::string> Out;
  for (USkinDataAsset* S : SkinsOf(T)) Out.push_back(S->Id);
  return Out;
}

std::vector<USkinAccessory*> USkinSubSystem::AccessoriesOf(const UDataTable* T) {
  std::vector<USkinAccessory*> Out;
  for (FSkinAccessoryRow* R : RowsOf<FSkinAccessoryRow>(T))
    if (R && R->SkinAccessory) Out.push_back(R->SkinAccessory.Get());
  return Out;
}

// When two rows carry the same Id, ignoring case, the earlier row wins and the later one can't be
// reached by id.
USkinDataAsset* USkinSubSystem::SkinById(const UDataTable* T, const std::string& Id) {
  for (USkinDataAsset* S : SkinsOf(T))
    if (qb::EqualsIgnoreCase(S->Id, Id)) return S;
  return nullptr;
}

USkinAccessory* USkinSubSystem::AccessoryById(const UDataTable* T, const std::string& Id) {
  for (USkinAccessory* A : AccessoriesOf(T))
    if (qb::EqualsIgnoreCase(A->Id, Id)) return A;
  return nullptr;
}

// With three variants, index 1 gives the second, 5 is cut to 2 and gives the third, and -1 gives
// the first.
UMaterialInterface* PickMaterialVariant(const std::vector<TObjectPtr<UMaterialInterface>>& List, int32 Index) {
  // This must come first: on an empty list front() is not allowed and size() - 1 would wrap round
  // to a huge number.
  if (List.empty()) return nullptr;
  // Tested before the cast below, because a negative index turned into size_t becomes huge and
  // would pick the last variant instead of the first.
  if (Index < 0) return List.front().Get();
  return List[std::min<size_t>(size_t(Index), List.size() - 1)].Get();
}

UMaterialInterface* USkinSubSystem::GetHeadSkinMaterialByIndex(const std::string& SkinId, int32 Index) const {
  USkinDataAsset* S = GetHeadSkinById(SkinId);
  return S ? PickMaterialVariant(S->MaterialsList, Index) : nullptr;
}

UMaterialInterface* USkinSubSystem::GetBodySkinMaterialByIndex(const std::string& SkinId, int32 Index) const {
  USkinDataAsset* S = GetBodySkinById(SkinId);
  return S ? PickMaterialVariant(S->MaterialsList, Index) : nullptr;
}

// Reads the secondary list only; a skin that has no secondary variants gives null and does not
// fall back to its main materials.
UMaterialInterface* USkinSubSystem::GetBodySkinSecondaryMaterialByIndex(const std::string& SkinId, int32 Index) const {
  USkinDataAsset* S = GetBodySkinById(SkinId);
  return S ? PickMaterialVariant(S->SecondaryMaterialsList, Index) : nullptr;
}

FColor USkinSubSystem::GetPlayerColorForIndex(bool bHasPlayer, int32 CachedPlayerIndex) const {
  const UDataTable* T = M_PlayerColorDataTable.Get();
  if (!bHasPlayer || !T) return FColor::Magenta();
  int32 i = CachedPlayerIndex % 4;  // keeps the sign: a negative index gives magenta
  // Works on raw rows, not on a filtered list, so a colour keeps its row number. Index 5 gives 5 %
  // 4 = 1, the second row.
  auto Rows = RowsOf<FPlayerColor>(T);
  // The table may hold fewer than four rows: with three, player index 3 finds no row and gets
  // magenta.
  if (i < 0 || i >= int32(Rows.size()) || !Rows[i]) return FColor::Magenta();
  return Rows[i]->PlayerColor;
}

FColor USkinSubSystem::GetPlayerColorByPlayerIndex(const ACustomPlayerState* PS) const {
  // The 0 is only a filler for a null player state; the first argument already forces magenta in
  // that case.
  return GetPlayerColorForIndex(PS != nullptr, PS ? PS->GetCachedPlayerIndex() : 0);
}

// Takes the default ids from row 0 of each skin table. If that row has no asset the id stays
// empty; later rows are not tried. The accessory ids are left empty, which means none.
FSkinPlayerDTO USkinSubSystem::GetDefaultSkinPlayerDTO() const {
  FSkinPlayerDTO D;
  auto Heads = RowsOf<FSkinDataRow>(m_HeadSkinDataTable.Get());
  auto Bodies = RowsOf<FSkinDataRow>(m_BodySkinDataTable.Get());
  if (!Heads.empty() && Heads[0] && Heads[0]->SkinAsset) D.HeadSkinId = Heads[0]->SkinAsset->Id;
  if (!Bodies.empty() && Bodies[0] && Bodies[0]->SkinAsset) D.BodySkinId = Bodies[0]->SkinAsset->Id;
  return D;
}

// Fills the result step by step and returns what it has as soon as a step fails. An unknown skin
// gives an empty selection; an unknown or unfitting accessory still leaves the skin's mesh and
// animation class in place.
FSkinSelection USkinSubSystem::Selection(const UDataTable* Skins, const UDataTable* Accessories,
                                         const std::string& SkinId, const std::string& AccessoryId) {
  FSkinSelection Sel;
  USkinDataAsset* Skin = SkinById(Skins, SkinId);
  if (!Skin) return Sel;
  Sel.mesh = Skin->Mesh;
  Sel.animInstance = Skin->AnimInstance;
  USkinAccessory* Acc = AccessoryById(Accessories, AccessoryId);
  if (!Acc) return Sel;
  // Looks up the mesh made for this skin. If an accessory has a mesh only for skin "a" and the
  // skin is "b", the selection comes back without an accessory.
  auto it = Acc->MeshForSkin.find(Skin->Id);
  if (it == Acc->MeshForSkin.end() || !it->second) return Sel;
  Sel.AccessoryMesh = it->second;
  // Set only together with the accessory mesh, so a selection never names a socket with nothing to
  // attach.
  Sel.AccessorySocketName = Acc->SocketName;
  return Sel;
}

FSkinSelection USkinSubSystem::GetHeadSkinSelection(const std::string& SkinId, const std::string& AccId) const {
  return Selection(m_HeadSkinDataTable.Get(), m_HeadAccessoriesDataTable.Get(), SkinId, AccId);
}

FSkinSelection USkinSubSystem::GetBodySkinSelection(const std::string& SkinId, const std::string& AccId) const {
  return Selection(m_BodySkinDataTable.Get(), m_BodyAccessoriesDataTable.Get(), SkinId, AccId);
}

// Flag sets shared by the registrations below; the second lets Blueprints read a value but not
// write it.
constexpr uint32 EditBP = CPF_Edit | CPF_BlueprintVisible;
constexpr uint32 EditBPRO = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_STRUCT(FSkinPlayerDTO, QB_PACKAGE_GAME) {
  S.Property("BodySkinId", &FSkinPlayerDTO::BodySkinId, EditBP);
  S.Property("HeadSkinId", &FSkinPlayerDTO::HeadSkinId, EditBP);
  S.Property("HeadAccessoryId", &FSkinPlayerDTO::HeadAccessoryId, EditBP);
  S.Property("BodyAccessoryId", &FSkinPlayerDTO::BodyAccessoryId, EditBP);
}

QB_IMPLEMENT_STRUCT(FSkinSelection, QB_PACKAGE_GAME) {
  S.Property("mesh", &FSkinSelection::mesh);
  S.Property("animInstance", &FSkinSelection::animInstance);
  S.Property("AccessoryMesh", &FSkinSelection::AccessoryMesh);
  S.Property("AccessorySocketName", &FSkinSelection::AccessorySocketName);
}

QB_IMPLEMENT_STRUCT(FSkinDataRow, QB_PACKAGE_GAME) { S.Property("SkinAsset", &FSkinDataRow::SkinAsset, CPF_Edit); }
QB_IMPLEMENT_STRUCT(FSkinAccessoryRow, QB_PACKAGE_GAME) {
  S.Property("SkinAccessory", &FSkinAccessoryRow::SkinAccessory, EditBP);
}
QB_IMPLEMENT_STRUCT(FPlayerColor, QB_PACKAGE_GAME) { S.Property("PlayerColor", &FPlayerColor::PlayerColor, CPF_Edit); }

QB_IMPLEMENT_CLASS(USkinDataAsset, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Id", &ThisClass::Id, EditBP);
  C.Property("SkinName", &ThisClass::SkinName, EditBP);
  C.Property("Mesh", &ThisClass::Mesh, EditBP);
  C.Property("MaterialsList", &ThisClass::MaterialsList, EditBPRO);
  C.Property("SecondaryMaterialsList", &ThisClass::SecondaryMaterialsList, EditBPRO);
  C.Property("AnimInstance", &ThisClass::AnimInstance, EditBPRO);
}

QB_IMPLEMENT_CLASS(USkinAccessory, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Id", &ThisClass::Id, EditBP);
  C.Property("MeshForSkin", &ThisClass::MeshForSkin, EditBP);
  C.Property("SocketName", &ThisClass::SocketName, EditBP);
  C.Property("AccessoryName", &ThisClass::AccessoryName, EditBP);
}

QB_IMPLEMENT_CLASS(USkinSubSystem, QB_PACKAGE_GAME, CLASS_None) {
  // The tables are registered without edit or Blueprint flags: Initialize is what fills them, and
  // content goes through the functions below.
  C.Property("m_HeadSkinDataTable", &ThisClass::m_HeadSkinDataTable, CPF_None);
  C.Property("m_BodySkinDataTable", &ThisClass::m_BodySkinDataTable, CPF_None);
  C.Property("M_PlayerColorDataTable", &ThisClass::M_PlayerColorDataTable, CPF_None);
  C.Property("m_HeadAccessoriesDataTable", &ThisClass::m_HeadAccessoriesDataTable, CPF_None);
  C.Property("m_BodyAccessoriesDataTable", &ThisClass::m_BodyAccessoriesDataTable, CPF_None);
  // These strings have to follow any renaming of the methods. The selection methods, the default
  // skin and GetPlayerColorForIndex are not in the list, so this block does not offer them to
  // Blueprints.
  for (const char* F : {"GetAllHeadSkins", "GetAllBodySkins", "GetAllHeadSkinsIds", "GetAllBodySkinsIds",
                        "GetAllHeadAccessories", "GetAllBodyAccessories", "GetHeadSkinById", "GetBodySkinById",
                        "GetHeadAccessoryById", "GetBodyAccessoryById", "GetHeadSkinMaterialByIndex",
                        "GetBodySkinMaterialByIndex", "GetBodySkinSecondaryMaterialByIndex", "GetPlayerColorByPlayerIndex"})
    C.Function(F).Pure();
}
