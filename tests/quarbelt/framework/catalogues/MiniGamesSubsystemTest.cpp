/*
 * Checks the mini-game catalogue, a game instance subsystem that answers queries from a data table
 * named in the island settings. Most tests use the subsystem the game instance made; the last two
 * build their own, to see what it answers when it has no usable table.
 */
#include <gtest/gtest.h>

#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "support/GameTestEnv.h"

// Each test gets its own game instance. If the subsystem is missing, the fatal check in SetUp
// keeps the test body from running, while TearDown still does.
class MiniGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
    Catalogue = GI->GetSubsystem<UMiniGamesSubsystem>();
    ASSERT_NE(Catalogue, nullptr);
  }
  void TearDown() override { qbtest::DestroyGameInstance(GI); }
  UQuarbeltGameInstance* GI = nullptr;
  UMiniGamesSubsystem* Catalogue = nullptr;
};

TEST_F(MiniGamesTest, RowIdsComeInTableOrder) {
  auto Ids = Catalogue->GetAllMiniGameRowIds();
  ASSERT_EQ(Ids.size(), 3u);
  EXPECT_EQ(Ids[0], FName("dodocatch"));
  EXPECT_EQ(Ids[1], FName("glaglaski"));
  EXPECT_EQ(Ids[2], FName("forestrun"));
}

TEST_F(MiniGamesTest, DataByIdFindsTheRowsAsset) {
  UMiniGameDataAsset* Ski = Catalogue->GetMiniGameDataById("GlaglaSki");  // ids ignore case
  ASSERT_NE(Ski, nullptr);
  EXPECT_EQ(Ski->mapName, "Glagla Ski");
  EXPECT_EQ(Ski->level.GetAssetName(), "GlaglaSki_Lvl");
  EXPECT_EQ(Ski->ExplicationDataAssets.size(), 3u);
  ASSERT_TRUE(Ski->ExplicationDataAssets[0]);
  EXPECT_FALSE(Ski->ExplicationDataAssets[0]->Descritpion.IsEmpty());
}

TEST_F(MiniGamesTest, MissingRowsAndNoneGiveNothingWithAWarning) {
  qb::log::FCapture Log;
  EXPECT_EQ(Catalogue->GetMiniGameDataById(FName()), nullptr);
  EXPECT_EQ(Catalogue->GetMiniGameDataById("bowling"), nullptr);
  EXPECT_GE(Log.Count(), 1u);
}

TEST_F(MiniGamesTest, WithoutATableEveryQueryIsEmpty) {
  // Made directly and not given an Initialize call, so it has no table.
  UMiniGamesSubsystem* Empty = NewObject<UMiniGamesSubsystem>(GI);
  EXPECT_TRUE(Empty->GetAllMiniGameRowIds().empty());
  EXPECT_EQ(Empty->GetMiniGameDataById("dodocatch"), nullptr);
}

TEST_F(MiniGamesTest, ATableKeyNamingAnotherKindOfAssetLeavesTheCatalogueEmpty) {
  // This is the default object shared by the whole process, so the key is saved here and put back
  // right after Initialize, before any check.
  UQuarbeltIslandSettings* Settings = GetMutableDefault<UQuarbeltIslandSettings>();
  auto Saved = Settings->MiniGamesDataTable;
  // The path leads to a texture, so it cannot serve as a data table.
  Settings->MiniGamesDataTable = TSoftObjectPtr<UDataTable>(FSoftObjectPath("/Game/Art/Textures/T_DodoCatch.T_DodoCatch"));
  UMiniGamesSubsystem* S = NewObject<UMiniGamesSubsystem>(GI);
  FSubsystemCollectionBase Unused;
  S->Initialize(Unused);
  Settings->MiniGamesDataTable = Saved;
  EXPECT_EQ(S->miniGamesDataTable.Get(), nullptr);
  EXPECT_TRUE(S->GetAllMiniGameRowIds().empty());
}
