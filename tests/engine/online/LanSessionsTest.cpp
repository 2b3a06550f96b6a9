// Sessions on the local network: a host's session heard over the UDP beacon
// on loopback, its ping, joining it over the in-memory network, and its end.
#include <gtest/gtest.h>

#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/online/OnlineSubsystem.h"
#include "engine/runtime/GameMachine.h"
#include "engine/runtime/GameTravel.h"

namespace {
constexpr float Dt = 1.f / 60.f;
// The memory network names hosts as addresses, so an advert's port reaches it.
constexpr const char* HostAddress = "127.0.0.1:40111";

uint16 FreeUdpPort() {
  FBeaconSocket S;
  std::string Why;
  return S.Open(0, false, Why) ? S.GetLocalPort() : 0;
}

class LanSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = GetMutableDefault<ULanSessionSettings>();
    Saved = {Settings->BeaconPort, Settings->BeaconAddress, Settings->AdvertIntervalSeconds, Settings->SearchSeconds};
    Settings->BeaconPort = FreeUdpPort();
    Settings->BeaconAddress = "127.255.255.255";  // this machine only
    Settings->AdvertIntervalSeconds = 0.1f;
    Settings->SearchSeconds = 0.5f;
    // The game's own link is a poor one: late, lossy, doubled and out of order.
    Net.SetConditions({0.03f, 0.01f, 0.05f, 0.05f, 0.05f});
  }
  void TearDown() override {
    Machines.clear();
    Settings->BeaconPort = Saved.BeaconPort;
    Settings->BeaconAddress = Saved.BeaconAddress;
    Settings->AdvertIntervalSeconds = Saved.AdvertIntervalSeconds;
    Settings->SearchSeconds = Saved.SearchSeconds;
  }
  FGameMachine& Machine(const std::string& ListenAddress = {}) {
    Machines.push_back(std::make_unique<FGameMachine>());
    FGameMachine& M = *Machines.back();
    M.SetNetwork([this] { return std::make_unique<FMemoryTransport>(Net); }, ListenAddress);
    EXPECT_TRUE(M.OpenStandalone("DevArena_Lvl"));
    return M;
  }
  static FOnlineSessionLan& Sessions(FGameMachine& M) {
    return *M.GetGameInstance()->GetSubsystem<UOnlineSubsystem>()->GetSessionInterface();
  }
  void Step(int Frames = 1) {
    for (int i = 0; i < Frames; ++i) {
      for (auto& M : Machines) M->Tick(Dt);
      Net.Pump(Dt);
    }
  }
  bool StepUntil(const std::function<bool()>& Pred, int MaxFrames = 600) {
    for (int i = 0; i < MaxFrames && !Pred(); ++i) Step();
    return Pred();
  }
  // A host whose lobby listens on the memory network, with a session for it.
  FGameMachine& StartHost(const std::string& Name = "Hosty") {
    FGameMachine& H = Machine(HostAddress);
    FGameTravel::OpenLevel(H.GetGameInstance(), "Lobby_Lvl?listen");
    bool bCreated = false;
    EXPECT_TRUE(Sessions(H).CreateSession({Name, 4}, [&](bool bOk) { bCreated = bOk; }));
    EXPECT_TRUE(StepUntil([&] { return bCreated && H.GetGameInstance()->GetListenPort() == 40111; }));
    return H;
  }
  struct FSearch {
    bool bDone = false, bOk = false;
    std::vector<FBlueprintSessionResult> Found;
  };
  FSearch Search(FGameMachine& M) {
    FSearch S;
    EXPECT_TRUE(Sessions(M).FindSessions(10, [&S](bool bOk, const std::vector<FBlueprintSessionResult>& F) {
      S.bDone = true;
      S.bOk = bOk;
      S.Found = F;
    }));
    EXPECT_FALSE(S.bDone);  // never inside the call that asked
    EXPECT_TRUE(StepUntil([&] { return S.bDone; }));
    return S;
  }

  FMemoryNetwork Net;
  std::vector<std::unique_ptr<FGameMachine>> Machines;
  ULanSessionSettings* Settings = nullptr;
  struct {
    int32 BeaconPort;
    std::string BeaconAddress;
    float AdvertIntervalSeconds, SearchSeconds;
  } Saved{};
};
}  // namespace

TEST_F(LanSessions, AHostIsFoundWithItsPingJoinedAndDropsOutWhenItsSessionEnds) {
  FGameMachine& H = StartHost("  Ho\u202esty ");
  FGameMachine& C = Machine();
  FSearch S = Search(C);
  ASSERT_TRUE(S.bOk);
  ASSERT_EQ(S.Found.size(), 1u);
  const FBlueprintSessionResult R = S.Found[0];
  EXPECT_EQ(R.HostName, "Hosty");
  EXPECT_EQ(R.MapName, "Lobby_Lvl");
  EXPECT_EQ(R.CurrentPlayers, 1);
  EXPECT_EQ(R.MaxPlayers, 4);
  EXPECT_EQ(R.Address, HostAddress);
  EXPECT_EQ(R.SessionId, Sessions(H).GetSessionId());
  EXPECT_GE(R.PingMs, 0);
  EXPECT_LT(R.PingMs, FOnlineSessionLan::UnknownPing);  // the host answered the ping

  // Joining travels to the host over the game's own link.
  APlayerController* PC = C.GetWorld()->GetFirstPlayerController();
  ASSERT_TRUE(Sessions(C).JoinSession(PC, R));
  ASSERT_TRUE(StepUntil([&] { return C.GetWorld() && C.GetWorld()->GetMapName() == FName("Lobby_Lvl") && !C.IsServer(); }));
  ASSERT_TRUE(StepUntil([&] {
    AGameStateBase* GS = H.GetWorld()->GetGameState();
    return GS && GS->PlayerArray.size() == 2;
  }));
  // The adverts follow the lobby: a later search counts both players.
  FSearch Again = Search(Machine());
  ASSERT_EQ(Again.Found.size(), 1u);
  EXPECT_EQ(Again.Found[0].CurrentPlayers, 2);

  bool bDestroyed = false;
  Sessions(H).DestroySession([&](bool bOk) { bDestroyed = bOk; });
  ASSERT_TRUE(StepUntil([&] { return bDestroyed; }));
  EXPECT_TRUE(Search(Machine()).Found.empty());
}

TEST_F(LanSessions, ASessionWithdrawnDuringASearchIsNotListed) {
  FGameMachine& H = StartHost();
  FGameMachine& C = Machine();
  FSearch S;
  Sessions(C).FindSessions(10, [&S](bool bOk, const std::vector<FBlueprintSessionResult>& F) {
    S.bDone = true;
    S.bOk = bOk;
    S.Found = F;
  });
  Step(12);  // heard by now
  Sessions(H).DestroySession(nullptr);
  ASSERT_TRUE(StepUntil([&] { return S.bDone; }));
  EXPECT_TRUE(S.bOk);
  EXPECT_TRUE(S.Found.empty());
}

TEST_F(LanSessions, StrangersOnTheBeaconPortAreCountedAndIgnored) {
  StartHost();
  FGameMachine& C = Machine();
  FSearch S;
  Sessions(C).FindSessions(10, [&S](bool bOk, const std::vector<FBlueprintSessionResult>& F) {
    S.bDone = true;
    S.Found = F;
  });
  Step();
  FBeaconSocket Stranger;
  std::string Why;
  ASSERT_TRUE(Stranger.Open(0, false, Why)) << Why;
  const uint16 Port = uint16(Settings->BeaconPort);
  SessionBeacon::FPacket Fake;
  Fake.Kind = SessionBeacon::EBeaconKind::Advert;
  Fake.SessionId = "f00d";
  Fake.HostName = "Fake";
  Fake.MapName = "Lobby_Lvl";
  Fake.GamePort = 1234;
  std::vector<uint8> OtherVersion = SessionBeacon::Encode(Fake);
  OtherVersion[4] = SessionBeacon::BeaconVersion + 1;
  const std::vector<std::vector<uint8>> Junk = {
      {}, {1, 2, 3}, std::vector<uint8>(2000, 0xff), OtherVersion,
      std::vector<uint8>(OtherVersion.begin(), OtherVersion.end() - 3)};
  for (const auto& J : Junk) Stranger.SendTo("127.0.0.1", Port, J);
  ASSERT_TRUE(StepUntil([&] { return S.bDone; }));
  ASSERT_EQ(S.Found.size(), 1u);
  EXPECT_EQ(S.Found[0].HostName, "Hosty");
  EXPECT_GE(Sessions(C).GetRefusedDatagrams(), int32(Junk.size()));
}

TEST_F(LanSessions, ASearchThatCannotListenFailsOnALaterTickAndTheNextOneWorks) {
  FGameMachine& C = Machine();
  FBeaconSocket Squatter;  // holds the port without sharing it
  std::string Why;
  ASSERT_TRUE(Squatter.Open(uint16(Settings->BeaconPort), false, Why)) << Why;
  FSearch S = Search(C);
  EXPECT_TRUE(S.bDone);
  EXPECT_FALSE(S.bOk);
  Squatter.Close();
  EXPECT_TRUE(Search(C).bOk);
  // One search at a time: a second ask while one runs is refused, not queued.
  EXPECT_TRUE(Sessions(C).FindSessions(10, nullptr));
  EXPECT_FALSE(Sessions(C).FindSessions(10, nullptr));
}

TEST_F(LanSessions, AJoinToAHostThatIsGoneIsReportedToTheGameInstance) {
  FGameMachine& C = Machine();
  std::string Failure;
  C.GetGameInstance()->OnTravelFailure.AddLambda([&](const std::string& Why) { Failure = Why; });
  FBlueprintSessionResult Gone;
  Gone.SessionId = "gone";
  Gone.Address = "127.0.0.1:40999";  // nobody listens there
  ASSERT_TRUE(Sessions(C).JoinSession(C.GetWorld()->GetFirstPlayerController(), Gone));
  ASSERT_TRUE(StepUntil([&] { return !Failure.empty(); }));
  EXPECT_EQ(C.GetWorld()->GetMapName(), FName("DevArena_Lvl"));  // still where it was
  // A result without an address is refused at once.
  FBlueprintSessionResult NoAddress;
  EXPECT_FALSE(Sessions(C).JoinSession(C.GetWorld()->GetFirstPlayerController(), NoAddress));
}
