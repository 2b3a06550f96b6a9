// The resource and consumable catalogues share their shape: one test template
// runs both over the same cases.
#include <gtest/gtest.h>

#include <cctype>

#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
// Static adapters that give this subsystem the member names the shared tests call through C.
// ConsumableCatalogue has to offer the same names, or the typed tests no longer compile for both.
struct ResourceCatalogue {
  using Subsystem = UResourceElementManagerSubsystem;
  using Row = FResourceElementReferenceId;
  using Asset = UResourceElement;
  // JSON key under which the fixture's Row writes the asset path, so it has to match the property
  // of this catalogue's row struct.
  static constexpr const char* AssetField = "ResourceElement";
  // Returned by reference, so that FScopedTable works on the subsystem's own pointer and not on a
  // copy.
  static TObjectPtr<UDataTable>& Table(Subsystem* S) { return S->ElementResourceIdsDataTable; }
  static std::vector<std::string> Ids(Subsystem* S) { return S->GetAllResourceElementsIds(); }
  static std::vector<Asset*> Assets(Subsystem* S) { return S->GetAllResourceElements(); }
  static Asset* ById(Subsystem* S, const std::string& Id) { return S->GetResourceElementById(Id); }
  static std::string IdOf(Subsystem* S, Asset* A) { return S->GetResourceId(A); }
  static bool Exists(Subsystem* S, const std::string& Id) { return S->ResourceExists(Id); }
  static std::string Random(Subsystem* S) { return S->GetRandomResource(); }
  static std::vector<std::string> RandomUnique(Subsystem* S, int32 N) { return S->GetRandomUniqueResource(N); }
  // In table order: the tests compare whole vectors and pair entry i with Content[i].
  static std::vector<std::string> ContentIds() { return {"wood_r", "stone_r", "iron_r", "crystal_r"}; }
};
struct ConsumableCatalogue {
  using Subsystem = UConsumableDefinitionManagerSubsystem;
  using Row = FConsumableDefinitionRow;
  using Asset = UConsumableDefinition;
  static constexpr const char* AssetField = "ConsumableDefinition";
  static TObjectPtr<UDataTable>& Table(Subsystem* S) { return S->ConsumableIdsDataTable; }
  static std::vector<std::string> Ids(Subsystem* S) { return S->GetAllConsumablesIds(); }
  static std::vector<Asset*> Assets(Subsystem* S) { return S->GetAllConsumables(); }
  static Asset* ById(Subsystem* S, const std::string& Id) { return S->GetConsumableDefinitionById(Id); }
  static std::string IdOf(Subsystem* S, Asset* A) { return S->GetConsumableId(A); }
  static bool Exists(Subsystem* S, const std::string& Id) { return S->ConsumableExists(Id); }
  static std::string Random(Subsystem* S) { return S->GetRandomConsumable(); }
  static std::vector<std::string> RandomUnique(Subsystem* S, int32 N) { return S->GetRandomConsumableIds(N); }
  static std::vector<std::string> ContentIds() { return {"speedboost_c", "firecracker_c"}; }
};

template <class C>
class Catalogue : public ::testing::Test {
 protected:
  // The subsystem belongs to the engine, not to the fixture, so Content is read here, before a
  // test swaps the table. Its pointers stay the reference for the later checks.
  void SetUp() override {
    FEngineBoot::Start();
    S = GEngine->GetEngineSubsystem<typename C::Subsystem>();
    ASSERT_NE(S, nullptr);
    Content = C::Assets(S);
    // The shadowing test needs two distinct assets, Content[0] and Content[1].
    ASSERT_GE(Content.size(), 2u);
  }
  // The running number gives rows distinct names (r1, r2, ...) even where their ids are equal, so
  // duplicate ids reach the table as separate rows.
  nlohmann::json Row(const std::string& Id, const std::string& Path) {
    return {{"Name", "r" + std::to_string(++Rows)}, {"Id", Id}, {C::AssetField, Path}};
  }
  UDataTable* Table(const nlohmann::json& R) { return qbtest::MakeTable(C::Row::StaticStruct(), R); }
  typename C::Subsystem* S = nullptr;
  std::vector<typename C::Asset*> Content;
  int Rows = 0;
};
using Catalogues = ::testing::Types<ResourceCatalogue, ConsumableCatalogue>;
// Instantiates each TYPED_TEST below once per catalogue, with TypeParam as the adapter.
TYPED_TEST_SUITE(Catalogue, Catalogues);
}  // namespace

TYPED_TEST(Catalogue, ContentIdsAreLowerCaseAndLookupsIgnoreCase) {
  using C = TypeParam;
  auto* S = this->S;
  EXPECT_EQ(C::Ids(S), C::ContentIds());
  for (size_t i = 0; i < this->Content.size(); ++i) {
    ASSERT_NE(this->Content[i], nullptr);
    std::string Id = C::ContentIds()[i];
    std::string Upper = Id;
    // toupper is undefined for negative values other than EOF, hence the detour through unsigned
    // char.
    for (char& ch : Upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(C::ById(S, Upper), this->Content[i]) << Upper;
    EXPECT_EQ(C::ById(S, Id), this->Content[i]);
    EXPECT_EQ(C::IdOf(S, this->Content[i]), Id);
    EXPECT_TRUE(C::Exists(S, Upper));
  }
  EXPECT_EQ(C::ById(S, "no_such_id"), nullptr);
  EXPECT_FALSE(C::Exists(S, ""));
  EXPECT_EQ(C::IdOf(S, nullptr), "");
}

// Ids are listed in lower case with duplicates kept, so Twin and TWIN both read twin. Lookup by id
// stops at the first match and gives A, which leaves the second row reachable only by its asset.
TYPED_TEST(Catalogue, DuplicatesShadowLaterRowsAndBadAssetsReadAsNull) {
  using C = TypeParam;
  auto* S = this->S;
  auto* A = this->Content[0];
  auto* B = this->Content[1];
  qbtest::FScopedTable Swap(C::Table(S), this->Table({this->Row("Twin", A->GetPathName()), this->Row("TWIN", B->GetPathName()),
                                                      this->Row("Lost", "/Game/Data/Nothing/DA_Missing.DA_Missing"),
                                                      this->Row("Alone", B->GetPathName())}));
  EXPECT_EQ(C::Ids(S), (std::vector<std::string>{"twin", "twin", "lost", "alone"}));
  EXPECT_EQ(C::ById(S, "twin"), A);
  EXPECT_EQ(C::IdOf(S, B), "twin");  // first row whose asset is B
  // A row whose asset does not load keeps its place as null, so the list stays in step with the
  // ids: four rows, four entries, the third null.
  auto All = C::Assets(S);
  ASSERT_EQ(All.size(), 4u);
  EXPECT_EQ(All[2], nullptr);
  EXPECT_EQ(C::ById(S, "lost"), nullptr);
  // Being listed is not enough to exist: the id is in Ids, but its asset is missing.
  EXPECT_FALSE(C::Exists(S, "lost"));
}

TYPED_TEST(Catalogue, RandomPicksFollowTheDrawRule) {
  using C = TypeParam;
  auto* S = this->S;
  std::string P = this->Content[0]->GetPathName();
  qbtest::FScopedTable Swap(C::Table(S), this->Table({this->Row("a", P), this->Row("b", P), this->Row("c", P)}));
  // Asking for as many as there are, or more, gives the whole table in its own order, without
  // repeats or padding.
  EXPECT_EQ(C::RandomUnique(S, 3), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(C::RandomUnique(S, 5), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(C::RandomUnique(S, 0).empty());
  // Of three rows, a half picks index 1, b. The full fraction has to land on the last row, c, and
  // not one past it.
  FScriptedRandom R{FScriptedRandom::ForFraction(0.5f), FScriptedRandom::ForFraction(1.f)};
  FScopedRandomSource Src(R);
  EXPECT_EQ(C::Random(S), "b");
  EXPECT_EQ(C::Random(S), "c");
  // The scripted fractions served the two single draws, so only the size and the difference are
  // checked here, not which ids come out.
  auto Two = C::RandomUnique(S, 2);
  ASSERT_EQ(Two.size(), 2u);
  EXPECT_NE(Two[0], Two[1]);
}

TYPED_TEST(Catalogue, WithoutATableOrWithAnotherRowStructEverythingIsEmpty) {
  using C = TypeParam;
  auto* S = this->S;
  // The second table is present but built on the base row struct, so it has to read just like no
  // table at all.
  for (UDataTable* T : {static_cast<UDataTable*>(nullptr), qbtest::MakeTable(FTableRowBase::StaticStruct(), nlohmann::json::array())}) {
    qbtest::FScopedTable Swap(C::Table(S), T);
    EXPECT_TRUE(C::Ids(S).empty());
    EXPECT_TRUE(C::Assets(S).empty());
    EXPECT_EQ(C::Random(S), "");
    EXPECT_TRUE(C::RandomUnique(S, 1).empty());
    EXPECT_EQ(C::ById(S, C::ContentIds()[0]), nullptr);
    // Content[0] was loaded in SetUp from the real table, so a valid asset is asked for and still
    // has no id here.
    EXPECT_EQ(C::IdOf(S, this->Content[0]), "");
  }
}
