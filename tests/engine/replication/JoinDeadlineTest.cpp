// A peer that keeps its link alive but never joins the game is closed by the
// host after the join deadline, and is told why; a player who joined stays.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/runtime/GameTravel.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

// A client that speaks the wire but runs no game: it finishes the handshake,
// maybe says it loaded the map once, and from then on only keeps the link alive.
struct FStalledClient {
  explicit FStalledClient(FMemoryNetwork& Net) : End(std::make_unique<FMemoryTransport>(Net)) {
    End.OnClosed = [this](FNetConnection& C, const std::string& Why) {
      Cause = C.GetCloseCause();
      Reason = Why;
    };
    Conn = End.Connect("mem:host", "?Name=Stuck");
  }
  void Tick(float Dt) {
    End.Tick(Dt);
    End.Flush();
  }
  void SayJoined(const std::string& Map) {
    FArchive Ar;
    FJoinMessage M{Map};
    M.Serialize(Ar);
    Conn->SendMessage(ENetMessageKind::TravelDone, Ar.GetBytes());
  }
  bool IsOpen() const { return Cause == ENetCloseCause::None && Conn->IsOpen(); }
  FNetEndpoint End;
  FNetConnection* Conn = nullptr;  // valid while open
  ENetCloseCause Cause = ENetCloseCause::None;
  std::string Reason;
};

class JoinDeadline : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    Ann = H.AddClient("?Name=Ann");
    ASSERT_TRUE(Ann && H.StepUntil([&] { return Ann->GetWorld() && Ann->GetWorld()->GetFirstPlayerController(); }));
  }
  // Steps the host, the player and the stalled client for Seconds of game time.
  void Run(FStalledClient& S, float Seconds) {
    for (int i = 0; i < int(Seconds / FNetHarness::Dt + 0.5f); ++i) {
      S.Tick(FNetHarness::Dt);
      H.Step();
    }
  }
  int Joined() const {
    int N = 0;
    for (UNetConnection* C : H.Host->GetNetDriver()->GetClientConnections()) N += C->bJoined;
    return N;
  }
  FNetHarness H;
  FGameMachine* Ann = nullptr;
};
}  // namespace

TEST_F(JoinDeadline, TheDeadlineComesFromTheEngineConfigAndANonNumberMeansThirtySeconds) {
  auto* Defaults = const_cast<UNetDriver*>(GetDefault<UNetDriver>());
  EXPECT_FLOAT_EQ(Defaults->JoinTimeoutSeconds, 30.f);
  EXPECT_FLOAT_EQ(H.Host->GetNetDriver()->JoinTimeoutSeconds, 30.f);
  for (float Configured : {12.f, std::nanf("")}) {
    Defaults->JoinTimeoutSeconds = Configured;
    FNetHarness Other;
    ASSERT_TRUE(Other.StartHost("DevArena_Lvl"));
    EXPECT_FLOAT_EQ(Other.Host->GetNetDriver()->JoinTimeoutSeconds, std::isnan(Configured) ? 30.f : Configured);
  }
  Defaults->JoinTimeoutSeconds = 30.f;
}

TEST_F(JoinDeadline, APeerThatNeverJoinsIsClosedWithTheReasonAndThePlayerStays) {
  struct FCase {
    const char* Why;
    bool bJoinFirst;  // it joined the first map and then never loads the next one
  };
  for (const FCase& K : {FCase{"after the handshake", false}, FCase{"after a travel", true}}) {
    SCOPED_TRACE(K.Why);
    FStalledClient S(H.Net);
    for (int i = 0; i < 120 && !S.Conn->IsOpen(); ++i) Run(S, FNetHarness::Dt);
    ASSERT_TRUE(S.IsOpen());
    if (K.bJoinFirst) {
      S.SayJoined("DevArena_Lvl");
      const size_t Before = H.Host->GetWorld()->GetPlayerControllers().size();
      for (int i = 0; i < 120 && H.Host->GetWorld()->GetPlayerControllers().size() == Before; ++i) Run(S, FNetHarness::Dt);
      ASSERT_GT(H.Host->GetWorld()->GetPlayerControllers().size(), Before);
      Run(S, 31.f);  // joined: the deadline no longer applies
      ASSERT_TRUE(S.IsOpen());
      ASSERT_TRUE(FGameTravel::ServerTravel(H.Host->GetWorld(), "DevArena_Lvl"));
      Run(S, FNetHarness::Dt);
      ASSERT_EQ(Joined(), 0);
      for (int i = 0; i < 60 && Joined() < 1; ++i) Run(S, FNetHarness::Dt);  // Ann is back
      ASSERT_EQ(Joined(), 1);
    }
    // Well past the idle timeout: its keep-alives hold the link, only the deadline ends it.
    Run(S, 29.f);
    EXPECT_TRUE(S.IsOpen());
    Run(S, 1.5f);
    EXPECT_EQ(S.Cause, ENetCloseCause::PeerFault);
    EXPECT_EQ(S.Reason, "did not join within 30 s");
    EXPECT_TRUE(Ann->IsConnected());
    ASSERT_EQ(H.Host->GetNetDriver()->GetClientConnections().size(), 1u);
    EXPECT_TRUE(H.Host->GetNetDriver()->GetClientConnections()[0]->bJoined);
    H.Step(30);
  }
}

TEST_F(JoinDeadline, AShorterDeadlineIsKeptAndNoneAtAllWhenTurnedOff) {
  for (float Limit : {2.5f, 0.f}) {
    SCOPED_TRACE(Limit);
    H.Host->GetNetDriver()->JoinTimeoutSeconds = Limit;
    FStalledClient S(H.Net);
    Run(S, 2.f);
    ASSERT_TRUE(S.IsOpen());
    Run(S, 1.f);
    if (Limit > 0.f) {
      EXPECT_EQ(S.Cause, ENetCloseCause::PeerFault);
      EXPECT_EQ(S.Reason, "did not join within 2.5 s");
    } else {
      Run(S, 40.f);
      EXPECT_TRUE(S.IsOpen());
      S.End.Shutdown("done");
      H.Step(10);
    }
    EXPECT_TRUE(Ann->IsConnected());
  }
}
