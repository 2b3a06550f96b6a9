// `quarbelt menu` as real processes on loopback: one hosts a lobby from the
// main menu, another finds it in the session list and joins it, a third
// watches the list and sees the host drop out once it has gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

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

bool StartMenu(FChildProcess& P, const std::string& Who, uint16_t BeaconPort, const std::string& Keys) {
  return P.Start({QB_QUARBELT_EXE, "menu", "--port", "0", "--name", Who, "--keys", Keys, "--seconds", "40"},
                 {"QUARBELT_USER_DIR=" + UserDirFor(Who, BeaconPort)});
}

std::string Dump(const char* Who, const FChildProcess& P) {
  return std::string("--- ") + Who + " stdout\n" + P.GetOut() + "--- stderr\n" + P.GetErr();
}
}  // namespace

TEST(MenuSessions, ALobbyHostedFromTheMenuIsFoundJoinedAndDropsOutWhenItsHostLeaves) {
  const auto Deadline = FClock::now() + std::chrono::seconds(60);
  FBeaconSocket Probe;
  std::string Why;
  ASSERT_TRUE(Probe.Open(0, false, Why)) << Why;
  const uint16_t BeaconPort = Probe.GetLocalPort();
  Probe.Close();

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
