/*
 * Runs the player profile subsystem against real save files in a temporary folder made for one
 * test. SetUp points the user directory at that folder before a game instance exists, because
 * starting the instance already loads the slot and may queue a save. Tests then change the profile
 * through the setters, call Flush to finish the saves still in flight, and compare what the
 * subsystem holds with what is on disk. Damaged, blocked and half-written files are put in place
 * by hand before the start or the save they should affect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/GameThread.h"
#include "engine/core/Paths.h"
#include "engine/save/SaveGameSystem.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "support/DamagedFiles.h"
#include "support/GameTestEnv.h"

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    // The process id and test name keep test processes that run side by side out of each other's
    // folder. An id can come round again, so the folder is emptied before use.
    Dir = fs::temp_directory_path() / ("qb-profile-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    FPaths::SetUserDirOverride(Dir);
  }
  // The order matters: saves still in flight must land while the override points at Dir. Resetting
  // it before the flush could send a late write to the real user folder, and deleting Dir first
  // could let a write create it again.
  void TearDown() override {
    if (GI) qbtest::DestroyGameInstance(GI);
    FSaveGameSystem::Flush();
    FPaths::SetUserDirOverride({});
    fs::remove_all(Dir);
  }
  // GI holds one instance only, and TearDown destroys just that one. A test that calls this again
  // must first destroy the previous instance and clear GI.
  UPlayerProfilSubSystem* Start() {
    GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
    return GI->GetSubsystem<UPlayerProfilSubSystem>();
  }
  // Reads through the save system rather than the subsystem, so it shows what was stored and not
  // what is in memory. A null or wrongly typed object gives a default-constructed profile.
  FPlayerProfil ReadSlot() {
    auto* S = Cast<UCustomSaveGame>(FSaveGameSystem::LoadGameFromSlot("QuarbeltSave", 0));
    return S ? S->PlayerProfil : FPlayerProfil{};
  }
  fs::path Dir;
  UQuarbeltGameInstance* GI = nullptr;
};

TEST_F(ProfileTest, FirstStartMakesAndWritesTheDefaultProfile) {
  UPlayerProfilSubSystem* P = Start();
  ASSERT_NE(P, nullptr);
  FPlayerProfil Got = P->GetPlayerProfil();
  EXPECT_EQ(Got.Pseudo, "New Quarbelt");
  EXPECT_EQ(Got.SkinProfile.BodySkinId, "body_raptor");
  EXPECT_EQ(Got.SkinProfile.HeadSkinId, "head_raptor");
  // The start only queues the write of the default profile, so the flag is still set here and
  // drops once Flush has completed the save.
  EXPECT_TRUE(P->GetIsWriting());
  FSaveGameSystem::Flush();
  EXPECT_FALSE(P->GetIsWriting());
  EXPECT_EQ(ReadSlot(), Got);
}

TEST_F(ProfileTest, TheProfileIsAnnouncedOnceAtLoad) {
  // Bind before initialisation by loading by hand on a fresh subsystem.
  GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
  // The instance's own subsystem has already loaded by now, too early for a listener. This second
  // one is made without being initialised, so the lambda can be bound before its first load.
  UPlayerProfilSubSystem* Fresh = NewObject<UPlayerProfilSubSystem>(GI);
  EXPECT_EQ(Fresh->GetPlayerProfil(), FPlayerProfil{});  // nothing before loading
  int Calls = 0;
  Fresh->OnPlayerProfil.AddLambda([&](FPlayerProfil) { ++Calls; });
  EXPECT_EQ(Fresh->GetPseudo(), "New Quarbelt");  // loads first
  EXPECT_EQ(Calls, 1);
  // An explicit load on a loaded profile must not broadcast again, so the count stays at 1.
  Fresh->LoadPlayerProfil();
  EXPECT_EQ(Calls, 1);
}

TEST_F(ProfileTest, AStoredProfileWithoutAHeadSkinIsRepairedAndWrittenBack) {
  auto* Save = Cast<UCustomSaveGame>(FSaveGameSystem::CreateSaveGameObject(UCustomSaveGame::StaticClass()));
  Save->PlayerProfil.Pseudo = "Rex";
  // HeadSkinId is left unset, which is what triggers the repair. The name Rex survives it, but
  // body_trex is lost along with the rest of the skin choice.
  Save->PlayerProfil.SkinProfile.BodySkinId = "body_trex";
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Save, "QuarbeltSave", 0));

  UPlayerProfilSubSystem* P = Start();
  FPlayerProfil Got = P->GetPlayerProfil();
  EXPECT_EQ(Got.Pseudo, "Rex");
  EXPECT_EQ(Got.SkinProfile.HeadSkinId, "head_raptor");
  EXPECT_EQ(Got.SkinProfile.BodySkinId, "body_raptor");  // the whole default choice replaces it
  FSaveGameSystem::Flush();
  EXPECT_EQ(ReadSlot(), Got);
}

TEST_F(ProfileTest, AStoredProfileLoadsAsItIs) {
  auto* Save = Cast<UCustomSaveGame>(FSaveGameSystem::CreateSaveGameObject(UCustomSaveGame::StaticClass()));
  // The last skin id is empty on purpose: unlike a missing head skin, it must not count as damage
  // and cause a write.
  Save->PlayerProfil = {"Trixie", {"body_stego", "head_trex", "hat_crown", ""}};
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Save, "QuarbeltSave", 0));
  UPlayerProfilSubSystem* P = Start();
  EXPECT_EQ(P->GetPlayerProfil(), Save->PlayerProfil);
  EXPECT_FALSE(P->GetIsWriting());  // nothing to repair, nothing written
}

TEST_F(ProfileTest, SetPseudoAnnouncesTheNewNameWithTheOldSkinAndSaves) {
  UPlayerProfilSubSystem* P = Start();
  // Finishes the save queued by the first start. Otherwise GetIsWriting could be true below even
  // if SetPseudo had saved nothing.
  FSaveGameSystem::Flush();
  FSkinPlayerDTO Skin = P->GetPlayerProfil().SkinProfile;
  FPlayerProfil Heard;
  P->OnPlayerProfil.AddLambda([&](FPlayerProfil Pr) { Heard = Pr; });
  P->SetPseudo("Rex");
  EXPECT_EQ(Heard.Pseudo, "Rex");
  EXPECT_EQ(Heard.SkinProfile, Skin);
  EXPECT_TRUE(P->GetIsWriting());
  FSaveGameSystem::Flush();
  EXPECT_FALSE(P->GetIsWriting());
  EXPECT_EQ(ReadSlot().Pseudo, "Rex");
}

TEST_F(ProfileTest, IsWritingStaysSetWhileAnySaveIsInFlight) {
  UPlayerProfilSubSystem* P = Start();
  FSaveGameSystem::Flush();
  // Three saves are queued before any flush. The file must end with the name from the third call
  // and the skin from the second, so a later save may not drop an earlier change.
  P->SetPseudo("One");
  P->SetSkinProfile({"body_trex", "head_trex", "", ""});
  P->SetPseudo("Two");
  EXPECT_TRUE(P->GetIsWriting());
  FSaveGameSystem::Flush();
  EXPECT_FALSE(P->GetIsWriting());
  FPlayerProfil Stored = ReadSlot();
  EXPECT_EQ(Stored.Pseudo, "Two");
  EXPECT_EQ(Stored.SkinProfile.BodySkinId, "body_trex");
}

TEST_F(ProfileTest, ACorruptSlotGivesTheDefaultProfileAndIsKeptAside) {
  // SetUp creates only Dir, and an ofstream does not create missing folders, so without this line
  // the damaged file would silently not be written.
  fs::create_directories(FPaths::SaveGameDir());
  { std::ofstream(FPaths::SaveGameDir() / "QuarbeltSave.sav") << "{ this is not a save"; }
  UPlayerProfilSubSystem* P = Start();
  EXPECT_EQ(P->GetPlayerProfil().Pseudo, "New Quarbelt");
  FSaveGameSystem::Flush();
  bool KeptAside = false;
  for (auto& E : fs::directory_iterator(FPaths::SaveGameDir()))
    if (E.path().filename().string().find("corrupt") != std::string::npos) KeptAside = true;
  EXPECT_TRUE(KeptAside);
}

TEST_F(ProfileTest, AFailedSaveIsNotReportedAsWritten) {
  UPlayerProfilSubSystem* P = Start();
  FSaveGameSystem::Flush();
  EXPECT_TRUE(P->GetLastSaveSucceeded());
  // A plain file where the save folder should be: nothing can be written (even as root).
  fs::path Blocked = Dir / "blocked";
  { std::ofstream(Blocked) << "x"; }
  // Redirected only after the first save has landed in Dir. Switching back at the end lets
  // ReadSlot find that earlier save.
  FPaths::SetUserDirOverride(Blocked);
  qb::log::FCapture Log;
  P->SetPseudo("Lost");
  FSaveGameSystem::Flush();
  // The writing flag drops after a failure too, so it says only that nothing is in flight. The
  // outcome has to be read from GetLastSaveSucceeded or the log.
  EXPECT_FALSE(P->GetIsWriting());
  EXPECT_FALSE(P->GetLastSaveSucceeded());
  EXPECT_TRUE(Log.Contains("could not be saved"));
  FPaths::SetUserDirOverride(Dir);
  EXPECT_EQ(ReadSlot().Pseudo, "New Quarbelt");  // the previous save is intact
}

TEST_F(ProfileTest, ADamagedSlotNeverBlocksTheStartAndWhatCannotBeReadIsNeverOverwritten) {
  using qbtest::EDamage;
  const fs::path File = FPaths::SaveGameDir() / "QuarbeltSave.sav";
  struct FCase {
    EDamage Damage;
    bool bCorrupt;  // moved aside and a default profile written; else left and nothing written
  } Cases[] = {{EDamage::Fifo, false},
               {EDamage::Folder, false},
               {EDamage::Unreadable, false},
               {EDamage::Huge, true},
               {EDamage::BinaryGarbage, true}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(qbtest::DamageName(C.Damage));
    // Both corrupt cases expect the same name ending in .corrupt-1, so a copy left by the Huge
    // round could satisfy the BinaryGarbage round.
    fs::remove_all(FPaths::SaveGameDir());
    qbtest::MakeDamaged(File, C.Damage);
    // Recorded before the start to show later that the entry was left in place. Only the status is
    // queried, as opening a fifo for reading could block.
    const auto Type = fs::symlink_status(File).type();
    qb::log::FCapture Log;
    UPlayerProfilSubSystem* P = Start();
    EXPECT_EQ(P->GetPlayerProfil().Pseudo, "New Quarbelt");
    EXPECT_EQ(P->GetPlayerProfil().SkinProfile.BodySkinId, "body_raptor");
    P->SetPseudo("Rex");
    EXPECT_EQ(P->GetPseudo(), "Rex");  // plays on in memory either way
    FSaveGameSystem::Flush();
    // Once a corrupt file is moved aside the slot is free and saving goes on. An entry that cannot
    // be read stays where it is, so the session runs unsaved.
    EXPECT_EQ(P->IsPlayingUnsaved(), !C.bCorrupt);
    EXPECT_EQ(qbtest::FirstUnprintableLine(Log), "");
    if (C.bCorrupt) {
      EXPECT_TRUE(fs::exists(File.string() + ".corrupt-1"));
      EXPECT_EQ(ReadSlot().Pseudo, "Rex");
    } else {
      EXPECT_EQ(fs::symlink_status(File).type(), Type);
      EXPECT_FALSE(P->GetIsWriting());
      EXPECT_TRUE(Log.Contains("this profile is not saved"));
    }
    qbtest::DestroyGameInstance(GI);
    // Cleared so that TearDown does not destroy the last round's instance a second time.
    GI = nullptr;
    fs::remove_all(File);
  }
}

TEST_F(ProfileTest, FieldsOfANewerBuildSurviveEveryResave) {
  const fs::path File = FPaths::SaveGameDir() / "QuarbeltSave.sav";
  // Title, Glow and Achievements sit at three depths: in the profile, in the skin and beside the
  // profile. Each level has to carry its unknown fields through a save.
  qbtest::WriteFile(File, R"({"format": "quarbelt-save", "version": 1, "class": "/Script/Quarbelt.CustomSaveGame",
    "properties": {"PlayerProfil": {"Pseudo": "Trixie", "Title": "Queen",
                   "SkinProfile": {"BodySkinId": "body_stego", "HeadSkinId": "head_trex", "Glow": 3}},
                   "Achievements": ["first-egg"]}})");
  UPlayerProfilSubSystem* P = Start();
  EXPECT_EQ(P->GetPlayerProfil().Pseudo, "Trixie");
  P->SetPseudo("Rex");
  // This replaces the whole skin value, which has no place for Glow, and yet Glow must still be in
  // the file afterwards.
  P->SetSkinProfile({"body_trex", "head_trex", "", ""});
  FSaveGameSystem::Flush();
  const auto Saved = nlohmann::json::parse(qbtest::ReadFile(File))["properties"];
  EXPECT_EQ(Saved["PlayerProfil"]["Pseudo"], "Rex");
  EXPECT_EQ(Saved["PlayerProfil"]["Title"], "Queen");
  EXPECT_EQ(Saved["PlayerProfil"]["SkinProfile"]["BodySkinId"], "body_trex");
  EXPECT_EQ(Saved["PlayerProfil"]["SkinProfile"]["Glow"], 3);
  EXPECT_EQ(Saved["Achievements"], nlohmann::json::array({"first-egg"}));
}

TEST_F(ProfileTest, ASaveKilledMidWriteLeavesThePreviousProfileAndItsTemporaryFileGoes) {
  auto* Save = Cast<UCustomSaveGame>(FSaveGameSystem::CreateSaveGameObject(UCustomSaveGame::StaticClass()));
  Save->PlayerProfil = {"Trixie", {"body_stego", "head_trex", "", ""}};
  const fs::path File = FPaths::SaveGameDir() / "QuarbeltSave.sav";
  // Written in another folder so that this one is first touched by the start.
  FPaths::SetUserDirOverride(Dir / "before");
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Save, "QuarbeltSave", 0));
  FPaths::SetUserDirOverride(Dir);
  fs::create_directories(File.parent_path());
  // Both paths lie under Dir, which keeps the rename within one file system. The save above is
  // synchronous, so the file is there without a flush.
  fs::rename(Dir / "before" / "SaveGames" / "QuarbeltSave.sav", File);
  const fs::path Temp = File.string() + ".tmp-2147483647-3";
  // The text breaks off inside a string, as an interrupted write would leave it. The start must
  // remove this file and still load the complete one beside it.
  qbtest::WriteFile(Temp, R"({"format": "quarbelt-save", "version": 1, "class": "/Scr)");

  UPlayerProfilSubSystem* P = Start();
  EXPECT_EQ(P->GetPlayerProfil(), Save->PlayerProfil);
  EXPECT_FALSE(fs::exists(Temp));
}
