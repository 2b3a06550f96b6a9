// `quarbelt play` as separate processes over UDP on loopback: the host and
// each scripted player in a process of its own, all ending with one winner.
#include <gtest/gtest.h>

#include <regex>

#include "support/ChildProcess.h"

namespace {
using qbtest::FChildProcess;
using FClock = FChildProcess::FClock;

// GoogleTest evaluates what is streamed after a check only when that check fails, so the output
// shown is what the process had written by then.
std::string Dump(const char* Who, const FChildProcess& P) {
  return std::string("--- ") + Who + " stdout\n" + P.GetOut() + "--- stderr\n" + P.GetErr();
}

// Group 1 is the verdict without the newlines around it. A dot does not cross a line break, so the
// match is one whole line, and it needs an earlier line before it. Text without such a line gives
// an empty string.
std::string WinnerLine(const std::string& Out) {
  std::smatch M;
  return std::regex_search(Out, M, std::regex("\n((winner: |a tie: ).* energy)\n$")) ? M[1].str() : std::string();
}

TEST(PlayOverUdp, EveryProcessEndsWithTheSameWinner) {
  // Every process gets the same party, days and seed; only the role appended by Args differs. Pace
  // is game seconds per wall second, so at 3 the 90 second deadline leaves room for at most 270
  // game seconds.
  const std::vector<std::string> Match = {"--players", "3", "--days", "2", "--seed", "5", "--pace", "3"};
  auto Args = [&](std::vector<std::string> Role) {
    std::vector<std::string> All = {QB_QUARBELT_EXE, "play"};
    All.insert(All.end(), Match.begin(), Match.end());
    All.insert(All.end(), Role.begin(), Role.end());
    return All;
  };
  // One fixed point in time for the whole test: what the wait for the port uses up is no longer
  // there for the match.
  const auto Deadline = FClock::now() + std::chrono::seconds(90);
  FChildProcess Host, Pip, Zed;
  // Port 0 asks for a free one, so the players can start only after the number has been read from
  // the host's output.
  ASSERT_TRUE(Host.Start(Args({"--listen", "0"})));
  ASSERT_TRUE(Host.WaitForOutput("UDP port ", Deadline)) << Dump("host", Host);
  // The line goes out whole, with the port.
  std::smatch M;
  // M keeps iterators into this string, so it has to be a named copy that lives until M[1] is
  // read.
  const std::string Out = Host.GetOut();
  ASSERT_TRUE(std::regex_search(Out, M, std::regex(R"(the host listens on UDP port (\d+)\n)"))) << Dump("host", Host);
  const std::string Address = "127.0.0.1:" + M[1].str();
  // Seat 0 is the host's, which leaves 1 and 2 in a party of three.
  ASSERT_TRUE(Pip.Start(Args({"--join", Address, "--seat", "1"})));
  ASSERT_TRUE(Zed.Start(Args({"--join", Address, "--seat", "2"})));
  FChildProcess::WaitAll({&Host, &Pip, &Zed}, Deadline);

  const char* Names[] = {"host", "Pip", "Zed"};
  // Same order as Names, with the host first because the loop takes its verdict as the reference.
  FChildProcess* All[] = {&Host, &Pip, &Zed};
  std::string Winner;
  for (int I = 0; I < 3; ++I) {
    const FChildProcess& P = *All[I];
    ASSERT_FALSE(P.WasKilled()) << Dump(Names[I], P);
    EXPECT_EQ(P.GetExitCode(), 0) << Dump(Names[I], P);
    EXPECT_EQ(P.GetErr(), "") << Names[I];
    EXPECT_NE(P.GetOut().find("day 2 ends: the campaign is over"), std::string::npos) << Dump(Names[I], P);
    EXPECT_NE(P.GetOut().find("on MainIsland_Lvl: 3 players"), std::string::npos) << Dump(Names[I], P);
    const std::string W = WinnerLine(P.GetOut());
    // Without this check, three missing verdicts would compare equal as empty strings.
    EXPECT_NE(W, "") << Dump(Names[I], P);
    if (I == 0) Winner = W;
    EXPECT_EQ(W, Winner) << Dump(Names[I], P);
  }
}

TEST(PlayOverUdp, BadArgumentsExitTwoWithAMessage) {
  struct FCase {
    // At least two entries, since the failure text below reads Args[1].
    std::vector<std::string> Args;
    // Looked for as a substring of stderr, so a case may give just the tail, such as "got '0'".
    std::string Message;
  };
  const std::vector<FCase> Cases = {
      {{"--listen", "0", "--join", "127.0.0.1:7777", "--seat", "1"},
       "quarbelt play: --listen and --join: a process is either the host or one player"},
      {{"--listen", "70000"}, "quarbelt play: --listen: expected a UDP port from 0 to 65535 (0: a free one), got '70000'"},
      {{"--join", "127.0.0.1:7777"}, "quarbelt play: --join: say which player this process is with --seat"},
      {{"--join", "127.0.0.1:7777", "--seat", "4"},
       "quarbelt play: --seat: expected a seat from 1 to 3 (0 is the host's), got '4'"},
      {{"--join", "127.0.0.1:7777", "--seat", "0"}, "got '0'"},
      {{"--join", "127.0.0.1:7777", "--seat", "1", "--players", "1"}, "quarbelt play: --seat: a party of one has no seat"},
      {{"--join", "not an address", "--seat", "1"}, "quarbelt play: --join: the address 'not an address' has spaces"},
      {{"--seat", "1"}, "quarbelt play: --seat: only with --join"},
      {{"--pace", "2"}, "quarbelt play: --pace: only over UDP, with --listen or --join"},
      {{"--listen", "0", "--pace", "0"}, "quarbelt play: --pace: expected game seconds per wall second from 0.1 to 10, got '0'"},
      {{"--listen", "0", "--link", "bad"}, "quarbelt play: --link: over UDP the link is the real one"},
      {{"--days", "0"}, "quarbelt play: --days: expected a number of island days from 1 to 20, got '0'"},
      {{"--days", "x"}, "got 'x'"},
  };
  for (const FCase& C : Cases) {
    FChildProcess P;
    std::vector<std::string> All = {QB_QUARBELT_EXE, "play"};
    All.insert(All.end(), C.Args.begin(), C.Args.end());
    ASSERT_TRUE(P.Start(All));
    // Each case has its own 30 seconds, so a slow one takes nothing from the next.
    FChildProcess::WaitAll({&P}, FClock::now() + std::chrono::seconds(30));
    EXPECT_EQ(P.GetExitCode(), 2) << C.Args[0] << " " << C.Args[1] << "\n" << P.GetOut() << P.GetErr();
    EXPECT_NE(P.GetErr().find(C.Message), std::string::npos) << P.GetErr();
    EXPECT_EQ(P.GetOut(), "") << C.Args[0];
  }
}
}  // namespace
