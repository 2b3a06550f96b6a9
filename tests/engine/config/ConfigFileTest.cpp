/*
 * Checks the ini parser below the config cache, mostly on text given inline. Parsing adds to what
 * the object already holds, so a second call acts as a layer over the first, and each value
 * remembers the file and line it came from. Malformed lines are collected as problems and do not
 * stop the parse. The last test feeds it random text and checks only rules that must hold for
 * whatever comes in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/core/CoreMinimal.h"
#include "engine/config/ConfigFile.h"

namespace {
// Text is parsed into a fresh object, and Expected is the full array then found under Section and
// Key. Those two may be spelled in a different case from the text, to test the lookup as well.
struct FLineCase {
  const char* Label;
  std::string Text;
  const char* Section;
  const char* Key;
  std::vector<std::string> Expected;
};

// Keeps the order in which the problems were reported, so a comparison checks the order as well as
// the lines.
std::vector<int32> ProblemLines(const FConfigFile& F) {
  std::vector<int32> Lines;
  for (const auto& P : F.GetProblems()) Lines.push_back(P.Line);
  return Lines;
}
}  // namespace

TEST(ConfigFile, ReadsLines) {
  const std::vector<FLineCase> Cases = {
      {"plain", "[S]\nKey=Value", "S", "Key", {"Value"}},
      {"whitespace trimmed", "  [ S ]  \n  Key  =  Value  ", "S", "Key", {"Value"}},
      {"section and key ignore case", "[/Script/Q.Settings]\nRoundTime=3", "/script/q.settings", "ROUNDTIME", {"3"}},
      {"last plain key wins", "[S]\nK=1\nk=2", "S", "K", {"2"}},
      {"quotes keep spaces", "[S]\nK=\"  a b  \"", "S", "K", {"  a b  "}},
      {"escaped quote", "[S]\nK=\"say \\\"hi\\\"\"", "S", "K", {"say \"hi\""}},
      {"comments", "; c\n# c\n[S]\n;K=1\n#K=3\nK=2", "S", "K", {"2"}},
      {"append", "[S]\n+K=a\n+K=b", "S", "K", {"a", "b"}},
      {"remove every equal value", "[S]\n+K=a\n+K=b\n+K=a\n-K=a", "S", "K", {"b"}},
      {"plain key replaces an array", "[S]\n+K=a\n+K=b\nK=c", "S", "K", {"c"}},
      {"'=' inside the value", "[S]\nK=a=b", "S", "K", {"a=b"}},
      {"empty value", "[S]\nK=", "S", "K", {""}},
      {"CRLF line ends", "[S]\r\nK=v\r\n", "S", "K", {"v"}},
      {"byte order mark", "\xEF\xBB\xBF[S]\nK=v", "S", "K", {"v"}},
      {"reopened section adds to it", "[S]\nA=1\n[T]\nB=2\n[s]\nK=3", "S", "K", {"3"}},
      {"removing from an absent key", "[S]\n-K=a", "S", "K", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Label);
    FConfigFile F;
    F.Parse(C.Text, "case.ini");
    EXPECT_EQ(F.GetArray(C.Section, C.Key), C.Expected);
    EXPECT_TRUE(F.GetProblems().empty());
    // GetString gives the last element of the array: after +K=a and +K=b it is "b". The case that
    // expects no values has no last element to compare.
    if (!C.Expected.empty()) {
      EXPECT_EQ(F.GetString(C.Section, C.Key), C.Expected.back());
    }
  }
}

TEST(ConfigFile, ReportsMalformedLinesWithFileAndLine) {
  qb::log::FCapture Log;
  FConfigFile F;
  F.Parse(
      "K=0\n"       // 1: before any section
      "[Good]\n"    // 2
      "A=1\n"       // 3
      "[Open\n"     // 4: no ']'
      "B=2\n"       // 5: the bad header left no section
      "[Good]\n"    // 6
      "noequals\n"  // 7
      "=v\n"        // 8: no key
      "+=v\n"       // 9: no key
      "C=\"open\n"  // 10: open quote
      "[]\n"        // 11: empty section name
      "D=4\n",      // 12: the bad header left no section
      "broken.ini");
  EXPECT_EQ(ProblemLines(F), (std::vector<int32>{1, 4, 5, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(F.GetString("Good", "A"), "1");
  EXPECT_FALSE(F.GetString("Good", "C"));
  // Opened twice but listed once, and the broken headers leave no section behind.
  EXPECT_EQ(F.GetSectionNames(), std::vector<std::string>{"Good"});
  EXPECT_TRUE(Log.Contains("broken.ini:7"));
  EXPECT_TRUE(Log.Contains("broken.ini:10"));
  for (const auto& P : F.GetProblems()) EXPECT_EQ(P.File, "broken.ini");
}

TEST(ConfigFile, LaterLayerWinsPerKey) {
  FConfigFile F;
  F.Parse("[S]\nA=1\nB=2\n+L=x\n+L=y\n", "DefaultGame.ini");
  // Edits what the first layer left: L goes from x, y to y and then to y, z. The plain b replaces
  // B, while A is not mentioned and stays.
  F.Parse("[s]\nb=3\n-L=x\n+L=z\n", "Game.ini");
  EXPECT_EQ(F.GetString("S", "A"), "1");
  EXPECT_EQ(F.GetString("S", "B"), "3");
  EXPECT_EQ(F.GetArray("S", "L"), (std::vector<std::string>{"y", "z"}));
  const FConfigKey* B = F.FindKey("S", "B");
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Values.back().File, "Game.ini");
  // Counted within Game.ini, not on from the end of the first layer.
  EXPECT_EQ(B->Values.back().Line, 2);
  EXPECT_EQ(F.GetLayers(), (std::vector<std::string>{"DefaultGame.ini", "Game.ini"}));
}

TEST(ConfigFile, MissingFileIsNotALayer) {
  FConfigFile F;
  // A file that does not exist gives false and is not listed, so the layers name only files that
  // were read.
  EXPECT_FALSE(F.LoadLayer(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content/Config/DefaultNothing.ini"));
  EXPECT_TRUE(F.GetLayers().empty());
  EXPECT_TRUE(F.LoadLayer(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content/Config/DefaultGame.ini"));
  EXPECT_EQ(F.GetString("Lookups", "Lives"), "3");
}

TEST(ConfigFile, GarbageInputIsSafe) {
  // A fixed seed, so a round that fails will fail again in the next run.
  std::mt19937 Rng(1234);
  // Mostly characters that mean something in an ini file, so that random text often comes close to
  // a header or a key. The null is added as a char because it would end a string literal early.
  const std::string Alphabet = std::string("[]=+-;#\"\\\r\n\t abcK/.") + '\0' + "\xEF\xBB\xBF\xFF";
  for (int Round = 0; Round < 300; ++Round) {
    // From 0 to 199 characters, so empty text can occur as well.
    std::string Text(Rng() % 200, ' ');
    for (char& C : Text) C = Alphabet[Rng() % Alphabet.size()];
    FConfigFile F;
    F.Parse(Text, "fuzz.ini");
    const int32 Lines = int32(std::count(Text.begin(), Text.end(), '\n')) + 1;
    for (const auto& P : F.GetProblems()) {
      EXPECT_GE(P.Line, 1);
      EXPECT_LE(P.Line, Lines);
    }
    for (const auto& Name : F.GetSectionNames()) {
      // Must stop the test on failure, because the loop below follows this pointer.
      ASSERT_NE(F.FindSection(Name), nullptr);
      EXPECT_FALSE(Name.empty());
      for (const auto& K : F.FindSection(Name)->Keys) EXPECT_FALSE(K.Name.empty());
    }
  }
}
