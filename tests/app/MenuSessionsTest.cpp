// `quarbelt menu` as real processes on loopback: one hosts a lobby from the
// main menu, another finds it in the session list and joins it, a third
// watches the list and sees the host drop out once it has gone; the host
// starts a minigame from the lobby's menus and both arrive in it; a skin
// chosen in one run of the game is what the next run wears.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/online/SessionBeacon.h"
#include "support/ChildProcess.h"

namespace {
using qbtest::FChildProcess;
using FClock = FChildProcess::FClock;
namespace fs = std::filesystem;

// A fresh user folder whose config keeps the beacon on this machine, on Port.
std::string UserDirFor(const std::string& Who, uint16_t Port) {
  const char* Base = std::getenv("QUARBELT_USER_DIR");
  fs::path Dir = fs::path(Base ? Base : fs::temp_directory_path().string()) / ("menu-sessions-" + Who);
  fs::remove_all(Dir);
  fs::create_directories(Dir / "Config");
  std::ofstream(Dir / "Config" / "Game.ini") << "[/Script/OnlineSubsystem.LanSessionSettings]\n"
                                             << "BeaconPort=" << Port << "\nBeaconAddress=127.255.255.255\n"
                                             << "AdvertIntervalSeconds=0.1\nSearchSeconds=0.6\n";
  return Dir.string();
}

// Keys is a script, or "@" and the path of a file holding one.
bool StartMenu(FChildProcess& P, const std::string& Who, const std::string& UserDir, const std::string& Keys) {
  const bool bFile = !Keys.empty() && Keys[0] == '@';
  return P.Start({QB_QUARBELT_EXE, "menu", "--port", "0", "--name", Who, bFile ? "--keys-file" : "--keys",
                  bFile ? Keys.substr(1) : Keys, "--seconds", "40"},
                 {"QUARBELT_USER_DIR=" + UserDir});
}
bool StartMenu(FChildProcess& P, const std::string& Who, uint16_t BeaconPort, const std::string& Keys) {
  return StartMenu(P, Who, UserDirFor(Who, BeaconPort), Keys);
}

// A beacon port nobody else uses now.
uint16_t FreeBeaconPort() {
  FBeaconSocket Probe;
  std::string Why;
  EXPECT_TRUE(Probe.Open(0, false, Why)) << Why;
  return Probe.GetLocalPort();
}

// The last line of Out that starts with Prefix, without it.
std::string LastLine(const std::string& Out, const std::string& Prefix) {
  std::string Found;
  std::istringstream In(Out);
  for (std::string L; std::getline(In, L);)
    if (L.rfind(Prefix, 0) == 0) Found = L.substr(Prefix.size());
  return Found;
}

std::string Dump(const char* Who, const FChildProcess& P) {
  return std::string("--- ") + Who + " stdout\n" + P.GetOut() + "--- stderr\n" + P.GetErr();
}
}  // namespace

TEST(MenuSessions, ALobbyHostedFromTheMenuIsFoundJoinedAndDropsOutWhenItsHostLeaves) {
  const auto Deadline = FClock::now() + std::chrono::seconds(60);
  const uint16_t BeaconPort = FreeBeaconPort();

  FChildProcess Host, Joiner, Watcher;
  // Play, then create: the lobby opens as a listen server and is advertised.
  ASSERT_TRUE(StartMenu(Host, "Hosty", BeaconPort, "Enter Enter"));
  ASSERT_TRUE(Host.WaitForOutput("hosting Lobby_Lvl on", Deadline)) << Dump("host", Host);
  std::smatch M;
  const std::string HostOut = Host.GetOut();
  ASSERT_TRUE(std::regex_search(HostOut, M, std::regex(R"(hosting Lobby_Lvl on 0\.0\.0\.0:(\d+))"))) << HostOut;
  const std::string GamePort = M[1];

  // Play, refresh, and once the list shows a session, down to it and join.
  ASSERT_TRUE(StartMenu(Joiner, "Rex", BeaconPort, "Enter Left Enter until:listed Left Down Enter"));
  // Refresh again and again, so the list is seen while the host lives and after it left.
  std::string Watch = "Enter Left Enter until:listed";
  for (int i = 0; i < 12; ++i) Watch += " wait:0.4 Left Enter until:list";
  ASSERT_TRUE(StartMenu(Watcher, "Watcher", BeaconPort, Watch));

  const std::string Listed = "session \"Hosty\" on Lobby_Lvl, ";
  ASSERT_TRUE(Joiner.WaitForOutput("loaded Lobby_Lvl", Deadline)) << Dump("joiner", Joiner) << Dump("host", Host);
  EXPECT_NE(Joiner.GetOut().find(Listed), std::string::npos) << Dump("joiner", Joiner);
  EXPECT_NE(Joiner.GetOut().find("joining 127.0.0.1:" + GamePort), std::string::npos) << Dump("joiner", Joiner);
  ASSERT_TRUE(Host.WaitForOutput("player \"Rex\" wears", Deadline)) << Dump("host", Host);
  ASSERT_TRUE(Watcher.WaitForOutput(Listed, Deadline)) << Dump("watcher", Watcher);
  // The list shows where to join and a measured ping.
  const std::string WatchOut = Watcher.GetOut();
  EXPECT_TRUE(std::regex_search(WatchOut, std::regex(R"(session "Hosty" on Lobby_Lvl, [12]/4 players, at 127\.0\.0\.1:)" +
                                                     GamePort + R"(, ping \d{1,4} ms)")))
      << WatchOut;

  // The host goes away; the watcher's next lists have nobody in them.
  const size_t SeenAt = Watcher.GetOut().size();
  Host.Signal(SIGTERM);
  ASSERT_TRUE(Host.WaitForOutput("menu stopped", Deadline)) << Dump("host", Host);
  auto EmptyListAt = [&] { return Watcher.GetOut().find("sessions: 0", SeenAt); };
  while (EmptyListAt() == std::string::npos && !Watcher.IsDone() && FClock::now() < Deadline) Watcher.Pump(20);
  const size_t ZeroAt = EmptyListAt();
  ASSERT_NE(ZeroAt, std::string::npos) << Dump("watcher", Watcher);
  // Once gone, it stays gone: no later list has it.
  Watcher.Pump(1500);
  EXPECT_EQ(Watcher.GetOut().find(Listed, ZeroAt), std::string::npos) << Dump("watcher", Watcher);
  ASSERT_TRUE(Joiner.WaitForOutput("disconnected", Deadline)) << Dump("joiner", Joiner);

  Joiner.Signal(SIGTERM);
  Watcher.Signal(SIGTERM);
  FChildProcess::WaitAll({&Host, &Joiner, &Watcher}, Deadline);
  for (auto* P : {&Host, &Joiner, &Watcher}) {
    EXPECT_FALSE(P->WasKilled()) << Dump("child", *P);
    EXPECT_EQ(P->GetExitCode(), 0) << Dump("child", *P);
  }
}

TEST(MenuSessions, TheHostPicksAMinigameInTheLobbysMenusByKeysAndBothArriveOnItsMap) {
  const auto Deadline = FClock::now() + std::chrono::seconds(60);
  const uint16_t BeaconPort = FreeBeaconPort();
  const std::string HostDir = UserDirFor("Picker", BeaconPort);
  // The host's script from a file: it waits for the lobby and for its guest.
  const std::string Script = HostDir + "/lobby.keys";
  std::ofstream(Script) << "# play, create\n"
                           "Enter Enter\n"
                           "until:map:Lobby_Lvl until:players:2\n"
                           "Left Enter   # settings: the game-mode selection\n"
                           "Enter        # arcade\n"
                           "Left Down Down Enter  # the third minigame, the forest run\n"
                           "Escape Enter # back to the lobby's start, and start\n";
  FChildProcess Host, Guest;
  ASSERT_TRUE(StartMenu(Host, "Picker", HostDir, "@" + Script));
  ASSERT_TRUE(Host.WaitForOutput("hosting Lobby_Lvl on", Deadline)) << Dump("host", Host);
  ASSERT_TRUE(StartMenu(Guest, "Guest", BeaconPort, "Enter Left Enter until:listed Left Down Enter"));

  // Each reports the map it is on; both end on the forest run's.
  ASSERT_TRUE(Host.WaitForOutput("on ForestRun_Lvl\n", Deadline)) << Dump("host", Host) << Dump("guest", Guest);
  ASSERT_TRUE(Guest.WaitForOutput("on ForestRun_Lvl\n", Deadline)) << Dump("guest", Guest) << Dump("host", Host);
  const std::string HostOut = Host.GetOut(), GuestOut = Guest.GetOut();
  // The host chose in its menus, in that order, with its guest there.
  const size_t Joined = HostOut.find("player \"Guest\" wears"), Chose = HostOut.find("menu WBP_LobbyGameModeSelection"),
               Left = HostOut.find("travelling to ForestRun_Lvl");
  EXPECT_TRUE(Joined < Chose && Chose < Left) << HostOut;
  EXPECT_LT(GuestOut.find("on Lobby_Lvl"), GuestOut.find("the host travels to ForestRun_Lvl")) << GuestOut;
  // The guest's machine plays the map with the host: the round's countdown reaches it.
  EXPECT_TRUE(Guest.WaitForOutput("countdown ", Deadline)) << Dump("guest", Guest);

  Host.Signal(SIGTERM);
  Guest.Signal(SIGTERM);
  FChildProcess::WaitAll({&Host, &Guest}, Deadline);
  for (auto* P : {&Host, &Guest}) {
    EXPECT_FALSE(P->WasKilled()) << Dump("child", *P);
    EXPECT_EQ(P->GetExitCode(), 0) << Dump("child", *P);
  }
}

TEST(MenuSessions, ASkinChosenInOneRunOfTheGameIsWhatTheNextRunWears) {
  const auto Deadline = FClock::now() + std::chrono::seconds(60);
  const std::string Dir = UserDirFor("Dresser", FreeBeaconPort());
  // Customise; a head to the right, a hat to the right, keep them; then leave from the main menu.
  FChildProcess First;
  ASSERT_TRUE(StartMenu(First, "Rex", Dir,
                        "Right Enter until:map:SkinCustom_Lvl Right Down Right Enter until:map:MainMenu_Lvl Left Left Enter"));
  FChildProcess::WaitAll({&First}, Deadline);
  ASSERT_EQ(First.GetExitCode(), 0) << Dump("first", First);
  ASSERT_NE(First.GetOut().find("leaving the game"), std::string::npos) << Dump("first", First);
  const std::string Before = First.GetOut().substr(0, First.GetOut().find("on SkinCustom_Lvl"));
  const std::string Worn = LastLine(Before, "profile "), Chosen = LastLine(First.GetOut(), "profile ");
  EXPECT_NE(Chosen, Worn) << Dump("first", First);
  EXPECT_NE(Chosen.find(", hat_"), std::string::npos) << Chosen;

  // The next start, from the same user folder, loads the choice.
  FChildProcess Next;
  ASSERT_TRUE(Next.Start({QB_QUARBELT_EXE, "menu", "--keys", "Left Left Enter", "--seconds", "20"},
                         {"QUARBELT_USER_DIR=" + Dir}));
  FChildProcess::WaitAll({&Next}, Deadline);
  EXPECT_EQ(Next.GetExitCode(), 0) << Dump("next", Next);
  EXPECT_EQ(LastLine(Next.GetOut(), "profile "), Chosen) << Dump("next", Next);
}

TEST(MenuSessions, AKeyScriptThatCannotBeReadOrPlayedStopsTheGameWithExitCode2) {
  const auto Deadline = FClock::now() + std::chrono::seconds(30);
  const std::string Dir = UserDirFor("Scripted", FreeBeaconPort());
  const std::string Bad = Dir + "/bad.keys";
  std::ofstream(Bad) << "Enter # fine\nuntil:players:0\n";
  struct FCase {
    std::vector<std::string> Args;
    std::string Says;
  };
  const FCase Cases[] = {
      {{"--keys-file", Dir + "/missing.keys"}, "quarbelt menu: --keys-file: '"},
      {{"--keys-file", Dir}, "quarbelt menu: --keys-file: '"},
      {{"--keys-file", Bad}, "quarbelt menu: --keys-file: 'until:players:0' is not until:players:N"},
      {{"--keys", "Enter until:moon"}, "quarbelt menu: --keys: 'until:moon' is no step"},
  };
  for (const FCase& C : Cases) {
    std::vector<std::string> Args{QB_QUARBELT_EXE, "menu"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    FChildProcess P;
    ASSERT_TRUE(P.Start(Args, {"QUARBELT_USER_DIR=" + Dir}));
    FChildProcess::WaitAll({&P}, Deadline);
    EXPECT_EQ(P.GetExitCode(), 2) << Dump(C.Args[1].c_str(), P);
    EXPECT_NE(P.GetErr().find(C.Says), std::string::npos) << Dump(C.Args[1].c_str(), P);
    EXPECT_EQ(P.GetOut().find("on MainMenu_Lvl"), std::string::npos) << Dump(C.Args[1].c_str(), P);
  }
}
