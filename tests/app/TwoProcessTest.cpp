// `quarbelt host` and `quarbelt join` as two real processes talking UDP on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <enet/enet.h>

#include "engine/net/EnetTransport.h"
#include "engine/net/NetEndpoint.h"
#include "support/ChildProcess.h"

namespace {
using qbtest::FChildProcess;
using FClock = FChildProcess::FClock;
namespace fs = std::filesystem;

// A fresh user folder per child, inside this test process's own.
std::string UserDirFor(const std::string& Who) {
  // A second call with the same name empties the folder again, so a caller that reads files back
  // after the run keeps the returned path instead of asking again. Children that run at once need
  // different names.
  const char* Base = std::getenv("QUARBELT_USER_DIR");
  fs::path Dir = fs::path(Base ? Base : fs::temp_directory_path().string()) / ("two-process-" + Who);
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  return Dir.string();
}

// Text after the last newline counts as a line too, so output read halfway through a write can end
// in a cut line. Empty text gives no lines, so front() needs a check or a wait for output first.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  std::istringstream In(Text);
  for (std::string L; std::getline(In, L);) Out.push_back(L);
  return Out;
}

// The whole seconds a process printed, in order.
std::vector<int> CountdownSeconds(const std::string& Text) {
  std::vector<int> Out;
  std::smatch M;
  // The whole line must match, so "countdown ended" is passed over. Nothing is sorted or merged: a
  // repeated or skipped second shows up in the result.
  for (const std::string& L : Lines(Text))
    if (std::regex_match(L, M, std::regex(R"(countdown (\d+))"))) Out.push_back(std::stoi(M[1]));
  return Out;
}

// A missing line gives npos, which is greater than any index. A test that one line comes after
// another must therefore first assert that the later one was found, or its absence would pass as
// coming last.
size_t LineIndex(const std::string& Text, const std::string& Line) {
  auto L = Lines(Text);
  for (size_t i = 0; i < L.size(); ++i)
    if (L[i] == Line) return i;
  return std::string::npos;
}

std::string Dump(const FChildProcess& P) { return "--- stdout\n" + P.GetOut() + "--- stderr\n" + P.GetErr(); }

// Starts `quarbelt host` on a free port; the port it took, or "" (with a failure).
// Prepare may put files into the host's user folder first.
std::string StartHost(FChildProcess& Host, const std::string& Who, std::vector<std::string> Args,
                      FClock::time_point Deadline, const std::function<void(const fs::path&)>& Prepare = nullptr) {
  // Args go after the defaults, so a test adds only its own options. The checks are EXPECTs
  // because gtest's ASSERT macros return without a value and can't be used in a function that
  // returns a string; the caller must check for an empty port.
  std::vector<std::string> All = {QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", "0"};
  All.insert(All.end(), Args.begin(), Args.end());
  // The folder is emptied first and then filled by Prepare, both before the process starts; in
  // another order the prepared files would be deleted or come too late.
  const std::string Dir = UserDirFor(Who);
  if (Prepare) Prepare(Dir);
  EXPECT_TRUE(Host.Start(All, {"QUARBELT_USER_DIR=" + Dir}));
  EXPECT_TRUE(Host.WaitForOutput("\n", Deadline)) << Dump(Host);
  std::smatch M;
  // A named string, since M keeps iterators into it until the port is copied out in the return.
  const std::string First = Lines(Host.GetOut()).empty() ? "" : Lines(Host.GetOut()).front();
  EXPECT_TRUE(std::regex_match(First, M, std::regex(R"(hosting DevArena_Lvl on 0\.0\.0\.0:(\d+))"))) << Dump(Host);
  return M.empty() ? "" : M[1].str();
}

// Who names both the player and the folder, so clients of one test need different names. Seconds
// becomes text with six decimals: 6 is passed as 6.000000.
bool StartJoin(FChildProcess& Client, const std::string& Who, const std::string& Port, double Seconds) {
  return Client.Start({QB_QUARBELT_EXE, "join", "127.0.0.1:" + Port, "--name", Who, "--seconds", std::to_string(Seconds)},
                      {"QUARBELT_USER_DIR=" + UserDirFor(Who)});
}

// Connection requests that never finish their handshake, each from its own
// port on 127.0.0.2, sent to a host on 127.0.0.1.
class FForgedConnects {
 public:
  FForgedConnects() { enet_initialize(); }
  ~FForgedConnects() { Clear(); }
  // From has no port set, so the system picks a free one for each ENet host and every request
  // looks like a different peer. A socket that can't be opened is skipped, so a burst may be
  // smaller than Count.
  void Burst(uint16_t Port, int Count) {
    ENetAddress From{}, To{};
    enet_address_set_host_ip(&From, "127.0.0.2");
    enet_address_set_host_ip(&To, "127.0.0.1");
    To.port = Port;
    for (int i = 0; i < Count; ++i) {
      ENetHost* H = enet_host_create(&From, 1, 2, 0, 0);
      if (!H) continue;
      // enet_host_connect only queues the request; the flush puts it on the wire.
      if (enet_host_connect(H, &To, 2, 0)) enet_host_flush(H);  // and never serviced again: no acknowledgement
      Hosts.push_back(H);
      ++Sent;
    }
  }
  void Clear() {
    // Destroying an ENet host sends no disconnect, so the other side isn't told that the request
    // is dead.
    for (ENetHost* H : Hosts) enet_host_destroy(H);
    Hosts.clear();
  }
  int Sent = 0;

 private:
  std::vector<ENetHost*> Hosts;
};
}  // namespace

// The times are staggered: the 3 s countdown is over before the travel at 4 s, the client leaves
// after 7 s, and the host runs for 10 s so that it is still there to report the leaving. The 20 s
// deadline lies beyond them all.
TEST(TwoProcess, AClientJoinsSeesTheCountdownAndTravelsWithTheHost) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  // Made once and kept: the client's save is read from its folder after the run, and another call
  // to UserDirFor would delete it.
  const std::string HostDir = UserDirFor("host"), ClientDir = UserDirFor("client");
  FChildProcess Host, Client;
  // Port 0: the host takes a free port and says which.
  ASSERT_TRUE(Host.Start({QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", "0", "--name", "Hosty",
                          "--countdown", "3", "--travel", "DevArena2_Lvl", "--travel-after", "4", "--seconds", "10"},
                         {"QUARBELT_USER_DIR=" + HostDir}));
  ASSERT_TRUE(Host.WaitForOutput("\n", Deadline)) << Dump(Host);
  std::smatch M;
  const std::string First = Lines(Host.GetOut()).front();
  ASSERT_TRUE(std::regex_match(First, M, std::regex(R"(hosting DevArena_Lvl on 0\.0\.0\.0:(\d+))"))) << Dump(Host);
  const std::string Port = M[1];

  ASSERT_TRUE(Client.Start({QB_QUARBELT_EXE, "join", "127.0.0.1:" + Port, "--name", "Rex", "--seconds", "7"},
                           {"QUARBELT_USER_DIR=" + ClientDir}));
  FChildProcess::WaitAll({&Host, &Client}, Deadline);
  ASSERT_FALSE(Host.WasKilled()) << Dump(Host);
  ASSERT_FALSE(Client.WasKilled()) << Dump(Client);
  EXPECT_EQ(Host.GetExitCode(), 0) << Dump(Host);
  EXPECT_EQ(Client.GetExitCode(), 0) << Dump(Client);
  const std::string& H = Host.GetOut();
  const std::string& C = Client.GetOut();

  // Connected, and each learnt the other's name from its profile.
  EXPECT_NE(LineIndex(C, "connected to 127.0.0.1:" + Port + ", loading DevArena_Lvl"), std::string::npos) << C;
  EXPECT_NE(H.find("player 1 connected from 127.0.0.1:"), std::string::npos) << H;
  EXPECT_NE(H.find("player \"Rex\" wears body_"), std::string::npos) << H;
  EXPECT_NE(C.find("player \"Hosty\" wears body_"), std::string::npos) << C;

  // The countdown reached the client through replication: every whole second down, then the end.
  EXPECT_EQ(CountdownSeconds(C), (std::vector<int>{3, 2, 1})) << C;
  EXPECT_EQ(CountdownSeconds(H), (std::vector<int>{3, 2, 1})) << H;
  const size_t ClientEnd = LineIndex(C, "countdown ended");
  // Without this assertion a missing line, npos, would count as later than "countdown 1" in the
  // check below.
  ASSERT_NE(ClientEnd, std::string::npos) << C;
  EXPECT_GT(ClientEnd, LineIndex(C, "countdown 1"));

  // Both moved to the second map, the client after the countdown.
  EXPECT_NE(LineIndex(H, "now on DevArena2_Lvl"), std::string::npos) << H;
  const size_t ClientTravel = LineIndex(C, "loaded DevArena2_Lvl");
  ASSERT_NE(ClientTravel, std::string::npos) << C;
  EXPECT_GT(ClientTravel, ClientEnd);
  // The client left at the end of its run and the host saw it go.
  EXPECT_NE(H.find("player 1 left (left the game)"), std::string::npos) << H;

  // The name given on the command line was saved to the client's profile.
  std::ifstream Save(fs::path(ClientDir) / "SaveGames" / "QuarbeltSave.sav");
  std::stringstream Saved;
  Saved << Save.rdbuf();
  EXPECT_NE(Saved.str().find("\"Rex\""), std::string::npos) << Saved.str();
}

TEST(TwoProcess, SigintStopsTheHostCleanlyAndTheClientEndsWithIt) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  const std::string HostDir = UserDirFor("sig-host");
  FChildProcess Host, Client;
  // No run limit on either: only the signal ends the host, and the host's goodbye the client.
  ASSERT_TRUE(Host.Start({QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", "0", "--name", "Sunny"},
                         {"QUARBELT_USER_DIR=" + HostDir}));
  ASSERT_TRUE(Host.WaitForOutput("\n", Deadline)) << Dump(Host);
  std::smatch M;
  const std::string First = Lines(Host.GetOut()).front();
  ASSERT_TRUE(std::regex_match(First, M, std::regex(R"(hosting DevArena_Lvl on 0\.0\.0\.0:(\d+))"))) << Dump(Host);
  ASSERT_TRUE(Client.Start({QB_QUARBELT_EXE, "join", "127.0.0.1:" + M[1].str()},
                           {"QUARBELT_USER_DIR=" + UserDirFor("sig-client")}));
  // The host's name in the client's output shows that the client is in the game and has received a
  // profile. A signal sent earlier could end the host while the client is still joining.
  ASSERT_TRUE(Client.WaitForOutput("player \"Sunny\"", Deadline)) << Dump(Client);
  Host.Signal(SIGINT);
  FChildProcess::WaitAll({&Host, &Client}, Deadline);
  ASSERT_FALSE(Host.WasKilled()) << Dump(Host);
  ASSERT_FALSE(Client.WasKilled()) << Dump(Client);
  EXPECT_EQ(Host.GetExitCode(), 0) << Dump(Host);
  EXPECT_NE(LineIndex(Host.GetOut(), "host stopped"), std::string::npos) << Dump(Host);
  EXPECT_EQ(Client.GetExitCode(), 0) << Dump(Client);
  EXPECT_NE(LineIndex(Client.GetOut(), "the host ended the game: the host closed the game"), std::string::npos)
      << Dump(Client);
  // The name given at start-up was flushed to the profile before the exit.
  std::ifstream Save(fs::path(HostDir) / "SaveGames" / "QuarbeltSave.sav");
  std::stringstream Saved;
  Saved << Save.rdbuf();
  EXPECT_NE(Saved.str().find("\"Sunny\""), std::string::npos) << Saved.str();
}

TEST(TwoProcess, JoiningWhereNobodyHostsFailsWithAMessage) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  // A port that was free a moment ago: bound by this process, then released.
  FChildProcess Probe;
  // The host ends by itself after one frame, and waiting for its exit is what frees the port. Its
  // first line still tells which port that was.
  ASSERT_TRUE(Probe.Start({QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", "0", "--frames", "1"},
                          {"QUARBELT_USER_DIR=" + UserDirFor("probe")}));
  FChildProcess::WaitAll({&Probe}, Deadline);
  std::smatch M;
  const std::string First = Lines(Probe.GetOut()).empty() ? "" : Lines(Probe.GetOut()).front();
  ASSERT_TRUE(std::regex_match(First, M, std::regex(R"(hosting DevArena_Lvl on 0\.0\.0\.0:(\d+))"))) << Dump(Probe);

  FChildProcess Client;
  ASSERT_TRUE(Client.Start({QB_QUARBELT_EXE, "join", "127.0.0.1:" + M[1].str(), "--seconds", "15"},
                           {"QUARBELT_USER_DIR=" + UserDirFor("lonely")}));
  FChildProcess::WaitAll({&Client}, Deadline);
  ASSERT_FALSE(Client.WasKilled()) << Dump(Client);
  EXPECT_NE(Client.GetExitCode(), 0) << Dump(Client);
  EXPECT_NE(Client.GetErr().find("quarbelt join: could not join 127.0.0.1:" + M[1].str()), std::string::npos)
      << Dump(Client);
}

TEST(TwoProcess, HostingOnAPortInUseFailsWithAMessage) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  FChildProcess First, Second;
  ASSERT_TRUE(First.Start({QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", "0", "--seconds", "10"},
                          {"QUARBELT_USER_DIR=" + UserDirFor("first")}));
  // The line names the port the host took, so once it is here the port is in use and can be given
  // to the second host.
  ASSERT_TRUE(First.WaitForOutput("\n", Deadline)) << Dump(First);
  std::smatch M;
  const std::string Line = Lines(First.GetOut()).front();
  ASSERT_TRUE(std::regex_match(Line, M, std::regex(R"(hosting DevArena_Lvl on 0\.0\.0\.0:(\d+))"))) << Dump(First);
  ASSERT_TRUE(Second.Start({QB_QUARBELT_EXE, "host", "--map", "DevArena_Lvl", "--port", M[1].str(), "--seconds", "10"},
                           {"QUARBELT_USER_DIR=" + UserDirFor("second")}));
  // Only the second is waited for. The first must still be running, as its exit would free the
  // port; it is stopped once the second has ended.
  FChildProcess::WaitAll({&Second}, Deadline);
  First.Signal(SIGTERM);
  FChildProcess::WaitAll({&First}, Deadline);
  EXPECT_EQ(First.GetExitCode(), 0) << Dump(First);
  EXPECT_FALSE(Second.WasKilled());
  EXPECT_NE(Second.GetExitCode(), 0) << Dump(Second);
  EXPECT_NE(Second.GetErr().find("could not host DevArena_Lvl on UDP port " + M[1].str()), std::string::npos)
      << Dump(Second);
  EXPECT_NE(Second.GetErr().find("the port is already in use"), std::string::npos) << Dump(Second);
}

TEST(TwoProcess, BadArgumentsExitNonZeroWithAMessage) {
  struct FCase {
    std::vector<std::string> Args;
    std::string Message;  // expected on stderr
  };
  // Several cases lie just past a limit or outside a range: 70000 and 99999 exceed 65535, the
  // largest UDP port, and 33 letters are one byte over the 32 named in the message. Message is
  // looked for as a part of stderr, so it need not be the full wording.
  const std::vector<FCase> Cases = {
      {{"host", "--map", "NoSuchMap"}, "no map named 'NoSuchMap'"},
      {{"host", "--map", "../Maps/DevArena_Lvl"}, "no map named"},
      {{"host", "--map", "DevArena_Lvl", "--travel", "Nowhere_Lvl", "--travel-after", "1"}, "--travel: no map named"},
      {{"host", "--map", "DevArena_Lvl", "--travel", "DevArena2_Lvl"}, "--travel requires --travel-after"},
      {{"host", "--map", "DevArena_Lvl", "--port", "70000"}, "--port"},
      {{"host", "--map", "DevArena_Lvl", "--port", "abc"}, "--port"},
      {{"host", "--map", "DevArena_Lvl", "--countdown", "-1"}, "--countdown"},
      {{"host", "--map", "DevArena_Lvl", "--seconds", "nan"}, "--seconds"},
      {{"host", "--map", "DevArena_Lvl", "--frames", "5", "--seconds", "1"}, "excludes"},
      {{"host", "--map", "DevArena_Lvl", "--name", "a\tb"}, "control characters"},
      {{"join", "127.0.0.1", "--name", std::string(33, 'x')}, "longer than 32 bytes"},
      {{"join", "127.0.0.1", "--name", "\xE2\x80\xAE" "Rex"}, "invisible or formatting characters"},
      {{"join", "127.0.0.1", "--name", "Rex\xFF"}, "not UTF-8"},
      {{"join"}, "address is required"},
      {{"join", ":7777"}, "is not an address"},
      {{"join", "127.0.0.1:0"}, "is not an address"},
      {{"join", "127.0.0.1:99999"}, "is not an address"},
      {{"join", "127.0.0.1 :7777"}, "has spaces"},
  };
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  for (const FCase& Case : Cases) {
    std::vector<std::string> Args{QB_QUARBELT_EXE};
    Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
    FChildProcess P;
    ASSERT_TRUE(P.Start(Args, {"QUARBELT_USER_DIR=" + UserDirFor("bad-args")}));
    FChildProcess::WaitAll({&P}, Deadline);
    // "join" with no address leaves only two entries in Args, so the third is read only when there
    // is one.
    SCOPED_TRACE(Args[1] + (Args.size() > 2 ? " " + Args[2] + " ..." : ""));
    EXPECT_FALSE(P.WasKilled());
    EXPECT_NE(P.GetExitCode(), 0) << Dump(P);
    EXPECT_NE(P.GetErr().find(Case.Message), std::string::npos) << Dump(P);
  }
}

TEST(HostileProcess, ForgedConnectionRequestsDoNotKeepARealPlayerOut) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  FChildProcess Host, Client;
  const std::string Port = StartHost(Host, "forged-host", {"--seconds", "15"}, Deadline);
  ASSERT_FALSE(Port.empty());
  // A hundred half-open requests at once, renewed every second from fresh ports.
  FForgedConnects Forger;
  // Sent before the real client is started, so that the player meets a host already busy with
  // unfinished requests.
  Forger.Burst(uint16_t(std::stoi(Port)), 100);
  ASSERT_TRUE(StartJoin(Client, "Rex", Port, 6));
  auto NextBurst = FClock::now() + std::chrono::seconds(1);
  const std::string Joined = "connected to 127.0.0.1:" + Port;
  // Stops on the join, on the client's exit, at the deadline, or after 800 requests, which is
  // eight full bursts. Whether it was the join is settled by the check on Joined after the loop.
  while (Client.GetOut().find(Joined) == std::string::npos && !Client.IsDone() && FClock::now() < Deadline &&
         Forger.Sent < 800) {
    Client.Pump(20);
    Host.Pump(0);
    if (FClock::now() >= NextBurst) {
      Forger.Clear();
      Forger.Burst(uint16_t(std::stoi(Port)), 100);
      // Counted from the last planned time, not from now, so a slow round doesn't push the later
      // bursts back.
      NextBurst += std::chrono::seconds(1);
    }
  }
  Forger.Clear();
  EXPECT_NE(Client.GetOut().find(Joined), std::string::npos) << Dump(Client);
  FChildProcess::WaitAll({&Client}, Deadline);
  Host.Signal(SIGTERM);
  FChildProcess::WaitAll({&Host}, Deadline);
  EXPECT_EQ(Client.GetExitCode(), 0) << Dump(Client);
  // With a hundred requests sent first, the number 1 shows that none of them used up a player
  // number.
  EXPECT_NE(Host.GetOut().find("player 1 connected from 127.0.0.1:"), std::string::npos) << Dump(Host);
  // The forged ones never became players, so none is announced.
  EXPECT_EQ(Host.GetOut().find("player 0"), std::string::npos) << Dump(Host);
}

TEST(HostileProcess, AFullPartyTurnsAwayOneMoreWhoExitsNonZeroWithTheReason) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  FChildProcess Host, Ann, Bob, Cid, Dee;
  const std::string Port = StartHost(Host, "full-host", {"--seconds", "15"}, Deadline);
  ASSERT_FALSE(Port.empty());
  // The party is four: the host and three.
  for (auto [P, Who] : {std::pair{&Ann, "Ann"}, {&Bob, "Bob"}, {&Cid, "Cid"}}) ASSERT_TRUE(StartJoin(*P, Who, Port, 12));
  // All three must be in before Dee starts, or Dee could take the last place. The host's third
  // connection is the sign, whatever order they arrived in.
  while (Host.GetOut().find("player 3 connected") == std::string::npos && !Host.IsDone() && FClock::now() < Deadline)
    for (FChildProcess* P : {&Host, &Ann, &Bob, &Cid}) P->Pump(5);
  ASSERT_NE(Host.GetOut().find("player 3 connected"), std::string::npos) << Dump(Host);
  ASSERT_TRUE(StartJoin(Dee, "Dee", Port, 12));
  // The others must still be in the game when Dee asks; their 12 s runs and the host's 15 s leave
  // room for that.
  while (!Dee.IsDone() && FClock::now() < Deadline)
    for (FChildProcess* P : {&Dee, &Host, &Ann, &Bob, &Cid}) P->Pump(5);
  EXPECT_FALSE(Dee.WasKilled()) << Dump(Dee);
  EXPECT_NE(Dee.GetExitCode(), 0) << Dump(Dee);
  EXPECT_NE(Dee.GetErr().find("quarbelt join: could not join 127.0.0.1:" + Port + ": the party is full"),
            std::string::npos)
      << Dump(Dee);
  for (FChildProcess* P : {&Host, &Ann, &Bob, &Cid}) P->Signal(SIGTERM);
  FChildProcess::WaitAll({&Host, &Ann, &Bob, &Cid}, Deadline);
  EXPECT_EQ(Host.GetOut().find("player 4"), std::string::npos) << Dump(Host);
  EXPECT_EQ(Host.GetOut().find("player 0"), std::string::npos) << Dump(Host);
}

TEST(HostileProcess, AJoinClosedForAFaultOrUnableToLoadTheMapExitsNonZeroWithTheReason) {
  struct FCase {
    const char* Why;
    std::string Map;
    std::string FaultAfterJoin;  // the host closes the client for this once it has the map
    std::string Err;             // what the client says on stderr
    std::string HostHears;       // why the client says it leaves
  };
  // In the first case the fault text holds an escape character, and a newline followed by a
  // made-up player line. The client must print them as the visible text \x1b and \x0a, so the
  // terminal doesn't change colour and the made-up part doesn't stand as a line of its own.
  const FCase Cases[] = {
      {"closed for a fault", "DevArena_Lvl", "bad data\x1B[31m\nplayer \"Fake\" wears body_1",
       "quarbelt join: the host closed the connection: bad data\\x1b[31m\\x0aplayer \"Fake\" wears body_1", ""},
      {"a map it does not have", "NoSuchMap_Lvl", "", "quarbelt join: could not load the host's map NoSuchMap_Lvl",
       "could not load the map NoSuchMap_Lvl"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    const auto Deadline = FClock::now() + std::chrono::seconds(15);
    // A host of our own, speaking the wire but running no game.
    FNetEndpoint FakeHost(std::make_unique<FEnetTransport>());
    // Port 0 takes a free port, read back below from GetLocalAddress. The map name is what the
    // client is told to load, so a name it lacks is enough for the second case.
    ASSERT_TRUE(FakeHost.Listen("127.0.0.1:0", C.Map));
    std::string Heard;
    FakeHost.OnClosed = [&](FNetConnection&, const std::string& Why) { Heard = Why; };
    // TravelDone is the client's word that it has the map. Closing no earlier makes this the loss
    // of a joined connection, not a refused join; with an empty FaultAfterJoin the message is
    // ignored.
    FakeHost.OnMessage = [&](FNetConnection& Conn, const FNetMessageView& M, EChannel) {
      if (M.Kind == ENetMessageKind::TravelDone && !C.FaultAfterJoin.empty()) Conn.CloseForFault(C.FaultAfterJoin);
    };
    const std::string Address = FakeHost.GetTransport().GetLocalAddress();
    FChildProcess Client;
    ASSERT_TRUE(StartJoin(Client, "Pip", Address.substr(Address.rfind(':') + 1), 10));
    // The fake host lives in this process and moves only when ticked, so it and the client take
    // turns; if the loop just waited for the client's exit, nothing would answer it.
    while (!Client.IsDone() && FClock::now() < Deadline) {
      FakeHost.Tick(1.f / 60, 5);
      FakeHost.Flush();
      Client.Pump(5);
    }
    FChildProcess::WaitAll({&Client}, Deadline);
    EXPECT_FALSE(Client.WasKilled()) << Dump(Client);
    EXPECT_NE(Client.GetExitCode(), 0) << Dump(Client);
    EXPECT_NE(Client.GetErr().find(C.Err), std::string::npos) << Dump(Client);
    // Nothing from the host reached the terminal raw.
    EXPECT_EQ((Client.GetOut() + Client.GetErr()).find('\x1B'), std::string::npos) << Dump(Client);
    if (!C.HostHears.empty()) {
      EXPECT_EQ(Heard, C.HostHears);
    }
  }
}

TEST(HostileProcess, APeerThatNeverJoinsIsClosedAtTheDeadlineTheHostsConfigSets) {
  const auto Deadline = FClock::now() + std::chrono::seconds(20);
  FChildProcess Host;
  const std::string Port = StartHost(Host, "deadline-host", {"--seconds", "15"}, Deadline, [](const fs::path& Dir) {
    fs::create_directories(Dir / "Config");
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // host starts.
    std::ofstream(Dir / "Config" / "Engine.ini") << "[/Script/Engine.NetDriver]\nJoinTimeoutSeconds=1.5\n";
  });
  ASSERT_FALSE(Port.empty());
  // It finishes the handshake and from then on only keeps the link alive.
  FNetEndpoint Stalled(std::make_unique<FEnetTransport>());
  // None doubles as the sign to go on waiting: the loop ends as soon as OnClosed stores another
  // cause.
  ENetCloseCause Cause = ENetCloseCause::None;
  std::string Reason;
  Stalled.OnClosed = [&](FNetConnection& C, const std::string& Why) {
    Cause = C.GetCloseCause();
    Reason = Why;
  };
  ASSERT_NE(Stalled.Connect("127.0.0.1:" + Port, "?Name=Stuck"), nullptr);
  for (auto Last = FClock::now(); Cause == ENetCloseCause::None && FClock::now() < Deadline;) {
    const auto Now = FClock::now();
    // Ticked with the real time that has passed, so the endpoint's clock keeps pace with the host,
    // which measures its 1.5 s in another process.
    Stalled.Tick(std::chrono::duration<float>(Now - Last).count(), 5);
    Last = Now;
    Stalled.Flush();
    Host.Pump(0);
  }
  EXPECT_EQ(Cause, ENetCloseCause::PeerFault);
  // The 1.5 is the value written to Engine.ini, so the text also shows that the host took its
  // limit from there.
  EXPECT_EQ(Reason, "did not join within 1.5 s");
  Host.Signal(SIGTERM);
  FChildProcess::WaitAll({&Host}, Deadline);
  // A finished handshake is enough to get a player number, so the host reports this peer's
  // leaving, unlike the forged requests that never got that far.
  EXPECT_NE(Host.GetOut().find("player 1 left (did not join within 1.5 s)"), std::string::npos) << Dump(Host);
}
