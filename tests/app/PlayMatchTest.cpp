// `quarbelt play`: a whole match of scripted players, run as the real executable.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/ChildProcess.h"

namespace {
using qbtest::FChildProcess;

struct FRun {
  int Code = -1;
  std::string Out, Err;
};

FRun Play(const std::vector<std::string>& Args) {
  FChildProcess P;
  std::vector<std::string> All = {QB_QUARBELT_EXE, "play"};
  All.insert(All.end(), Args.begin(), Args.end());
  // The match keeps its own user folder; this one only proves it leaves ours alone.
  EXPECT_TRUE(P.Start(All));
  FChildProcess::WaitAll({&P}, FChildProcess::FClock::now() + std::chrono::seconds(120));
  EXPECT_FALSE(P.WasKilled());
  return {P.GetExitCode(), P.GetOut(), P.GetErr()};
}

// Energy each player earned by the claim lines, and what the ranking says they hold.
void ExpectClaimsAddUpToTheRanking(const std::string& Out) {
  std::map<std::string, int> Claimed, Ranked;
  const std::regex Claim(R"(s  (\w+) claims ".*" for .*: \+(\d+) energy)"), Rank(R"(^  \d+\. (\w+): (\d+) energy)");
  std::istringstream In(Out);
  for (std::string L; std::getline(In, L);) {
    std::smatch M;
    if (std::regex_search(L, M, Claim)) Claimed[M[1]] += std::stoi(M[2]);
    if (std::regex_search(L, M, Rank)) Ranked[M[1]] = std::stoi(M[2]);
  }
  for (auto& [Who, E] : Ranked) EXPECT_EQ(Claimed[Who], E) << Who << "\n" << Out;
}

struct FMatchCase {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<std::string> Players;
};

class PlayMatch : public ::testing::TestWithParam<FMatchCase> {};

TEST_P(PlayMatch, ReachesTheEndAndRanksEveryPlayer) {
  const FMatchCase& C = GetParam();
  const FRun R = Play(C.Args);
  ASSERT_EQ(R.Code, 0) << R.Out << R.Err;
  for (const char* Line : {"lobby: the host chooses the island campaign and starts it", "travel: everyone to MainIsland_Lvl",
                           "day 1 of 5 starts", "day 5 ends: the campaign is over", ": results", "the end: the rockets take off",
                           "final ranking (by energy):"})
    EXPECT_NE(R.Out.find(Line), std::string::npos) << Line << "\n" << R.Out;
  // Every minigame played ranks the whole party.
  EXPECT_NE(R.Out.find(": " + std::string(C.Players.size() == 1 ? "1st " : "2nd ")), std::string::npos) << R.Out;
  for (const std::string& P : C.Players)
    EXPECT_TRUE(std::regex_search(R.Out, std::regex("\n  \\d+\\. " + P + ": \\d+ energy"))) << P << "\n" << R.Out;
  EXPECT_TRUE(std::regex_search(R.Out, std::regex("\n(winner: |a tie: ).* energy\n$"))) << R.Out;
  ExpectClaimsAddUpToTheRanking(R.Out);
  // The players harvest and store on every island day.
  int Days = 0;
  const std::regex Day(R"(day (\d): (\d+) harvests, (\d+) deposits)");
  for (std::sregex_iterator It(R.Out.begin(), R.Out.end(), Day), End; It != End; ++It, ++Days) {
    EXPECT_GT(std::stoi((*It)[2]), 0) << (*It)[0] << "\n" << R.Out;
    EXPECT_GT(std::stoi((*It)[3]), 0) << (*It)[0] << "\n" << R.Out;
  }
  EXPECT_EQ(Days, 5) << R.Out;
  // The end sequence crowns the ranking's first.
  std::smatch Crowned, First;
  ASSERT_TRUE(std::regex_search(R.Out, Crowned, std::regex(R"(the end: the credits, the winner (\w+))"))) << R.Out;
  ASSERT_TRUE(std::regex_search(R.Out, First, std::regex(R"(\n  1\. (\w+):)"))) << R.Out;
  EXPECT_EQ(Crowned[1], First[1]) << R.Out;
  // The chasers run at the dodo: more than one of them catches it.
  if (C.Players.size() > 1) {
    int Catchers = 0;
    const std::regex Caught(R"(Dodo Catch: \w+ \w+ \(score [1-9])");
    for (std::sregex_iterator It(R.Out.begin(), R.Out.end(), Caught), End; It != End; ++It) ++Catchers;
    EXPECT_GT(Catchers, 1) << R.Out;
    // The runners start 300 along the track; more than one runs well past it.
    int Runners = 0;
    const std::regex Ran(R"(Forest Run: \w+ \w+ \(score (\d+)\))");
    for (std::sregex_iterator It(R.Out.begin(), R.Out.end(), Ran), End; It != End; ++It) Runners += std::stoi((*It)[1]) > 600;
    EXPECT_GT(Runners, 1) << R.Out;
  }
}

INSTANTIATE_TEST_SUITE_P(Parties, PlayMatch,
                         ::testing::Values(FMatchCase{"TwoPlayers", {"--players", "2", "--seed", "11"}, {"Rex", "Pip"}},
                                           FMatchCase{"ThreeOverABadLink",
                                                      {"--players", "3", "--seed", "5", "--link", "bad"},
                                                      {"Rex", "Pip", "Zed"}}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST(PlayMatchSeed, TheSameSeedPrintsTheSameTimelineAndAnotherSeedAnother) {
  // Two days are enough to tell the seeds apart, and quick under the sanitizers.
  const FRun A = Play({"--players", "2", "--seed", "11", "--days", "2"});
  const FRun B = Play({"--players", "2", "--seed", "11", "--days", "2"});
  const FRun C = Play({"--players", "2", "--seed", "12", "--days", "2"});
  ASSERT_EQ(A.Code, 0);
  EXPECT_EQ(A.Out, B.Out);
  ASSERT_EQ(C.Code, 0);
  EXPECT_NE(A.Out, C.Out);
}

// The campaign's course: its days, the minigame each day ends into, the travels.
std::string CourseOf(const std::string& Out) {
  std::string Course;
  const std::regex Line(R"((day \d+ of \d+ starts|day \d+ ends.*|travel: .*)\n)");
  for (std::sregex_iterator It(Out.begin(), Out.end(), Line), End; It != End; ++It) Course += (*It)[1].str() + "\n";
  return Course;
}

// The course with the minigames left unnamed: which one comes is a draw, and
// the harvests before it draw too (where their drops land), as many as the
// players manage in the time.
std::string ShapeOf(const std::string& Course) {
  return std::regex_replace(std::regex_replace(Course, std::regex("the minigame [^\n]+"), "a minigame"),
                            std::regex("travel: everyone to (?!MainIsland_Lvl\n)[^\n]+"), "travel: to a minigame");
}

// 100 ms each way, 5% lost, repeats and reordering on both streams. Players
// who harvest and race in real time do better or worse when their input
// arrives later, so the energies differ from the good link's, and so may the
// minigames drawn after those harvests; the campaign's course, who takes part
// and the run itself (for its seed) do not.
class PlayMatchBadLink : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(PlayMatchBadLink, RunsTheGoodLinksCourseToARankingOfEveryPlayer) {
  // Two days: a day, its minigame and the way back make the course.
  const auto& [Players, Seed] = GetParam();
  {
    const FRun Good = Play({"--players", Players, "--seed", Seed, "--days", "2"});
    const FRun Bad = Play({"--players", Players, "--seed", Seed, "--link", "bad", "--days", "2"});
    const FRun Again = Play({"--players", Players, "--seed", Seed, "--link", "bad", "--days", "2"});
    ASSERT_EQ(Good.Code, 0) << Good.Out << Good.Err;
    ASSERT_EQ(Bad.Code, 0) << Bad.Out << Bad.Err;
    EXPECT_EQ(Bad.Err, "");
    EXPECT_NE(Bad.Out.find("a bad link (100 ms, 5% lost, duplicates, reordering)"), std::string::npos) << Bad.Out;
    EXPECT_NE(CourseOf(Good.Out), "");
    EXPECT_EQ(ShapeOf(CourseOf(Good.Out)), ShapeOf(CourseOf(Bad.Out))) << Players << " players, seed " << Seed;
    auto RankedIn = [](const std::string& Out) {
      const std::regex Ranked(R"(\n  \d+\. (\w+): \d+ energy)");
      std::set<std::string> Names;
      for (std::sregex_iterator It(Out.begin(), Out.end(), Ranked), End; It != End; ++It) Names.insert((*It)[1]);
      return Names;
    };
    const std::set<std::string> GoodRanked = RankedIn(Good.Out), BadRanked = RankedIn(Bad.Out);
    EXPECT_EQ(GoodRanked.size(), size_t(std::stoi(Players)));
    EXPECT_EQ(GoodRanked, BadRanked);
    EXPECT_EQ(Bad.Out, Again.Out);
  }
}

INSTANTIATE_TEST_SUITE_P(Parties, PlayMatchBadLink,
                         ::testing::Values(std::make_pair(std::string("2"), std::string("11")),
                                           std::make_pair(std::string("3"), std::string("5"))),
                         [](const auto& I) { return I.param.first + "PlayersSeed" + I.param.second; });

TEST(PlayMatchArgs, BadArgumentsExitTwoWithAMessage) {
  struct FCase {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::vector<FCase> Cases = {
      {{"--players", "0"}, "quarbelt play: --players: expected a number of players from 1 to 4, got '0'"},
      {{"--players", "9"}, "quarbelt play: --players: expected a number of players from 1 to 4, got '9'"},
      {{"--players", "two"}, "got 'two'"},
      {{"--seed", "abc"}, "quarbelt play: --seed: expected a whole number from 0 to 4294967295, got 'abc'"},
      {{"--seed", "-3"}, "got '-3'"},
      {{"--seed", "4294967296"}, "got '4294967296'"},
      {{"--link", "meh"}, "quarbelt play: --link: expected good or bad, got 'meh'"},
  };
  for (const FCase& C : Cases) {
    const FRun R = Play(C.Args);
    EXPECT_EQ(R.Code, 2) << C.Args[1];
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out, "") << C.Args[1];
  }
}
}  // namespace
