// `quarbelt` as a real process over missing or damaged content and saves: it
// says what is wrong and exits, or goes on with what it has; it never dies of
// a signal nor hangs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/ChildProcess.h"
#include "support/DamagedFiles.h"

namespace {
using qbtest::FChildProcess;
namespace fs = std::filesystem;

// Starts from an empty folder each time, so leftovers of an earlier run cannot decide a case.
// QUARBELT_USER_DIR must be set in the environment, and as Name becomes part of a folder name, two
// cases that share one would wipe each other's files.
fs::path Scratch(const std::string& Name) {
  fs::path Dir = fs::path(std::getenv("QUARBELT_USER_DIR")) / ("startup-" + Name);
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  return Dir;
}

// The shipped content, copied so that a case can break it.
fs::path ContentCopy(const std::string& Name) {
  const fs::path Dir = Scratch(Name) / "content";
  // The content folder is looked for two levels above the fixtures: a fixtures path of /r/a/b
  // leads to /r/content.
  fs::copy(fs::path(QB_TEST_FIXTURES_DIR).parent_path().parent_path() / "content", Dir, fs::copy_options::recursive);
  return Dir;
}

TEST(DamagedStartup, QuarbeltSaysWhatIsWrongAndNeverDiesOfASignal) {
  struct FCase {
    const char* Label;
    std::vector<std::string> Args;
    // Called only when its case runs, so a copy of the content is not made while the table is
    // being built.
    std::function<fs::path(const fs::path& Scratch)> Content;  // the content folder to use
    int ExitCode;
    const char* Expect;  // in stderr when the code is not 0, else in stdout
  } Cases[] = {
      {"no content folder", {"start"}, [](const fs::path& S) { return S / "nowhere"; }, 2,
       "quarbelt: cannot find the game's content: the content folder '"},
      {"content folder without config", {"host", "--map", "DevArena_Lvl", "--frames", "1"},
       [](const fs::path& S) { return S; }, 2, "holds no Config folder, so it is not the game's content"},
      {"joining without content", {"join", "127.0.0.1:1", "--frames", "1"},
       [](const fs::path& S) { return S / "nowhere"; }, 2, "cannot find the game's content"},
      {"a map nested deep", {"host", "--map", "DevArena_Lvl", "--port", "0", "--frames", "1"},
       [](const fs::path&) {
         const fs::path C = ContentCopy("deep-map");
         qbtest::WriteFile(C / "Maps/DevArena_Lvl.json",
                           R"({"actors": [{"class": "/Script/Engine.PlayerStart", "transform": {"Location": )" +
                               qbtest::Nested(200000) + "}}]}");
         return C;
       },
       2, "quarbelt host: the map cannot be read: map 'DevArena_Lvl' ("},
      {"a table row nested deep", {"start"},
       [](const fs::path&) {
         const fs::path C = ContentCopy("deep-row");
         // Unlike the map, a table that cannot be read does not stop the start: code 0 is
         // expected, with no head skins left and the 3 body skins still there.
         qbtest::WriteFile(C / "Data/Skins/DT_HeadSkins.json",
                           R"({"class": "/Script/Engine.DataTable", "rowStruct": "SkinDataRow", "rows": [{"Name": "Raptor",
                               "SkinAsset": )" + qbtest::Nested(100000) + "}]}");
         return C;
       },
       0, "skins: 0 head, 3 body"},
  };
  // One deadline for the whole table: the cases share the 60 seconds, so a slow one leaves less
  // for those after it.
  const auto Deadline = FChildProcess::FClock::now() + std::chrono::seconds(60);
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    const fs::path Dir = Scratch(C.Label);
    std::vector<std::string> Args{QB_QUARBELT_EXE};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    FChildProcess P;
    ASSERT_TRUE(P.Start(Args, {"QUARBELT_USER_DIR=" + (Dir / "user").string(),
                               "QUARBELT_CONTENT_DIR=" + C.Content(Dir).string()}));
    FChildProcess::WaitAll({&P}, Deadline);
    const std::string Dump = "--- stdout\n" + P.GetOut() + "--- stderr\n" + P.GetErr();
    // Asserted before the exit code, which tells nothing useful about a killed process. A failure
    // here also ends the test and skips the remaining cases.
    ASSERT_FALSE(P.WasKilled()) << Dump;
    EXPECT_EQ(P.GetExitCode(), C.ExitCode) << Dump;
    EXPECT_NE((C.ExitCode ? P.GetErr() : P.GetOut()).find(C.Expect), std::string::npos) << Dump;
  }
}

TEST(DamagedStartup, ADamagedSaveSlotIsReportedAndWhatItHoldsIsShownEscaped) {
  struct FCase {
    const char* Label;
    std::function<void(const fs::path& Slot)> Damage;
    const char* Err;  // in stderr
    const char* Out;  // in stdout
  } Cases[] = {
      {"a pipe", [](const fs::path& Slot) { qbtest::MakeDamaged(Slot, qbtest::EDamage::Fifo); },
       "a named pipe, not a file; it is left as it is",
       "(not saved: the save file cannot be read and is left as it is)"},
      {"control characters in the name",
       [](const fs::path& Slot) {
         qbtest::WriteFile(Slot, R"({"format": "quarbelt-save", "version": 1, "class": "/Script/Quarbelt.CustomSaveGame",
           "properties": {"PlayerProfil": {"Pseudo": "\u001b[2JRex\u0007", "SkinProfile": {"BodySkinId": "body_trex",
           "HeadSkinId": "head_trex"}}}})");
       },
       "", "profile: \"\\x1b[2JRex\\x07\" wearing body 'body_trex', head 'head_trex'\n"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    const fs::path Dir = Scratch(C.Label);
    const fs::path Slot = Dir / "user/SaveGames/QuarbeltSave.sav";
    fs::create_directories(Slot.parent_path());
    C.Damage(Slot);
    // symlink_status looks at the entry itself without opening it; opening a pipe for reading
    // while it has no writer would block the test.
    const auto Type = fs::symlink_status(Slot).type();
    FChildProcess P;
    ASSERT_TRUE(P.Start({QB_QUARBELT_EXE, "start"}, {"QUARBELT_USER_DIR=" + (Dir / "user").string()}));
    FChildProcess::WaitAll({&P}, FChildProcess::FClock::now() + std::chrono::seconds(30));
    ASSERT_FALSE(P.WasKilled()) << P.GetErr();
    EXPECT_EQ(P.GetExitCode(), 0) << P.GetErr();
    EXPECT_NE(P.GetErr().find(C.Err), std::string::npos) << P.GetErr();
    EXPECT_NE(P.GetOut().find(C.Out), std::string::npos) << P.GetOut();
    // The type must be the same as before the run: a pipe replaced by a fresh save file would fail
    // here.
    EXPECT_EQ(fs::symlink_status(Slot).type(), Type);
  }
}
}  // namespace
