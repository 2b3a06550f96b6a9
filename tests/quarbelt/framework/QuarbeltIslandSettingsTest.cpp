/*
 * Checks how the island settings object takes its values from configuration. The first test reads
 * the default object as the project's config fills it. The other two point the shared config cache
 * at a temporary folder, load a fresh object from an ini written there and compare it with the
 * built-in defaults. The cache is reached through one global accessor, so both put the old folder
 * back before checking anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/config/ConfigCache.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "support/GameTestEnv.h"

TEST(IslandSettings, TheContentConfigNamesEveryTableAndLevel) {
  qbtest::BootEngine();
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->MiniGamesDataTable.GetAssetName(), "DT_MiniGames");
  EXPECT_NE(UQuarbeltIslandSettings::LoadTable(S->MiniGamesDataTable), nullptr);
  EXPECT_NE(UQuarbeltIslandSettings::LoadTable(S->HeadSkinDataTable), nullptr);
  EXPECT_EQ(S->IslandLevel.GetAssetName(), "MainIsland_Lvl");
  EXPECT_EQ(S->LobbyLevel.GetAssetName(), "Lobby_Lvl");
  ASSERT_NE(S->InteractibleTooltipWidgetClass.Get(), nullptr);
  EXPECT_EQ(S->InteractibleTooltipWidgetClass->GetName(), "WBP_InteractibleTooltip");
  EXPECT_FLOAT_EQ(S->NavigationAxisDelay, 0.2f);
  EXPECT_FLOAT_EQ(S->NavigationAxisSensitivity, 0.75f);
  EXPECT_EQ(S->GetClass()->GetConfigSection(), "/Script/Quarbelt.QuarbeltIslandSettings");
}

TEST(IslandSettings, WithoutAConfigSectionEverythingKeepsItsDefault) {
  qbtest::BootEngine();
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  fs::path Dir = fs::temp_directory_path() / ("qb-settings-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  { std::ofstream(Dir / "DefaultGame.ini") << "[/Script/Quarbelt.SomethingElse]\nKey=1\n"; }
  auto& Cfg = FConfigCache::Get();
  auto OldDir = Cfg.GetDefaultConfigDir();
  Cfg.SetConfigDir(Dir);
  // A new object takes the load, so the default object that other tests read through GetDefault is
  // not the one changed.
  UQuarbeltIslandSettings* Fresh = NewObject<UQuarbeltIslandSettings>();
  Cfg.LoadConfig(Fresh);
  Cfg.SetConfigDir(OldDir);
  fs::remove_all(Dir);
  EXPECT_TRUE(Fresh->MiniGamesDataTable.IsNull());
  EXPECT_TRUE(Fresh->IslandLevel.IsNull());
  EXPECT_EQ(Fresh->InteractibleTooltipWidgetClass.Get(), nullptr);
  EXPECT_EQ(UQuarbeltIslandSettings::LoadTable(Fresh->HeadSkinDataTable), nullptr);
  EXPECT_FLOAT_EQ(Fresh->NavigationAxisDelay, 0.2f);
  EXPECT_FLOAT_EQ(Fresh->NavigationAxisSensitivity, 0.75f);
}

TEST(IslandSettings, ABadValueIsReportedAndTheDefaultKept) {
  qbtest::BootEngine();
  namespace fs = std::filesystem;
  fs::path Dir = fs::temp_directory_path() / ("qb-settings-bad-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // LoadConfig reads it.
    std::ofstream(Dir / "DefaultGame.ini") << "[/Script/Quarbelt.QuarbeltIslandSettings]\n"
                                              "NavigationAxisDelay=soon\nNavigationAxisSensitivity=0.5\n"
                                              "InteractibleTooltipWidgetClass=/Script/Engine.TextBlock\n";
  }
  auto& Cfg = FConfigCache::Get();
  auto OldDir = Cfg.GetDefaultConfigDir();
  Cfg.SetConfigDir(Dir);
  // Opened before the load, so messages logged while the keys are read are caught.
  qb::log::FCapture Log;
  UQuarbeltIslandSettings* Fresh = NewObject<UQuarbeltIslandSettings>();
  Cfg.LoadConfig(Fresh);
  Cfg.SetConfigDir(OldDir);
  fs::remove_all(Dir);
  EXPECT_FLOAT_EQ(Fresh->NavigationAxisDelay, 0.2f);
  // 0.5 differs from the default of 0.75, so the bad delay ahead of it did not stop the rest of
  // the section from loading.
  EXPECT_FLOAT_EQ(Fresh->NavigationAxisSensitivity, 0.5f);
  EXPECT_TRUE(Log.Contains("NavigationAxisDelay"));
  // A widget class that is no tooltip widget counts as none.
  EXPECT_EQ(Fresh->InteractibleTooltipWidgetClass.Get(), nullptr);
  EXPECT_TRUE(Log.Contains("InteractibleTooltipWidgetClass"));
}
