/*
 * Checks how ini files end up in the properties of settings objects. The fixture points the config
 * cache at a directory of defaults and at a user directory that starts out absent; the tests then
 * let the cache fill an object and compare it with the values built into the class. A value passes
 * through the layers first, user over defaults, and then through the sections, the object's own
 * class before the class that declares the property. Bad values are logged and leave the built-in
 * value alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/CoreMinimal.h"
#include "engine/config/ConfigCache.h"
#include "engine/assets/ContentLoader.h"
#include "engine/config/DeveloperSettings.h"
#include "engine/assets/Texture2D.h"
#include "support/DamagedFiles.h"

namespace {
// The initial values matter: they are what a test sees when the ini has no key or an unusable one,
// so they differ from the values in the fixture files.
class UTestConfigSettings : public UDeveloperSettings {
 public:
  QB_CLASS(UTestConfigSettings, UDeveloperSettings)
  float RoundTime = 60.f;
  bool bAllowBots = false;
  int32 MaxPlayers = 4;
  FString Title = "Quarbelt";
  TSoftObjectPtr<UTexture2D> Logo;
  TSubclassOf<UObject> AssetClass;
  std::vector<FString> Maps = {"/Game/Maps/Default"};
  std::vector<int32> Scores = {1, 2, 3};
  int32 NotConfig = 5;
};
// Inherits the config properties of its base but has a section of its own, which makes it possible
// to see which of the two sections wins.
class UTestDerivedSettings : public UTestConfigSettings {
 public:
  QB_CLASS(UTestDerivedSettings, UTestConfigSettings)
  float Extra = 0.f;
};
// Adds no properties. It exists for its section, which mixes unusable values with a good one.
class UTestBadSettings : public UTestConfigSettings {
 public:
  QB_CLASS(UTestBadSettings, UTestConfigSettings)
};
// No section anywhere.
class UTestQuietSettings : public UDeveloperSettings {
 public:
  QB_CLASS(UTestQuietSettings, UDeveloperSettings)
  float Volume = 0.25f;
  std::vector<FString> Tags = {"a"};
};
}  // namespace

// CPF_Config on a property decides whether the ini may set it. MaxPlayers is editable as well and
// is still read, while NotConfig is only editable and is left alone.
QB_IMPLEMENT_CLASS(UTestConfigSettings, "/Script/Tests", CLASS_Config) {
  C.Property("RoundTime", &ThisClass::RoundTime, CPF_Config);
  C.Property("bAllowBots", &ThisClass::bAllowBots, CPF_Config);
  C.Property("MaxPlayers", &ThisClass::MaxPlayers, CPF_Config | CPF_Edit);
  C.Property("Title", &ThisClass::Title, CPF_Config);
  C.Property("Logo", &ThisClass::Logo, CPF_Config);
  C.Property("AssetClass", &ThisClass::AssetClass, CPF_Config);
  C.Property("Maps", &ThisClass::Maps, CPF_Config);
  C.Property("Scores", &ThisClass::Scores, CPF_Config);
  C.Property("NotConfig", &ThisClass::NotConfig, CPF_Edit);
}
// The class passes no config flag itself, yet LoadConfig fills both its own property and the
// inherited ones.
QB_IMPLEMENT_CLASS(UTestDerivedSettings, "/Script/Tests", CLASS_None) {
  C.Property("Extra", &ThisClass::Extra, CPF_Config);
}
QB_IMPLEMENT_CLASS(UTestBadSettings, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestQuietSettings, "/Script/Tests", CLASS_None) {
  C.Property("Volume", &ThisClass::Volume, CPF_Config);
  C.Property("Tags", &ThisClass::Tags, CPF_Config);
}

class ConfigCacheTest : public ::testing::Test {
 protected:
  std::filesystem::path Fixtures = std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content";
  // Belongs to this fixture alone, since it is deleted as a whole before and after each test.
  std::filesystem::path UserConfig = FPaths::UserDir() / "ConfigCacheTest";
  void SetUp() override {
    FPaths::SetContentDirOverride(Fixtures);
    FContentLoader::InstallHooks();
    // A run that was cut short may have left a Game.ini here, and it would be layered over the
    // defaults and change the results.
    std::filesystem::remove_all(UserConfig);
    FConfigCache::Get().SetConfigDir(Fixtures / "Config", UserConfig);
  }
  void TearDown() override {
    FConfigCache::Get().SetConfigDir({});
    FContentLoader::Get().UnloadAll();
    FPaths::SetContentDirOverride({});
    std::filesystem::remove_all(UserConfig);
  }
};

TEST_F(ConfigCacheTest, DefaultObjectOfAConfigClassReadsItsSection) {
  // Has to come before GetDefault, as nothing in this test calls LoadConfig itself. The other
  // tests create an object and load it explicitly.
  FConfigCache::InstallDefaultObjectHook();
  qb::log::FCapture Log;
  const UTestConfigSettings* S = GetDefault<UTestConfigSettings>();
  ASSERT_NE(S, nullptr);
  EXPECT_FLOAT_EQ(S->RoundTime, 90.5f);
  EXPECT_TRUE(S->bAllowBots);
  EXPECT_EQ(S->MaxPlayers, 4);  // no key: the built-in default
  // The spaces at both ends are part of the value. The parser trims unquoted values, so only a
  // quoted one can keep them.
  EXPECT_EQ(S->Title, "  Island Day  ");
  EXPECT_EQ(S->Logo.ToSoftObjectPath().ToString(), "/Game/UI/T_Icon.T_Icon");
  EXPECT_EQ(S->AssetClass.Get(), UTexture2D::StaticClass());
  EXPECT_EQ(S->Maps, (std::vector<FString>{"/Game/Maps/Island", "/Game/Maps/Beach"}));
  EXPECT_EQ(S->Scores, (std::vector<int32>{10, 20}));
  EXPECT_EQ(S->NotConfig, 5);  // not a config property, whatever the ini says
  EXPECT_EQ(Log.Count(), 0u);

  // The soft reference loads through the content loader.
  UTexture2D* Logo = S->Logo.LoadSynchronous();
  ASSERT_NE(Logo, nullptr);
  EXPECT_EQ(Logo->Width, 64);

  // The class name without its leading U. The section puts the package in front, giving
  // "/Script/Tests.TestConfigSettings".
  EXPECT_EQ(S->GetSectionName(), FName("TestConfigSettings"));
  EXPECT_EQ(S->GetContainerName(), FName("Project"));
  EXPECT_EQ(S->GetCategoryName(), FName("Game"));
  EXPECT_EQ(UTestConfigSettings::StaticClass()->GetConfigSection(), "/Script/Tests.TestConfigSettings");
}

TEST_F(ConfigCacheTest, DerivedSectionFirstThenDeclaringClassSection) {
  auto* S = NewObject<UTestDerivedSettings>();
  FConfigCache::Get().LoadConfig(S);
  EXPECT_FLOAT_EQ(S->RoundTime, 120.f);  // derived section, spelled in another case
  EXPECT_FLOAT_EQ(S->Extra, 2.5f);
  EXPECT_TRUE(S->bAllowBots);  // only in the declaring class's section
  EXPECT_EQ(S->Maps.size(), 2u);
}

TEST_F(ConfigCacheTest, BadValuesKeepDefaultsAndAreNamed) {
  qb::log::FCapture Log;
  auto* S = NewObject<UTestBadSettings>();
  FConfigCache::Get().LoadConfig(S);
  // Finding a key settles where the value comes from, even if it cannot be read. The search does
  // not go on to the base section, which has 90.5.
  EXPECT_FLOAT_EQ(S->RoundTime, 60.f);  // "abc" refused: the built-in value, not the base section's
  EXPECT_FALSE(S->bAllowBots);
  EXPECT_EQ(S->AssetClass.Get(), nullptr);
  EXPECT_EQ(S->Scores, (std::vector<int32>{1, 2, 3}));  // one bad element keeps the whole default
  EXPECT_EQ(S->MaxPlayers, 12);                         // good keys beside bad ones still apply
  EXPECT_TRUE(Log.Contains("DefaultGame.ini:"));
  EXPECT_TRUE(Log.Contains("[/Script/Tests.TestBadSettings] RoundTime=abc"));
  EXPECT_TRUE(Log.Contains("bAllowBots=maybe"));
  EXPECT_TRUE(Log.Contains("AssetClass=/Script/Tests.NoSuchClass"));
  EXPECT_TRUE(Log.Contains("Scores=1, x"));
  // One message for each bad key. The list "1, x" counts once, not once per element.
  EXPECT_EQ(Log.Count(), 4u);
}

TEST_F(ConfigCacheTest, MissingSectionKeepsDefaultsQuietly) {
  qb::log::FCapture Log;
  auto* Quiet = NewObject<UTestQuietSettings>();
  // Zero means that no property was set. A class without a section is normal, so nothing is logged
  // either.
  EXPECT_EQ(FConfigCache::Get().LoadConfig(Quiet), 0);
  EXPECT_FLOAT_EQ(Quiet->Volume, 0.25f);
  EXPECT_EQ(Quiet->Tags, std::vector<FString>{"a"});

  // No config file at all.
  FConfigCache::Get().SetConfigDir(Fixtures / "NoSuchConfigDir", UserConfig);
  auto* S = NewObject<UTestConfigSettings>();
  EXPECT_EQ(FConfigCache::Get().LoadConfig(S), 0);
  EXPECT_FLOAT_EQ(S->RoundTime, 60.f);
  EXPECT_EQ(Log.Count(), 0u);
}

TEST_F(ConfigCacheTest, UserConfigLayersOverDefaults) {
  std::filesystem::create_directories(UserConfig);
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the reload. The Maps lines edit the array from the defaults: Island, Beach loses Beach and
  // then gains Cave at the end.
  std::ofstream(UserConfig / "Game.ini") << "[/Script/Tests.TestConfigSettings]\n"
                                            "RoundTime=30\n"
                                            "-Maps=/Game/Maps/Beach\n"
                                            "+Maps=/Game/Maps/Cave\n";
  // The cache was pointed at this directory in SetUp, before the file existed.
  FConfigCache::Get().Reload();
  auto* S = NewObject<UTestConfigSettings>();
  FConfigCache::Get().LoadConfig(S);
  EXPECT_FLOAT_EQ(S->RoundTime, 30.f);
  EXPECT_TRUE(S->bAllowBots);
  EXPECT_EQ(S->Maps, (std::vector<FString>{"/Game/Maps/Island", "/Game/Maps/Cave"}));
}

TEST_F(ConfigCacheTest, TypedLookups) {
  auto& C = FConfigCache::Get();
  EXPECT_EQ(C.GetFloat("Lookups", "Speed"), 1.5f);
  // Section, key and config name all ignore case. The other calls leave out the config name and
  // get the same Game config.
  EXPECT_EQ(C.GetInt("lookups", "lives", "game"), 3);
  EXPECT_EQ(C.GetBool("Lookups", "Enabled"), true);
  EXPECT_EQ(C.GetString("Lookups", "Name"), "Dodo Island");
  EXPECT_EQ(C.GetArray("Lookups", "Colors"), (std::vector<std::string>{"Red", "Green"}));
  EXPECT_FALSE(C.GetString("Lookups", "Absent"));
  EXPECT_FALSE(C.GetString("Lookups", "Speed", "Input"));  // another config, no file: empty

  qb::log::FCapture Log;
  EXPECT_FALSE(C.GetInt("Lookups", "Broken"));
  EXPECT_FALSE(C.GetFloat("Lookups", "Broken"));
  EXPECT_FALSE(C.GetBool("Lookups", "Broken"));
  // One for each typed getter that met "three". A value that is present but unreadable comes back
  // empty like an absent one, but is logged.
  EXPECT_EQ(Log.Count(), 3u);
  EXPECT_TRUE(Log.Contains("[Lookups] Broken=three"));
  EXPECT_FALSE(C.GetString("Lookups", "x", "../Game"));  // a config name cannot be a path
}

TEST_F(ConfigCacheTest, ADamagedUserConfigIsReportedEscapedAndTheDefaultsStillApply) {
  using qbtest::EDamage;
  const std::filesystem::path File = UserConfig / "Game.ini";
  struct FCase {
    // How the user file is spoiled. Some kinds make the whole file unusable, while others are only
    // found line by line as it is parsed.
    EDamage Damage;
    std::string Text;  // for the damages made of text
    // Part of the message to expect. For the huge file the sizes are 65 MiB against a limit of 16
    // MiB. For the nested arrays the limit is 32 levels, so the bracket at column 33 is the first
    // one refused, and the long value is quoted only in part.
    const char* Why;
  } Cases[] = {
      {EDamage::Huge, "", "Game.ini: too large: 68157440 bytes, more than the 16777216 allowed; file skipped"},
      {EDamage::Fifo, "", "Game.ini: a named pipe, not a file; file skipped"},
      {EDamage::Folder, "", "Game.ini: a folder, not a file; file skipped"},
      {EDamage::Unreadable, "", "Game.ini: cannot be read: Input/output error; file skipped"},
      {EDamage::BinaryGarbage, "", "Game.ini:1: key '\\xb4[\\x02\\xa9P"},
      {EDamage::DeepArrays,
       "[/Script/Tests.TestConfigSettings]\nScores=" + qbtest::Nested(200000) + "\nTitle=\x1b]0;owned\x07\nMaxPlayers=7\n",
       "Game.ini:2: [/Script/Tests.TestConfigSettings] Scores=[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[...: "
       "read as a JSON array: nests deeper than 32 levels at line 1, column 33: [[[[["},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(qbtest::DamageName(C.Damage));
    qbtest::MakeDamaged(File, C.Damage, C.Text);
    FConfigCache::Get().Reload();
    qb::log::FCapture Log;
    auto* S = NewObject<UTestConfigSettings>();
    FConfigCache::Get().LoadConfig(S);
    EXPECT_TRUE(Log.Contains(C.Why)) << (Log.Lines().empty() ? "nothing logged" : Log.Lines().front().Message);
    // Log lines may quote raw bytes from the file, and control characters there could disturb a
    // terminal. An empty result means that no such line was found.
    EXPECT_EQ(qbtest::FirstUnprintableLine(Log), "");
    EXPECT_FLOAT_EQ(S->RoundTime, 90.5f);  // from the defaults
    EXPECT_EQ(S->Maps.size(), 2u);
    if (C.Damage == EDamage::DeepArrays) {
      // The built-in value, not the 10, 20 of the defaults file: the user layer had already
      // replaced those when its value turned out to be unreadable.
      EXPECT_EQ(S->Scores, (std::vector<int32>{1, 2, 3}));
      EXPECT_EQ(S->Title, "\x1b]0;owned\x07");  // kept as written; only messages escape it
      // This key comes after the bad Scores line, so one refused value does not end the reading of
      // the file.
      EXPECT_EQ(S->MaxPlayers, 7);
    }
    // Removes a folder as well as a file, since one of the cases puts a folder at this path. The
    // next case needs the path free.
    std::filesystem::remove_all(File);
  }
}
