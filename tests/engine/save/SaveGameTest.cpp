/*
 * Runs the save system against real files, in a separate folder for each test. The fixture points
 * the user folder there, and its helpers either go through FSaveGameSystem or write and read a
 * slot's file directly, so a test can plant damaged or newer content before a load and look at the
 * bytes after a save. An asynchronous save captures its object at the call and is written later;
 * loads, deletes and existence checks on the slot see it, while its callback waits for
 * FGameThread::Pump or Flush. TearDown flushes before it lifts the folder override, so that queued
 * writes are done while the folder still applies.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "engine/core/CoreMinimal.h"
#include "engine/save/SaveGameSystem.h"
#include "engine/save/SaveGameWriter.h"
#include "support/DamagedFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
struct FSaveTestItem {
  QB_STRUCT(FSaveTestItem)
  std::string Id;
  int32 Count = 0;
};

struct FSaveTestProfile {
  QB_STRUCT(FSaveTestProfile)
  std::string Name = "nobody";
  int32 Level = 1;
  FVector Home;
  std::vector<FSaveTestItem> Items;
  std::map<std::string, FSaveTestItem> Stash;
};

class USaveTestGame : public USaveGame {
 public:
  QB_CLASS(USaveTestGame, USaveGame)
  FSaveTestProfile PlayerProfil;
  int32 Coins = 10;
  int32 ScreenCache = 0;  // transient: never written
};

// Abstract only through the CLASS_Abstract flag given at registration. C++ itself could construct
// it, so the refusal has to come from the class data.
class UAbstractSaveTestGame : public USaveGame {
 public:
  QB_CLASS(UAbstractSaveTestGame, USaveGame)
};

class UNotASaveTestObject : public UObject {
 public:
  QB_CLASS(UNotASaveTestObject, UObject)
};

// Counts its calls through a member function, so that a delegate can be bound to the object itself
// and the effect of the object's end can be seen.
class USaveTestListener : public UObject {
 public:
  QB_CLASS(USaveTestListener, UObject)
  int32 Calls = 0;
  void OnSaved(const std::string&, const int32, bool) { ++Calls; }
};
}  // namespace

// The names given here and for the types below are the keys in the file, so the hand-written JSON
// in the tests has to use the same ones.
QB_IMPLEMENT_STRUCT(FSaveTestItem, "/Script/Tests") {
  S.Property("Id", &FSaveTestItem::Id);
  S.Property("Count", &FSaveTestItem::Count);
}
QB_IMPLEMENT_STRUCT(FSaveTestProfile, "/Script/Tests") {
  S.Property("Name", &FSaveTestProfile::Name);
  S.Property("Level", &FSaveTestProfile::Level);
  S.Property("Home", &FSaveTestProfile::Home);
  S.Property("Items", &FSaveTestProfile::Items);
  S.Property("Stash", &FSaveTestProfile::Stash);
}
QB_IMPLEMENT_CLASS(USaveTestGame, "/Script/Tests", CLASS_None) {
  C.Property("PlayerProfil", &ThisClass::PlayerProfil);
  C.Property("Coins", &ThisClass::Coins);
  C.Property("ScreenCache", &ThisClass::ScreenCache, CPF_Transient);
}
QB_IMPLEMENT_CLASS(UAbstractSaveTestGame, "/Script/Tests", CLASS_Abstract) {}
QB_IMPLEMENT_CLASS(UNotASaveTestObject, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(USaveTestListener, "/Script/Tests", CLASS_None) {}

namespace {
class SaveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* Base = std::getenv("QUARBELT_USER_DIR");
    // A fatal failure in SetUp also keeps the test body from running, so no test goes on without
    // its own folder.
    ASSERT_NE(Base, nullptr);
    // Named after the running test, so tests do not see each other's slots; whatever an earlier
    // run left there is removed next.
    Root = fs::path(Base) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(Root);
    fs::create_directories(Root);
    FPaths::SetUserDirOverride(Root);
  }
  void TearDown() override {
    FSaveGameSystem::Flush();
    FPaths::SetUserDirOverride({});
  }

  static USaveTestGame* NewSave(int32 Coins, const std::string& Name = "Ada") {
    auto* S = Cast<USaveTestGame>(FSaveGameSystem::CreateSaveGameObject(USaveTestGame::StaticClass()));
    if (S) {
      S->Coins = Coins;
      S->PlayerProfil.Name = Name;
    }
    return S;
  }
  static USaveTestGame* Load(const std::string& Slot, int32 User = 0) {
    return Cast<USaveTestGame>(FSaveGameSystem::LoadGameFromSlot(Slot, User));
  }
  static void WriteText(const fs::path& P, const std::string& Text) { qbtest::WriteFile(P, Text); }
  static std::string ReadText(const fs::path& P) { return qbtest::ReadFile(P); }
  // Gives a valid marker and version around the parts a test chooses, so that Props or Class is
  // the only thing left to object to.
  static std::string SaveFileWith(const json& Props, const std::string& Class = "/Script/Tests.SaveTestGame") {
    return json{{"format", "quarbelt-save"}, {"version", 1}, {"class", Class}, {"properties", Props}}.dump();
  }
  static fs::path SlotFile(const std::string& Slot, int32 User = 0) {
    return FSaveGameSystem::GetSlotFilePath(Slot, User);
  }
  // Counts at every depth, so copies set aside, temporary files and the folders of other users are
  // all included.
  static size_t FilesUnder(const fs::path& Dir) {
    size_t N = 0;
    for (const auto& E : fs::recursive_directory_iterator(Dir)) N += E.is_regular_file();
    return N;
  }

  fs::path Root;
};

TEST_F(SaveGameTest, CreateRefusesClassesThatAreNotConcreteSaveGames) {
  struct FCase {
    UClass* Class;
    // Part of the message the log must hold, so a class that is refused for some other reason
    // still fails its case.
    const char* Why;
  } Cases[] = {{nullptr, "no class"},
               {UNotASaveTestObject::StaticClass(), "not a save game"},
               {UAbstractSaveTestGame::StaticClass(), "abstract"}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    qb::log::FCapture Log;
    EXPECT_EQ(FSaveGameSystem::CreateSaveGameObject(C.Class), nullptr);
    EXPECT_TRUE(Log.Contains(C.Why));
  }
  USaveGame* S = FSaveGameSystem::CreateSaveGameObject(USaveTestGame::StaticClass());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetClass(), USaveTestGame::StaticClass());
}

TEST_F(SaveGameTest, RoundTripKeepsSavedPropertiesAndSkipsTransientOnes) {
  USaveTestGame* S = NewSave(42, "Ada");
  S->PlayerProfil.Level = 7;
  S->PlayerProfil.Home = FVector(1, 2, 3);
  S->PlayerProfil.Items = {{"sword", 1}, {"apple", 5}};
  S->PlayerProfil.Stash["gem"] = {"gem", 2};
  S->ScreenCache = 99;
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(S, "QuarbeltSave", 0));
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(3, "Bob"), "QuarbeltSave", 1));
  EXPECT_TRUE(FSaveGameSystem::DoesSaveGameExist("QuarbeltSave", 0));

  EXPECT_EQ(SlotFile("QuarbeltSave"), FPaths::SaveGameDir() / "QuarbeltSave.sav");
  // User 0 has the save folder itself and user 1 a subfolder, so both can use the same slot name
  // without one overwriting the other.
  EXPECT_EQ(SlotFile("QuarbeltSave", 1), FPaths::SaveGameDir() / "User1" / "QuarbeltSave.sav");
  json File = json::parse(ReadText(SlotFile("QuarbeltSave")));
  EXPECT_EQ(File["format"], "quarbelt-save");
  EXPECT_EQ(File["version"], 1);
  EXPECT_EQ(File["class"], "/Script/Tests.SaveTestGame");
  EXPECT_EQ(File["properties"]["Coins"], 42);
  EXPECT_FALSE(File["properties"].contains("ScreenCache"));

  USaveTestGame* L = Load("QuarbeltSave");
  ASSERT_NE(L, nullptr);
  // Has to be a new object: if the saved one were handed back, the checks below would say nothing
  // about the file.
  EXPECT_NE(L, S);
  EXPECT_EQ(L->Coins, 42);
  // The saved object held 99, so 0 shows that the value came from the default and not from the
  // file.
  EXPECT_EQ(L->ScreenCache, 0);
  EXPECT_EQ(L->PlayerProfil.Name, "Ada");
  EXPECT_EQ(L->PlayerProfil.Level, 7);
  EXPECT_EQ(L->PlayerProfil.Home, FVector(1, 2, 3));
  ASSERT_EQ(L->PlayerProfil.Items.size(), 2u);
  EXPECT_EQ(L->PlayerProfil.Items[1].Id, "apple");
  EXPECT_EQ(L->PlayerProfil.Items[1].Count, 5);
  EXPECT_EQ(L->PlayerProfil.Stash["gem"].Count, 2);

  USaveTestGame* Other = Load("QuarbeltSave", 1);
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(Other->PlayerProfil.Name, "Bob");
}

TEST_F(SaveGameTest, MissingSlotIsNullWithoutWarnings) {
  qb::log::FCapture Log;
  EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Nothing", 0), nullptr);
  EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Nothing", 0));
  EXPECT_FALSE(FSaveGameSystem::DeleteGameInSlot("Nothing", 0));
  EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 0u);
}

TEST_F(SaveGameTest, UnreadableFileIsNullAndMovedAsideSoTheNextSaveKeepsIt) {
  struct FCase {
    const char* Label;
    std::string Content;
    // Text the log must show. Apart from the deep nesting, the cases go from the outside in (JSON,
    // marker, version, class, properties), and each gets past the checks before its own. One bad
    // value is enough to refuse the file, even a Count of 1.5 inside a list, which is no whole
    // number.
    const char* Why;
  } Cases[] = {
      {"truncated", R"({"format": "quarbelt-save", "version": 1,)", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"not an object", "[1, 2]", "not a save file"},
      {"wrong marker", json{{"format", "other"}, {"version", 1}}.dump(), "not a save file"},
      {"no version", json{{"format", "quarbelt-save"}, {"class", "x"}}.dump(), "no format version"},
      {"newer format", json{{"format", "quarbelt-save"}, {"version", 2}, {"class", "/Script/Tests.SaveTestGame"},
                            {"properties", json::object()}}.dump(), "newer build"},
      {"unknown class", SaveFileWith(json::object(), "/Script/Tests.NoSuchSave"), "unknown class"},
      {"not a save class", SaveFileWith(json::object(), "/Script/Tests.NotASaveTestObject"), "not a save game"},
      {"abstract class", SaveFileWith(json::object(), "/Script/Tests.AbstractSaveTestGame"), "abstract"},
      {"no properties", json{{"format", "quarbelt-save"}, {"version", 1}, {"class", "/Script/Tests.SaveTestGame"}}.dump(),
       "no properties"},
      {"wrong type", SaveFileWith({{"Coins", "lots"}}), "wrong type"},
      {"wrong nested type", SaveFileWith({{"PlayerProfil", {{"Items", {{{"Count", 1.5}}}}}}}), "wrong type"},
      {"deep nesting", std::string(200000, '['), "nests deeper"},
  };
  int32 N = 0;
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    // Each case has its own slot, so the first copy set aside is .corrupt-1 every time.
    const std::string Slot = "Case" + std::to_string(N++);
    const fs::path File = SlotFile(Slot);
    WriteText(File, C.Content);
    qb::log::FCapture Log;
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot(Slot, 0), nullptr);
    EXPECT_TRUE(Log.Contains(C.Why));
    EXPECT_TRUE(Log.Contains(".corrupt-1"));
    EXPECT_FALSE(fs::exists(File));
    fs::path Aside = File;
    // Appends to the file name itself, where the / operator would add a folder level: Case0.sav
    // becomes Case0.sav.corrupt-1.
    Aside += ".corrupt-1";
    EXPECT_EQ(ReadText(Aside), C.Content);
    ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(1), Slot, 0));
    EXPECT_EQ(ReadText(Aside), C.Content);
  }

  // A second bad file in the same slot takes the next free name.
  const fs::path File = SlotFile("Case0");
  // Case0 holds a good save from the end of its turn in the loop, and this overwrites it. Its
  // .corrupt-1 is still there, so the garbage has to go to .corrupt-2.
  WriteText(File, "garbage");
  EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Case0", 0), nullptr);
  EXPECT_EQ(ReadText(fs::path(File.string() + ".corrupt-2")), "garbage");
  EXPECT_EQ(ReadText(fs::path(File.string() + ".corrupt-1")), Cases[0].Content);
}

TEST_F(SaveGameTest, UnknownFieldsAreReportedAndWrittenBackWhileMissingOnesKeepDefaults) {
  // As a newer build could write it: new fields at the top, in a struct and in
  // a map entry; Coins and Level absent.
  const std::string Text = SaveFileWith({
      {"PlayerProfil",
       {{"Name", "Ada"}, {"Rank", "gold"}, {"Stash", {{"gem", {{"Id", "gem"}, {"Count", 2}, {"Shine", 7}}}}}}},
      {"Pet", {{"Kind", "cat"}}},
  });
  WriteText(SlotFile("Newer"), Text);
  qb::log::FCapture Log;
  USaveTestGame* L = Load("Newer");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->PlayerProfil.Name, "Ada");
  EXPECT_EQ(L->PlayerProfil.Stash["gem"].Count, 2);
  // 10 here and 1 for Level are the initialisers of the test types. The file has neither key, so a
  // zero would mean that loading had wiped a default.
  EXPECT_EQ(L->Coins, 10);
  EXPECT_EQ(L->PlayerProfil.Level, 1);
  EXPECT_TRUE(Log.Contains("PlayerProfil.Rank"));
  EXPECT_TRUE(Log.Contains("PlayerProfil.Stash.gem.Shine"));
  EXPECT_TRUE(Log.Contains("Pet"));
  EXPECT_EQ(ReadText(SlotFile("Newer")), Text);  // left where it was
  EXPECT_EQ(FilesUnder(Root), 1u);               // and nothing set aside

  L->Coins = 5;
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(L, "Newer", 0));
  json P = json::parse(ReadText(SlotFile("Newer")))["properties"];
  EXPECT_EQ(P["Coins"], 5);
  EXPECT_EQ(P["Pet"], json({{"Kind", "cat"}}));
  EXPECT_EQ(P["PlayerProfil"]["Rank"], "gold");
  // Shine sits inside a map entry and finds its way back there through the key gem.
  EXPECT_EQ(P["PlayerProfil"]["Stash"]["gem"]["Shine"], 7);

  // A field of a map entry the game removed goes with the entry.
  L->PlayerProfil.Stash.clear();
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(L, "Newer", 0));
  P = json::parse(ReadText(SlotFile("Newer")))["properties"];
  EXPECT_EQ(P["PlayerProfil"]["Stash"], json::object());
  EXPECT_EQ(P["PlayerProfil"]["Rank"], "gold");
}

TEST_F(SaveGameTest, UnknownFieldsInsideListsKeepOneCopyOfTheFile) {
  const std::string Text = SaveFileWith({{"PlayerProfil", {{"Items", {{{"Id", "sword"}, {"Enchant", 3}}}}}}});
  const fs::path File = SlotFile("Listed");
  WriteText(File, Text);
  qb::log::FCapture Log;
  USaveTestGame* L = Load("Listed");
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(L->PlayerProfil.Items.size(), 1u);
  EXPECT_EQ(L->PlayerProfil.Items[0].Id, "sword");
  EXPECT_TRUE(Log.Contains("PlayerProfil.Items[0].Enchant"));
  // A map entry can be found again by its key, but a place in a list may hold something else by
  // the next save. So here the whole file is copied aside instead, and the load still succeeds.
  EXPECT_TRUE(Log.Contains(".kept-1"));
  EXPECT_EQ(ReadText(File.string() + ".kept-1"), Text);

  // The first load left the slot's file in place, so the same bytes are read again; they must not
  // add a second copy.
  ASSERT_NE(Load("Listed"), nullptr);
  EXPECT_FALSE(fs::exists(File.string() + ".kept-2"));
}

TEST_F(SaveGameTest, DamagedSlotFilesNeverBlockAndOnlyCorruptBytesAreMovedAside) {
  using qbtest::EDamage;
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(77), "Good", 0));
  struct FCase {
    EDamage Damage;
    bool bCorrupt;  // moved aside; else left where it is and the slot held
    // Text the log must show. The Huge file is 65 MiB, just over the 64 MiB that saves are
    // allowed, which is four times the limit for content files.
    const char* Why;
  } Cases[] = {
      {EDamage::Fifo, false, "a named pipe, not a file"},
      {EDamage::Folder, false, "a folder, not a file"},
      {EDamage::Unreadable, false, "cannot be read: Input/output error"},
      {EDamage::Huge, true, "too large: 68157440 bytes, more than the 67108864 allowed"},
      {EDamage::BinaryGarbage, true, "not valid JSON at line 1, column 2: \\r\\xb4"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(qbtest::DamageName(C.Damage));
    const std::string Slot = std::string("Damaged") + std::to_string(int(C.Damage));
    const fs::path File = SlotFile(Slot);
    qbtest::MakeDamaged(File, C.Damage);
    // Taken without opening the file, so a pipe cannot block the test here. It is compared again
    // after the refused saves to show that the file was not replaced.
    const auto Type = fs::symlink_status(File).type();
    qb::log::FCapture Log;
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot(Slot, 0), nullptr);
    EXPECT_TRUE(Log.Contains(C.Why)) << (Log.Lines().empty() ? "" : Log.Lines().back().Message);
    EXPECT_EQ(qbtest::FirstUnprintableLine(Log), "");
    // A slot is held when its file could not be read but may still be a good save. Writes to it
    // are refused until a load succeeds, so that a passing disk error does not cost the player the
    // old save.
    EXPECT_EQ(FSaveGameSystem::IsSlotHeld(Slot, 0), !C.bCorrupt);
    EXPECT_EQ(fs::exists(File.string() + ".corrupt-1"), C.bCorrupt);

    // A save either replaces a file moved safely aside, or is refused and
    // leaves the file as it is.
    EXPECT_EQ(FSaveGameSystem::SaveGameToSlot(NewSave(1), Slot, 0), C.bCorrupt);
    // Starts as the opposite of the expected answer, so a callback that never came would fail the
    // check below.
    bool bAsync = !C.bCorrupt;
    FAsyncSaveGameToSlotDelegate Done;
    Done.BindLambda([&](const std::string&, int32, bool bOk) { bAsync = bOk; });
    FSaveGameSystem::AsyncSaveGameToSlot(NewSave(2), Slot, 0, Done);
    FSaveGameSystem::Flush();
    EXPECT_EQ(bAsync, C.bCorrupt);
    if (!C.bCorrupt) {
      EXPECT_TRUE(Log.Contains("not saving to slot", ELogVerbosity::Error));
      EXPECT_EQ(fs::symlink_status(File).type(), Type);
      // Readable again: it loads, and saves go to the slot once more.
      fs::remove_all(File);
      // The held slot refuses saves, so the good file is made in another slot and renamed into
      // place, as if the old save could be read again.
      ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(3), "Elsewhere", 0));
      fs::rename(SlotFile("Elsewhere"), File);
      ASSERT_NE(Load(Slot), nullptr);
      EXPECT_FALSE(FSaveGameSystem::IsSlotHeld(Slot, 0));
      EXPECT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(4), Slot, 0));
    }
    // A corrupt file made way for saves 1 and then 2, so 2 is the last. A held slot refused both
    // and took 4 only after it was released.
    EXPECT_EQ(Load(Slot)->Coins, C.bCorrupt ? 2 : 4);
  }
  ASSERT_NE(Load("Good"), nullptr);
  EXPECT_EQ(Load("Good")->Coins, 77);

  // A link to where the save was (a drive not there now) is not a missing save.
  const fs::path Linked = SlotFile("Linked");
  // The folder unplugged is never made, so the link points at nothing.
  fs::create_symlink(Root / "unplugged" / "Linked.sav", Linked);
  qb::log::FCapture Log;
  EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot("Linked", 0), nullptr);
  EXPECT_TRUE(Log.Contains("which is missing"));
  EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(NewSave(1), "Linked", 0));
  // Asks about the link itself; fs::exists would follow it and answer false here even though the
  // link is still in place.
  EXPECT_TRUE(fs::is_symlink(Linked));
}

TEST_F(SaveGameTest, TemporaryFilesOfSavesKilledMidWriteGoAtTheFirstTouchOfTheFolder) {
  const fs::path Dir = FPaths::SaveGameDir();
  const std::string Gone = std::to_string(std::numeric_limits<int32>::max());  // never a process id
  // A temporary name is the target's name followed by .tmp-, a process id, a dash and a number. It
  // is removed when it has that full form, belongs to a save or to a copy of one, lies in the save
  // folder or a user's subfolder, and its process is gone. Each case that stays fails one of these
  // conditions.
  struct FCase {
    fs::path File;
    bool bRemoved;
  } Cases[] = {
      {FSaveGameWriter::TempFileFor(Dir / "Slot.sav", std::numeric_limits<int32>::max(), 0), true},
      {Dir / "User3" / ("Slot.sav.tmp-" + Gone + "-12"), true},
      {Dir / ("Slot.sav.kept-1.tmp-" + Gone + "-1"), true},
      {Dir / ("Slot.sav.tmp-" + std::to_string(::getppid()) + "-0"), false},  // a live process may still finish
      {FSaveGameWriter::TempFileFor(Dir / "Slot.sav", ::getpid(), 999), false},
      {Dir / ("notes.txt.tmp-" + Gone + "-0"), false},
      {Dir / "Slot.sav.tmp-abc-0", false},
      {Dir / ("Slot.sav.tmp-" + Gone), false},
      {Root / ("Slot.sav.tmp-" + Gone + "-0"), false},  // not in the save folder
  };
  // Planted before any save call, because the first use of the folder is what clears them.
  for (const FCase& C : Cases) WriteText(C.File, R"({"format": "quarbelt-sa)");  // cut off mid-write
  // The save from before the one that was killed.
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(5), "Slot", 0));
  FSaveGameSystem::Flush();
  for (const FCase& C : Cases) EXPECT_EQ(fs::exists(C.File), !C.bRemoved) << C.File;
  ASSERT_NE(Load("Slot"), nullptr);
  EXPECT_EQ(Load("Slot")->Coins, 5);
}

TEST_F(SaveGameTest, AFreshObjectTakesOverTheUnknownFieldsOfTheLoadedOne) {
  WriteText(SlotFile("Newer"), SaveFileWith({{"PlayerProfil", {{"Name", "Ada"}, {"Rank", "gold"}}}, {"Pet", "cat"}}));
  USaveTestGame* Loaded = Load("Newer");
  ASSERT_NE(Loaded, nullptr);
  USaveTestGame* Fresh = NewSave(9, "Bea");
  // The fields this build does not know came in with Loaded. This hands them to Fresh, whose own
  // Name and Coins win over the ones in the file.
  Fresh->CarryUnknownFieldsFrom(*Loaded);
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(Fresh, "Newer", 0));
  json P = json::parse(ReadText(SlotFile("Newer")))["properties"];
  EXPECT_EQ(P["Pet"], "cat");
  EXPECT_EQ(P["PlayerProfil"]["Rank"], "gold");
  EXPECT_EQ(P["PlayerProfil"]["Name"], "Bea");
  EXPECT_EQ(P["Coins"], 9);
}

TEST_F(SaveGameTest, AsyncSaveCapturesNowAndCompletesOnTheGameThreadWhenPumped) {
  USaveTestGame* S = NewSave(1);
  int32 Calls = 0;
  bool bResult = false;
  std::string GotSlot;
  int32 GotUser = -1;
  std::thread::id CalledOn;
  FAsyncSaveGameToSlotDelegate Done;
  Done.BindLambda([&](const std::string& Slot, int32 User, bool bOk) {
    ++Calls;
    GotSlot = Slot;
    GotUser = User;
    bResult = bOk;
    CalledOn = std::this_thread::get_id();
  });
  FSaveGameSystem::AsyncSaveGameToSlot(S, "Async", 2, Done);
  S->Coins = 999;  // after the call: must not reach the file
  EXPECT_EQ(Calls, 0);

  // The file is written (this waits for the slot), but nothing was delivered.
  EXPECT_TRUE(FSaveGameSystem::DoesSaveGameExist("Async", 2));
  EXPECT_EQ(Calls, 0);
  FGameThread::Pump();
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(bResult);
  EXPECT_EQ(GotSlot, "Async");
  EXPECT_EQ(GotUser, 2);
  // Pump was called on this thread, so a callback made from the writer thread would show another
  // id.
  EXPECT_EQ(CalledOn, std::this_thread::get_id());
  USaveTestGame* L = Load("Async", 2);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Coins, 1);
}

TEST_F(SaveGameTest, RapidSavesToOneSlotEndWithTheLatestAndEachCompletesOnce) {
  constexpr int32 Count = 200;
  std::vector<int32> Calls(Count, 0);
  int32 Failures = 0;
  USaveTestGame* S = NewSave(0);
  for (int32 i = 0; i < Count; ++i) {
    S->Coins = i;
    FAsyncSaveGameToSlotDelegate Done;
    // The request number is captured by value, because the callbacks run after i has moved on; the
    // counters are shared by reference.
    Done.BindLambda([&, i](const std::string&, int32, bool bOk) {
      ++Calls[i];
      Failures += !bOk;
    });
    FSaveGameSystem::AsyncSaveGameToSlot(S, "Busy", 0, Done);
  }
  FSaveGameSystem::Flush();
  for (int32 i = 0; i < Count; ++i) EXPECT_EQ(Calls[i], 1) << "request " << i;
  EXPECT_EQ(Failures, 0);
  ASSERT_NE(Load("Busy"), nullptr);
  EXPECT_EQ(Load("Busy")->Coins, Count - 1);

  // A synchronous save queues behind pending async ones and has the last word.
  int32 AsyncCalls = 0;
  FAsyncSaveGameToSlotDelegate Done;
  // Adds bOk rather than one, so a total of 1 means that the pending save was answered and
  // reported as done, although a later save overtook it.
  Done.BindLambda([&](const std::string&, int32, bool bOk) { AsyncCalls += bOk; });
  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(300), "Busy", 0, Done);
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(301), "Busy", 0));
  EXPECT_EQ(Load("Busy")->Coins, 301);
  FSaveGameSystem::Flush();
  EXPECT_EQ(AsyncCalls, 1);
}

TEST_F(SaveGameTest, SlotCallsSeeQueuedWrites) {
  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(7), "Queued", 0);
  USaveTestGame* L = Load("Queued");  // no flush in between
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Coins, 7);

  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(8), "Queued", 0);
  EXPECT_TRUE(FSaveGameSystem::DeleteGameInSlot("Queued", 0));  // the delete came last
  EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist("Queued", 0));
  // No file at all also rules out a queued write that lands after the delete and brings the slot
  // back.
  EXPECT_EQ(FilesUnder(Root), 0u);
}

TEST_F(SaveGameTest, QueuedWritesFinishWhenTheProcessExits) {
  // A fresh process (not a fork of this one and its writer thread) queues
  // saves and exits at once; the writer drains and joins in static teardown.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again; it keeps the folder its parent chose.
  ::setenv("QB_TEST_EXIT_USER_DIR", (Root / "exit").c_str(), /*overwrite=*/0);
  // In the child the variable is already set, and overwrite 0 leaves it alone, so both processes
  // name the same folder even though the child works out a different Root.
  const fs::path Dir = std::getenv("QB_TEST_EXIT_USER_DIR");
  // There is no flush before the exit. std::exit runs static teardown, where the 20 saves must
  // reach the disk; std::_Exit would skip it.
  EXPECT_EXIT(
      {
        std::error_code Ec;
        fs::remove_all(std::getenv("QUARBELT_USER_DIR"), Ec);  // the child's own temporary folder
        FPaths::SetUserDirOverride(std::getenv("QB_TEST_EXIT_USER_DIR"));
        for (int32 i = 0; i < 20; ++i) FSaveGameSystem::AsyncSaveGameToSlot(NewSave(i), "AtExit", 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The override made in the child ended with that process, so the parent has to point itself at
  // the folder before it loads.
  FPaths::SetUserDirOverride(Dir);
  USaveTestGame* L = Load("AtExit");
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->Coins, 19);
}

TEST_F(SaveGameTest, FailedWriteReportsFalseAndKeepsThePreviousSave) {
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(1), "Kept", 0));
  // A regular file where the user folder should be: no folder can be made
  // there, whoever runs the test.
  const fs::path Blocker = Root / "not-a-folder";
  WriteText(Blocker, "x");
  // Only the override moves. The first save stays under Root, where the load at the end looks for
  // it.
  FPaths::SetUserDirOverride(Blocker);
  {
    qb::log::FCapture Log;
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(NewSave(2), "Kept", 0));
    EXPECT_TRUE(Log.Contains("could not write", ELogVerbosity::Error));
  }
  int32 Calls = 0;
  // Starts true, so that only a callback that reports failure can turn it false.
  bool bResult = true;
  FAsyncSaveGameToSlotDelegate Done;
  Done.BindLambda([&](const std::string&, int32, bool bOk) {
    ++Calls;
    bResult = bOk;
  });
  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(3), "Kept", 0, Done);
  FSaveGameSystem::Flush();
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(bResult);

  FPaths::SetUserDirOverride(Root);
  ASSERT_NE(Load("Kept"), nullptr);
  EXPECT_EQ(Load("Kept")->Coins, 1);
}

TEST_F(SaveGameTest, DiskErrorMidWriteLeavesThePreviousSaveWhole) {
  ASSERT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(1, "short"), "Full", 0));
  const std::string Before = ReadText(SlotFile("Full"));
  {
    // A file size limit fails the write part way through, as a full disk would.
    struct FLimit {
      rlimit Old{};
      void (*OldHandler)(int) = nullptr;
      FLimit() {
        getrlimit(RLIMIT_FSIZE, &Old);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error that the save code can handle.
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Small = Old;
        // Only the soft limit is lowered, since a process without privileges could not raise the
        // hard one again. The name alone is 100000 characters, so the write is cut off at 4096
        // bytes.
        Small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &Small);
      }
      // The limit holds for every file the process writes, so it ends with this block, before the
      // checks below.
      ~FLimit() {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
      }
    } Limit;
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(NewSave(2, std::string(100000, 'x')), "Full", 0));
  }
  EXPECT_EQ(ReadText(SlotFile("Full")), Before);
  // The one file is the old save, still in its place.
  EXPECT_EQ(FilesUnder(Root), 1u);  // no temporary file left behind
  ASSERT_NE(Load("Full"), nullptr);
  EXPECT_EQ(Load("Full")->PlayerProfil.Name, "short");
}

TEST_F(SaveGameTest, UnsafeSlotNamesAreRefusedAndNothingIsWritten) {
  // Covers both slashes, a drive colon, control characters, dots at either end, a leading space
  // and a name of 101 characters. The one with a zero byte is built with its length, 4, because a
  // plain literal would end after the n.
  const std::string Bad[] = {"",         ".",          "..",        "../Escape",         "a/b",
                             "a\\b",     "/abs",       "tab\there", std::string("n\0ul", 4), "C:drive",
                             ".hidden",  "trailing.",  " padded",   std::string(101, 'a')};
  for (const std::string& Name : Bad) {
    SCOPED_TRACE(Name);
    qb::log::FCapture Log;
    EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(NewSave(1), Name, 0));
    EXPECT_EQ(FSaveGameSystem::LoadGameFromSlot(Name, 0), nullptr);
    EXPECT_FALSE(FSaveGameSystem::DoesSaveGameExist(Name, 0));
    EXPECT_FALSE(FSaveGameSystem::DeleteGameInSlot(Name, 0));
    bool bResult = true;
    FAsyncSaveGameToSlotDelegate Done;
    Done.BindLambda([&](const std::string&, int32, bool bOk) { bResult = bOk; });
    FSaveGameSystem::AsyncSaveGameToSlot(NewSave(1), Name, 0, Done);
    FSaveGameSystem::Flush();
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(Log.Contains("refusing save slot", ELogVerbosity::Error));
  }
  EXPECT_FALSE(FSaveGameSystem::SaveGameToSlot(NewSave(1), "Fine", -1));
  EXPECT_EQ(FilesUnder(Root), 0u);
  EXPECT_FALSE(fs::exists(Root / "Escape.sav"));

  // Spaces inside and non-ASCII letters are fine.
  EXPECT_TRUE(FSaveGameSystem::SaveGameToSlot(NewSave(1), "Slot 1 \xC3\xA9t\xC3\xA9", 0));
}

TEST_F(SaveGameTest, CompletionBoundToADestroyedObjectIsSkipped) {
  auto* Alive = NewObject<USaveTestListener>();
  auto* Gone = NewObject<USaveTestListener>();
  FAsyncSaveGameToSlotDelegate ToAlive, ToGone;
  ToAlive.BindUObject(Alive, &USaveTestListener::OnSaved);
  ToGone.BindUObject(Gone, &USaveTestListener::OnSaved);
  // Queued ahead of the other, so the skipped callback must not hold up the one behind it.
  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(1), "Bound", 0, ToGone);
  FSaveGameSystem::AsyncSaveGameToSlot(NewSave(2), "Bound", 0, ToAlive);
  Gone->MarkAsGarbage();  // memory stays until collected, so a wrong call would show
  FSaveGameSystem::Flush();
  EXPECT_EQ(Gone->Calls, 0);
  EXPECT_EQ(Alive->Calls, 1);
  EXPECT_EQ(Load("Bound")->Coins, 2);
  // Left until the counters have been read, as collection may free Gone.
  FUObjectArray::Get().CollectGarbage();
}
}  // namespace
