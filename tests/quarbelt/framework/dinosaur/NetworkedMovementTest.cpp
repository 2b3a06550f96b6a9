// Character movement across a real host and clients: prediction, the server's
// run of the owner's moves, corrections and what the others see.
#include <gtest/gtest.h>

#include "engine/gameframework/Character.h"
#include "engine/replication/NetDriver.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

class NetworkedMovement : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(H.StartHost("DevArena_Lvl")); }
  FGameMachine* Join(const std::string& Name) {
    FGameMachine* C = H.AddClient("?Name=" + Name);
    EXPECT_NE(C, nullptr);
    EXPECT_TRUE(H.StepUntil([&] { return C && PawnOf(*C); }));
    return C;
  }
  static ACharacter* PawnOf(FGameMachine& M) {
    APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
    return PC ? Cast<ACharacter>(PC->GetPawn()) : nullptr;
  }
  // The same actor on another machine.
  static ACharacter* On(FGameMachine& M, FGameMachine& From, AActor* A) {
    return Cast<ACharacter>(M.GetNetDriver()->FindActorByGUID(From.GetNetDriver()->GetGUID(A)));
  }
  ACharacter* ServerCopy(FGameMachine& C) {
    ACharacter* P = PawnOf(C);
    FNetGUID G = C.GetNetDriver()->GetGUID(P);
    return Cast<ACharacter>(H.Host->GetNetDriver()->FindActorByGUID(G));
  }
  FNetHarness H;
};
}  // namespace

TEST_F(NetworkedMovement, OwnMovesArePredictedRunByTheServerAndSeenByOthers) {
  for (float Latency : {0.f, 0.1f}) {
    FGameMachine* A = Join("Ann");
    FGameMachine* B = Join("Bob");
    H.Net.SetLatency(Latency);
    H.Step(60);  // everyone lands on the floor (the starts stand in a row along X)
    ACharacter* Mine = PawnOf(*A);
    ACharacter* Server = ServerCopy(*A);
    ASSERT_TRUE(Mine && Server);
    ACharacter* Seen = On(*B, *A, Mine);
    ASSERT_NE(Seen, nullptr);
    EXPECT_EQ(Seen->GetLocalRole(), ENetRole::SimulatedProxy);
    const FVector Start = Server->GetActorLocation();
    EXPECT_TRUE(Mine->GetCharacterMovement()->IsWalking());

    Mine->AddMovementInput(FVector(0, 1, 0));
    H.Step();
    // Moving at once on the owner, before the server has heard of it.
    EXPECT_GT(Mine->GetActorLocation().Y, Start.Y + 0.5f) << Latency;
    for (int i = 0; i < 59; ++i) {
      Mine->AddMovementInput(FVector(0, 1, 0));
      H.Step();
    }
    H.Step(60);
    EXPECT_GT(Server->GetActorLocation().Y, Start.Y + 300.f) << Latency;
    EXPECT_TRUE(Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f)) << Latency;
    EXPECT_TRUE(Seen->GetActorLocation().Equals(Server->GetActorLocation(), 1.f)) << Latency;
    EXPECT_TRUE(Server->GetCharacterMovement()->IsWalking());
    EXPECT_TRUE(Seen->GetCharacterMovement()->IsWalking());
    H.RemoveClient(A);
    H.RemoveClient(B);
    H.Net.SetLatency(0.f);
    H.Step(30);
  }
}

TEST_F(NetworkedMovement, UnderLatencyAndLossTheShownBodyNeverJumps) {
  FGameMachine* A = Join("Ann");
  H.Step(60);
  H.Net.SetLatency(0.08f);
  H.Net.SetUnreliableJitter(0.02f);
  H.Net.SetUnreliableLoss(0.1f);
  H.Net.SetSeed(7);
  ACharacter* Mine = PawnOf(*A);
  auto* M = Mine->GetCharacterMovement();
  const float MaxStep = M->MaxWalkSpeed * FNetHarness::Dt;
  FVector Last = Mine->GetMesh()->GetComponentLocation();
  float Worst = 0.f;
  for (int i = 0; i < 240; ++i) {
    // Zig-zag so the server and the owner have something to disagree about.
    Mine->AddMovementInput((i / 40) % 2 ? FVector(0, 1, 0) : FVector(1, 0, 0));
    H.Step();
    FVector Now = Mine->GetMesh()->GetComponentLocation();
    Worst = FMath::Max(Worst, FVector::Dist(Now, Last));
    Last = Now;
  }
  EXPECT_LE(Worst, MaxStep * 1.5f);
  H.Net.SetUnreliableLoss(0.f);
  H.Step(60);
  EXPECT_TRUE(Mine->GetActorLocation().Equals(ServerCopy(*A)->GetActorLocation(), 1.f));
}

TEST_F(NetworkedMovement, ServerCorrectionsSmoothSmallErrorsAndSnapBigOnes) {
  FGameMachine* A = Join("Ann");
  H.Step(60);
  ACharacter* Mine = PawnOf(*A);
  ACharacter* Server = ServerCopy(*A);
  struct FCase {
    float Nudge;
    bool bSmooth;
  };
  for (FCase K : {FCase{30.f, true}, FCase{1000.f, false}}) {
    Server->SetActorLocation(Server->GetActorLocation() + FVector(0, K.Nudge, 0));
    const FVector MeshBefore = Mine->GetMesh()->GetComponentLocation();
    ASSERT_TRUE(H.StepUntil([&] { return Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f); }, 30));
    const float MeshMoved = FVector::Dist(Mine->GetMesh()->GetComponentLocation(), MeshBefore);
    if (K.bSmooth)
      EXPECT_LT(MeshMoved, K.Nudge * 0.7f);  // the capsule is there, the body still on its way
    else
      EXPECT_NEAR(MeshMoved, K.Nudge, 1.f);  // a teleport shows as one
    H.Step(30);
    EXPECT_TRUE(Mine->GetCharacterMovement()->GetSmoothingOffset().IsNearlyZero(0.05f)) << K.Nudge;
  }
}

TEST_F(NetworkedMovement, ModeChangesReachOthersThroughTheModeHook) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(60);
  ACharacter* Server = ServerCopy(*A);
  ACharacter* Seen = On(*B, *H.Host, Server);
  ASSERT_NE(Seen, nullptr);
  std::vector<EMovementMode> Modes;
  Seen->MovementModeChangedDelegate.AddLambda(
      [&](ACharacter* C, EMovementMode, uint8) { Modes.push_back(C->GetCharacterMovement()->GetMovementMode()); });
  // The server stuns the dinosaur from its flag; the others take the mode through SetMovementMode.
  auto* MC = Cast<AQuarbeltCharacter>(Server)->GetAcceleratingMovement();
  MC->StunRequested = true;
  H.Step(5);
  EXPECT_EQ(Seen->GetCharacterMovement()->GetMovementMode(), EMovementMode::MOVE_Custom);
  EXPECT_EQ(Seen->GetCharacterMovement()->GetCustomMovementMode(), 2);
  MC->StunRequested = false;
  H.Step(5);
  EXPECT_EQ(Modes, (std::vector<EMovementMode>{EMovementMode::MOVE_Custom, EMovementMode::MOVE_Walking}));
}

TEST_F(NetworkedMovement, MovesForAPawnOfAnotherConnectionAreRefusedAndMalformedOnesClose) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(60);
  ACharacter* Victim = ServerCopy(*A);
  const FVector Start = Victim->GetActorLocation();
  const FNetGUID G = H.Host->GetNetDriver()->GetGUID(Victim);
  auto Send = [&](FClientMoveMessage Msg, bool bRaw = false, std::vector<uint8> Raw = {}) {
    FArchive Ar;
    Msg.Serialize(Ar);
    B->GetNetDriver()->SendHook(B->GetNetDriver()->GetServerConnectionId(), ENetMessageKind::ClientMove, bRaw ? Raw : Ar.TakeBytes(), false);
  };
  const int32 Refused = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  FClientMoveMessage Steal;
  Steal.GUID = G;
  for (uint32 i = 1; i <= 4; ++i) Steal.Moves.push_back({1000 + i, 0.05f, FVector(1, 0, 0), false});
  for (int i = 0; i < 10; ++i) {
    for (auto& Mv : Steal.Moves) Mv.Seq += 4;
    Send(Steal);
    H.Step();
  }
  EXPECT_GT(H.Host->GetNetDriver()->GetCounters().RefusedCalls, Refused);
  EXPECT_TRUE(Victim->GetActorLocation().Equals(Start, 0.5f));
  EXPECT_EQ(H.Host->GetNetDriver()->GetClientConnections().size(), 2u);

  // A time step that is not a number closes the sender.
  FArchive Ar;
  FClientMoveMessage Good;
  Good.GUID = G;
  Good.Moves.push_back({5000, 0.05f, FVector(), false});
  Good.Serialize(Ar);
  std::vector<uint8> Bytes = Ar.TakeBytes();
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  // GUID, count, seq (2 bytes), then the time step.
  size_t DtAt = Bytes.size() - 4 * 4 - 1;
  std::memcpy(Bytes.data() + DtAt, &NaN, 4);
  FClientMoveMessage Check;
  FArchive In(Bytes);
  EXPECT_FALSE(Check.Serialize(In));
  Send({}, true, Bytes);
  H.Step(5);
  EXPECT_EQ(H.Host->GetNetDriver()->GetClientConnections().size(), 1u);
}
