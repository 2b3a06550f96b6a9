// The display settings: what is applied is recorded, kept in the user's
// config, read back, and a value that is no setting never gets in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/config/ConfigCache.h"
#include "engine/gameframework/GameUserSettings.h"

namespace {
std::filesystem::path SettingsFile() { return FConfigCache::Get().GetUserConfigDir() / "GameUserSettings.ini"; }

class GameUserSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(SettingsFile());
    S = NewObject<UGameUserSettings>();
    S->AddToRoot();
  }
  void TearDown() override {
    S->RemoveFromRoot();
    std::filesystem::remove(SettingsFile());
    FConfigCache::Get().Reload();
  }
  UGameUserSettings* S = nullptr;
};
}  // namespace

TEST_F(GameUserSettings, AppliedSettingsAreRecordedSavedAndReadBack) {
  ASSERT_TRUE(S->SetScreenResolution({2560, 1440}));
  S->SetFullscreenMode(EWindowMode::Windowed);
  ASSERT_TRUE(S->SetOverallScalabilityLevel(1));
  EXPECT_EQ(S->GetNumApplied(), 0);
  EXPECT_EQ(S->GetAppliedResolution(), (FIntPoint{1920, 1080}));  // nothing shown until applied
  S->ApplySettings();
  EXPECT_EQ(S->GetNumApplied(), 1);
  EXPECT_EQ(S->GetAppliedResolution(), (FIntPoint{2560, 1440}));
  EXPECT_EQ(S->GetAppliedFullscreenMode(), EWindowMode::Windowed);
  EXPECT_EQ(S->GetAppliedScalabilityLevel(), 1);
  ASSERT_TRUE(std::filesystem::exists(SettingsFile()));

  auto* Next = NewObject<UGameUserSettings>();  // the next run of the game
  Next->LoadSettings(/*bForceReload=*/true);
  EXPECT_EQ(Next->GetScreenResolution(), (FIntPoint{2560, 1440}));
  EXPECT_EQ(Next->GetFullscreenMode(), EWindowMode::Windowed);
  EXPECT_EQ(Next->GetOverallScalabilityLevel(), 1);
}

TEST_F(GameUserSettings, AValueThatIsNoSettingIsRefusedOrFallsBack) {
  qb::log::FCapture Log;
  for (FIntPoint Bad : {FIntPoint{0, 1080}, FIntPoint{1920, -1}, FIntPoint{100000, 1080}})
    EXPECT_FALSE(S->SetScreenResolution(Bad)) << Bad.X << "x" << Bad.Y;
  for (int32 Bad : {-1, 4}) EXPECT_FALSE(S->SetOverallScalabilityLevel(Bad)) << Bad;
  EXPECT_EQ(S->GetScreenResolution(), (FIntPoint{1920, 1080}));
  EXPECT_EQ(S->GetOverallScalabilityLevel(), 3);
  EXPECT_EQ(Log.Count(), 5u);

  // A hand-edited file with nonsense in it loads the defaults for those keys.
  std::filesystem::create_directories(SettingsFile().parent_path());
  std::ofstream(SettingsFile()) << "[/Script/Engine.GameUserSettings]\nResolutionSizeX=12\nResolutionSizeY=900\n"
                                   "FullscreenMode=\"Sideways\"\nOverallScalabilityLevel=9\n";
  S->LoadSettings(/*bForceReload=*/true);
  EXPECT_EQ(S->GetScreenResolution(), (FIntPoint{1920, 1080}));
  EXPECT_EQ(S->GetFullscreenMode(), EWindowMode::WindowedFullscreen);
  EXPECT_EQ(S->GetOverallScalabilityLevel(), 3);
}
