/*
 * Exercises data tables in two ways: read from fixture content and filled in code. The fixture
 * loads one table afresh for each test and keeps what was logged meanwhile, so a test can check
 * both the rows that survived and the complaints about those that did not. The row structs
 * registered here are the types the tables name, and asking a table for rows of a different struct
 * is refused with a message.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/ContentLoader.h"
#include "engine/assets/DataTable.h"
#include "engine/assets/Texture2D.h"

namespace {
struct FTestMiniGameRow : FTableRowBase {
  using Super = FTableRowBase;
  QB_STRUCT(FTestMiniGameRow)
  FText DisplayName;
  int32 MaxPlayers = 2;
  TObjectPtr<UTexture2D> Icon;
};
struct FTestSkinRow : FTableRowBase {
  using Super = FTableRowBase;
  QB_STRUCT(FTestSkinRow)
  FLinearColor Tint;
};
// A struct that is not a row.
struct FTestLooseStruct {
  // Registered like the row structs but not derived from FTableRowBase, so a table that names it
  // must be turned down for its base and not for being unknown.
  QB_STRUCT(FTestLooseStruct)
  int32 X = 0;
};
}  // namespace

// These names are what the fields of a row in the content are matched against. A field with no
// match, such as 'Colour', is reported and the rest of the row is still used.
QB_IMPLEMENT_STRUCT(FTestMiniGameRow, "/Script/Tests") {
  S.Property("DisplayName", &FTestMiniGameRow::DisplayName);
  S.Property("MaxPlayers", &FTestMiniGameRow::MaxPlayers);
  S.Property("Icon", &FTestMiniGameRow::Icon);
}
QB_IMPLEMENT_STRUCT(FTestSkinRow, "/Script/Tests") { S.Property("Tint", &FTestSkinRow::Tint); }
QB_IMPLEMENT_STRUCT(FTestLooseStruct, "/Script/Tests") { S.Property("X", &FTestLooseStruct::X); }

class DataTableTest : public ::testing::Test {
 protected:
  UDataTable* Table = nullptr;
  // Messages from the load in SetUp, copied out because that capture ends before the test body
  // runs.
  std::vector<qb::log::FCapturedLine> LoadLog;
  void SetUp() override {
    FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
    FContentLoader::InstallHooks();
    // Scoped to SetUp, so a capture opened later in a test counts only the messages of its own
    // calls.
    qb::log::FCapture Log;
    Table = LoadObject<UDataTable>("/Game/Data/Tests/DT_MiniGames.DT_MiniGames");
    LoadLog = Log.Lines();
  }
  // The table has to be gone before the next test, because the load messages that LoadLog needs
  // come only from reading the file again.
  void TearDown() override {
    FContentLoader::Get().UnloadAll();
    FUObjectArray::Get().CollectGarbage();
    FPaths::SetContentDirOverride({});
  }
  bool LoadLogHas(const std::string& Needle) const {
    for (const auto& L : LoadLog)
      if (L.Message.find(Needle) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DataTableTest, RowsKeepAuthoringOrderAndSkipBadOnes) {
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->GetRowStruct(), FTestMiniGameRow::StaticStruct());
  // The names are compared without regard to case: the file's 'DodoCatch' matches "dodocatch"
  // here. The order is that of the file, not alphabetical.
  EXPECT_EQ(Table->GetRowNames(), (std::vector<FName>{"raceway", "dodocatch", "eggsplosion"}));
  EXPECT_TRUE(LoadLogHas("row #2 is not an object"));
  EXPECT_TRUE(LoadLogHas("row #3 has no \"Name\""));
  EXPECT_TRUE(LoadLogHas("row #4 repeats the row name 'DodoCatch'; keeping the first"));
  EXPECT_TRUE(LoadLogHas("DT_MiniGames.json: row 'eggsplosion'.MaxPlayers"));  // bad field, row kept
  EXPECT_TRUE(LoadLogHas("no field 'Colour'"));

  std::vector<FTestMiniGameRow*> All;
  Table->GetAllRows("test", All);
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[0]->DisplayName.ToString(), "Raceway");
  EXPECT_EQ(All[1]->DisplayName.ToString(), "Dodo Catch");  // the first of the two
  EXPECT_EQ(All[2]->MaxPlayers, 2);                         // "many" refused: the default
}

TEST_F(DataTableTest, FindRowIgnoresCaseAndWarnsWhenMissing) {
  ASSERT_NE(Table, nullptr);
  qb::log::FCapture Log;
  FTestMiniGameRow* Row = Table->FindRow<FTestMiniGameRow>("RACEWAY", "lobby");
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->MaxPlayers, 4);
  ASSERT_NE(Row->Icon.Get(), nullptr);  // a reference inside a row loads too
  EXPECT_EQ(Row->Icon->Width, 64);
  EXPECT_EQ(Log.Count(), 0u);

  // With the flag off a missing row is silent, so the count stays at 0. The next call leaves the
  // flag at its default and gets the warning, which starts with the caller's context string.
  EXPECT_EQ(Table->FindRow<FTestMiniGameRow>("nosuchgame", "lobby", /*bWarnIfRowMissing=*/false), nullptr);
  EXPECT_EQ(Log.Count(), 0u);
  EXPECT_EQ(Table->FindRow<FTestMiniGameRow>("nosuchgame", "lobby"), nullptr);
  EXPECT_TRUE(Log.Contains("lobby: no row 'nosuchgame' in table /Game/Data/Tests/DT_MiniGames.DT_MiniGames"));
}

TEST_F(DataTableTest, RefusesRowsAskedAsAnotherStruct) {
  ASSERT_NE(Table, nullptr);
  qb::log::FCapture Log;
  EXPECT_EQ(Table->FindRow<FTestSkinRow>("raceway", "skins"), nullptr);
  EXPECT_TRUE(Log.Contains("skins: table /Game/Data/Tests/DT_MiniGames.DT_MiniGames holds rows of FTestMiniGameRow"));
  // Starts with one null entry, so the check below proves that a refused request still empties the
  // caller's array.
  std::vector<FTestSkinRow*> Skins{nullptr};
  Table->GetAllRows("skins", Skins);
  EXPECT_TRUE(Skins.empty());
  // One refusal from FindRow and one from GetAllRows.
  EXPECT_EQ(Log.Count(), 2u);
  // The base struct is fine: every row is one.
  EXPECT_EQ(static_cast<void*>(Table->FindRow<FTableRowBase>("raceway", "base")),
            static_cast<void*>(Table->FindRow<FTestMiniGameRow>("raceway", "base")));
}

TEST_F(DataTableTest, RefusesTablesWithoutAUsableRowStruct) {
  struct FCase {
    const char* Path;
    const char* Expect;
  };
  for (const FCase& C : {FCase{"/Game/Data/Tests/DT_UnknownStruct", "needs a known \"rowStruct\""},
                         FCase{"/Game/Data/Tests/DT_NotARow", "FTestLooseStruct does not derive from FTableRowBase"}}) {
    // Names the table in any failure below, since both cases share the same checks.
    SCOPED_TRACE(C.Path);
    qb::log::FCapture Log;
    EXPECT_EQ(LoadObject<UDataTable>(C.Path), nullptr);
    EXPECT_TRUE(Log.Contains(C.Expect));
  }
}

TEST(DataTable, RowsMadeInCodeCanBeRemoved) {
  UDataTable* T = NewObject<UDataTable>();
  qb::log::FCapture Log;
  EXPECT_EQ(T->AddDefaultRow("a"), nullptr);  // no row struct yet
  T->SetRowStruct(FTestSkinRow::StaticStruct());
  for (const char* N : {"a", "b", "c"}) ASSERT_NE(T->AddDefaultRow(N), nullptr);
  EXPECT_EQ(T->AddDefaultRow("B"), nullptr);  // taken, ignoring case
  // Marks the last row, to show after the removal of "a" that each remaining name still leads to
  // its own data although the rows before it have shifted.
  T->FindRow<FTestSkinRow>("c", "test")->Tint.R = 0.5f;

  EXPECT_TRUE(T->RemoveRow("a"));
  EXPECT_FALSE(T->RemoveRow("a"));
  EXPECT_EQ(T->GetRowNames(), (std::vector<FName>{"b", "c"}));
  ASSERT_NE(T->FindRow<FTestSkinRow>("c", "test"), nullptr);
  EXPECT_FLOAT_EQ(T->FindRow<FTestSkinRow>("c", "test")->Tint.R, 0.5f);

  // Rows built for the old struct cannot be read as the new one, so changing the struct empties
  // the table.
  T->SetRowStruct(FTestMiniGameRow::StaticStruct());  // another struct: the old rows go
  EXPECT_EQ(T->GetNumRows(), 0);
}
