/*
 * Checks three guards on outside data: short, escaped excerpts for messages, JSON parsing with
 * size and depth limits, and reading of files. ParseJson puts an excerpt of the text into its
 * error, so the excerpt rules tested first also shape the messages tested later. ParseJson and
 * ReadFile give their result through Out and the reason for a refusal through Why.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/CoreMinimal.h"
#include "engine/core/InputLimits.h"
#include "support/DamagedFiles.h"

namespace fs = std::filesystem;
using nlohmann::json;

TEST(Excerpt, TextIsCutShortAndEscaped) {
  struct FCase {
    std::string In;
    std::string Out;
  } Cases[] = {
      {"plain", "plain"},
      {"tab\there\nnext\r", "tab\\there\\nnext\\r"},
      {std::string("nul\0bell\x07" "esc\x1b[2J", 16), "nul\\x00bell\\x07esc\\x1b[2J"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},                 // UTF-8 stays
      {"stray\xFF\xC3", "stray\\xff\\xc3"},                                      // bytes that are not
      {"over\xC0\xAF" "long", "over\\xc0\\xaflong"},                             // overlong '/'
      {"c1\xC2\x9B" "31m", "c1\\u009b31m"},                                      // C1 control
      {"flip\xE2\x80\xAE" "txt", "flip\\u202etxt"},                              // right-to-left override
      {std::string(100, 'a'), std::string(64, 'a') + "..."},
  };
  for (const FCase& C : Cases) EXPECT_EQ(qb::Excerpt(C.In), C.Out) << C.Out;
  // The limit counts escaped output: five escapes of four characters make 20.
  EXPECT_EQ(qb::Excerpt(std::string(10'000'000, '\x01'), 20), "\\x01\\x01\\x01\\x01\\x01...");
}

TEST(Excerpt, ValuesShowTheirJsonFormWithoutWalkingDeeperThanShown) {
  EXPECT_EQ(qb::Excerpt(json::parse(R"({"a":[1,2.5,true,null],"b":"x\"y"})")), R"({"a":[1,2.5,true,null],"b":"x\"y"})");
  EXPECT_EQ(qb::Excerpt(json("line\nbreak\x01")), "\"line\\nbreak\\x01\"");
  // The opening quote counts too, which leaves nine of the ten for text.
  EXPECT_EQ(qb::Excerpt(json(std::string(1000, 'z')), 10), "\"" + std::string(9, 'z') + "...");
  // Built by hand, far deeper than any parser here would let through.
  json Deep = json::array();
  // Moving puts the old array inside a new one without copying the whole depth on each turn.
  for (int i = 0; i < 200000; ++i) Deep = json::array({std::move(Deep)});
  EXPECT_EQ(qb::Excerpt(Deep, 16), std::string(16, '[') + "...");
}

TEST(InputLimits, ParseRefusesWhatPassesALimitAndSaysWhere) {
  // 1000 bytes and 4 levels, counting arrays and objects alike. In the row with "bad", the outer
  // object is level one, so the fourth bracket, at column 13, is the one too many.
  const FInputLimits Small{1000, 4};
  struct FCase {
    const char* Label;
    std::string Text;
    bool bComments;
    const char* Why;  // empty: parses
  } Cases[] = {
      {"at the depth limit", "[[[[1]]]]", false, ""},
      {"one past it", "[[[[[1]]]]]", false, "nests deeper than 4 levels at line 1, column 5: [[[[[1]]]]]"},
      {"objects count too", R"({"a":{"b":{"c":{"d":{}}}}})", false, "nests deeper than 4 levels"},
      {"named in the excerpt", "{\n  \"ok\": 1,\n  \"bad\": [[[[[0]]]]]}", false,
       "at line 3, column 13: \"bad\": [[[[[0]]]]]}"},
      {"brackets in strings do not count", R"(["[[[[[[[[", "{{{{{{{{"])", false, ""},
      {"nor in comments", "// [[[[[[[[\n/* {{{{{{ */ [1]", true, ""},
      {"binary garbage", "{\"a\": \x01\xFF\x1b[2J}", false, "not valid JSON at line 1, column 7: {\"a\": \\x01\\xff\\x1b[2J}"},
      {"empty", "", false, "not valid JSON at line 1, column 1"},
      {"too large", std::string(1001, ' '), false, "too large: 1001 bytes, more than the 1000 allowed"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    json Out;
    std::string Why;
    const bool bOk = Small.ParseJson(C.Text, Out, Why, C.bComments);
    EXPECT_EQ(bOk, std::string(C.Why).empty()) << Why;
    // An empty Why is found in any string, so for rows that should parse the check on bOk does the
    // work.
    EXPECT_NE(Why.find(C.Why), std::string::npos) << Why;
  }
  // The real limits hold against the depths that used to take the game down.
  for (const FInputLimits* L : {&FInputLimits::Content, &FInputLimits::Config, &FInputLimits::Save}) {
    json Out;
    std::string Why;
    EXPECT_FALSE(L->ParseJson(qbtest::Nested(200000), Out, Why));
    EXPECT_LT(Why.size(), 200u);
    // Exactly MaxDepth levels still pass; the limit is inclusive.
    EXPECT_TRUE(L->ParseJson(qbtest::Nested(size_t(L->MaxDepth)), Out, Why));
  }
}

TEST(InputLimits, ReadFileTakesOnlyRegularFilesWithinTheLimit) {
  // QUARBELT_USER_DIR must be set, as its value goes straight into the path.
  const fs::path Dir = fs::path(std::getenv("QUARBELT_USER_DIR")) / "read-file";
  fs::remove_all(Dir);
  const FInputLimits Small{100, 8};
  // Make creates the thing to read at the path, or nothing for the missing row. A pipe can block
  // on opening and /dev/zero has no end, so the kind of file has to be settled before reading.
  struct FCase {
    const char* Label;
    std::function<void(const fs::path&)> Make;
    EInputRead Expect;
    const char* Why;
  } Cases[] = {
      {"regular", [](const fs::path& P) { qbtest::WriteFile(P, "hello"); }, EInputRead::Ok, ""},
      {"missing", [](const fs::path&) {}, EInputRead::Missing, "no such file"},
      {"fifo", [](const fs::path& P) { qbtest::MakeDamaged(P, qbtest::EDamage::Fifo); }, EInputRead::NotRegular,
       "a named pipe, not a file"},
      {"folder", [](const fs::path& P) { qbtest::MakeDamaged(P, qbtest::EDamage::Folder); }, EInputRead::NotRegular,
       "a folder, not a file"},
      {"device", [](const fs::path& P) { fs::create_symlink("/dev/zero", P); }, EInputRead::NotRegular,
       "a device, not a file"},
      {"unreadable", [](const fs::path& P) { qbtest::MakeDamaged(P, qbtest::EDamage::Unreadable); },
       EInputRead::Failed, "cannot be read"},
      {"huge", [](const fs::path& P) { qbtest::MakeDamaged(P, qbtest::EDamage::Huge); }, EInputRead::TooLarge,
       "too large: 68157440 bytes, more than the 100 allowed"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    const fs::path P = Dir / C.Label;
    fs::create_directories(Dir);
    C.Make(P);
    // Filled beforehand to show that a refused read empties Out.
    std::string Out = "stale", Why;
    EXPECT_EQ(Small.ReadFile(P, Out, Why), C.Expect);
    EXPECT_NE(Why.find(C.Why), std::string::npos) << Why;
    EXPECT_EQ(Out, C.Expect == EInputRead::Ok ? "hello" : "");
  }
  fs::remove_all(Dir);
}
