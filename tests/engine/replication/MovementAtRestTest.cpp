// What the host looks at of the characters' movement on its send ticks: once
// everyone has everyone's state, each connection its own character only; a
// character that moved, on every connection, until each has acknowledged it.
#include <gtest/gtest.h>

#include "engine/gameframework/Character.h"
#include "engine/replication/NetDriver.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FLossyLink;
using qbtest::FNetHarness;

constexpr int Clients = 3;  // the arena's party is four
constexpr int Frames = 180;  // three seconds: 60 send ticks
constexpr int SendTicks = Frames / 3 + 1;

ACharacter* PawnOf(FGameMachine& M) {
  APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
  return PC ? Cast<ACharacter>(PC->GetPawn()) : nullptr;
}

class MovementAtRest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    FLossyLink{0.05f, 0.05f}.Apply(H.Net);
    for (int i = 0; i < Clients; ++i) {
      FGameMachine* C = H.AddClient("?Name=Dino" + std::to_string(i));
      ASSERT_NE(C, nullptr);
      ASSERT_TRUE(H.StepUntil([&] { return PawnOf(*C) != nullptr; }));
    }
    for (AActor* A : H.Host->GetWorld()->GetActors())
      if (Cast<ACharacter>(A)) ++Characters;
    ASSERT_EQ(Characters, Clients + 1);  // the host plays too
  }
  int64 Checks() const { return H.Host->GetNetDriver()->GetCounters().MovementChecks; }
  // Movement checks over Frames of standing still.
  int64 ChecksAtRest() {
    const int64 Before = Checks();
    H.Step(Frames);
    return Checks() - Before;
  }
  FNetHarness H;
  int Characters = 0;
};
}  // namespace

TEST_F(MovementAtRest, EachConnectionLooksAtItsOwnCharacterAndAnotherOnlyUntilItsStateIsAcknowledged) {
  H.Step(4 * 60);  // everyone lands and goes quiet
  // Its own character on each connection each tick, and each pair at most
  // once more when an acknowledgement changes what is known: not every
  // character on every connection each tick.
  const int64 Linear = int64(Clients) * SendTicks + int64(Clients) * Characters;
  ASSERT_LT(Linear, int64(Clients) * Characters * SendTicks / 3);
  EXPECT_LE(ChecksAtRest(), Linear);

  // The host's own dinosaur moves while every state to the clients is lost:
  // each connection keeps looking at it, and it arrives once the link is back.
  ACharacter* Moved = PawnOf(*H.Host);
  ASSERT_NE(Moved, nullptr);
  H.Net.SetUnreliableLoss(1.f);
  Moved->SetActorLocation(Moved->GetActorLocation() + FVector(0, 200, 0));
  const int64 Before = Checks();
  H.Step(30);
  EXPECT_GE(Checks() - Before, int64(Clients) * 2 * 9);  // own and the moved one, ten ticks
  const FNetGUID G = H.Host->GetNetDriver()->GetGUID(Moved);
  auto Arrived = [&] {
    for (auto& C : H.Clients) {
      AActor* Seen = C->GetNetDriver()->FindActorByGUID(G);
      if (!Seen || !Seen->GetActorLocation().Equals(Moved->GetActorLocation(), 1.f)) return false;
    }
    return true;
  };
  EXPECT_FALSE(Arrived());
  H.Net.SetUnreliableLoss(0.f);
  EXPECT_TRUE(H.StepUntil(Arrived, 3 * 60));
  H.Step(2 * 60);
  EXPECT_TRUE(Arrived());
  EXPECT_LE(ChecksAtRest(), Linear);
}
