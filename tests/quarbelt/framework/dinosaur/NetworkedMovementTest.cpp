// Character movement across a real host and clients: prediction, the server's
// run of the owner's moves, corrections and what the others see.
#include <gtest/gtest.h>

#include "engine/gameframework/Character.h"
#include "engine/replication/NetDriver.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "support/NetHarness.h"
#include "support/ServerPath.h"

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

// A value the host changes while its players move.
class AMovingCount : public AActor {
 public:
  QB_CLASS(AMovingCount, AActor)
  AMovingCount() {
    bReplicates = true;
    NetUpdateFrequency = 100.f;
  }
  int32 Count = 0;
};
}  // namespace

QB_IMPLEMENT_CLASS(AMovingCount, "/Script/Tests", CLASS_None) { C.Replicated("Count", &ThisClass::Count); }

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
  // Others draw it a little in the past, so the mode comes when the drawing reaches it.
  auto* SeenMove = Seen->GetCharacterMovement();
  MC->StunRequested = true;
  ASSERT_TRUE(H.StepUntil([&] { return SeenMove->GetMovementMode() == EMovementMode::MOVE_Custom; }, 30));
  EXPECT_EQ(SeenMove->GetCustomMovementMode(), 2);
  MC->StunRequested = false;
  ASSERT_TRUE(H.StepUntil([&] { return SeenMove->GetMovementMode() == EMovementMode::MOVE_Walking; }, 30));
  H.Step(30);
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
  // A move without input ends with its time step, before the two bytes of the check.
  size_t DtAt = Bytes.size() - 6;
  std::memcpy(Bytes.data() + DtAt, &NaN, 4);
  FClientMoveMessage Check;
  FArchive In(Bytes);
  EXPECT_FALSE(Check.Serialize(In));
  Send({}, true, Bytes);
  H.Step(5);
  EXPECT_EQ(H.Host->GetNetDriver()->GetClientConnections().size(), 1u);
}

namespace {
struct FLink {
  float Latency = 0.f;
  float UnreliableJitter = 0.f;
  float UnreliableLoss = 0.f;
  void Apply(FMemoryNetwork& Net) const {
    Net.SetLatency(Latency);
    Net.SetUnreliableJitter(UnreliableJitter);
    Net.SetUnreliableLoss(UnreliableLoss);
  }
  std::string Name() const {
    return std::to_string(int(Latency * 1000)) + " ms +" + std::to_string(int(UnreliableJitter * 1000)) + " ms, " +
           std::to_string(int(UnreliableLoss * 100)) + "% loss";
  }
};

using FPath = qbtest::FServerPath;
}  // namespace

TEST_F(NetworkedMovement, ARemoteDinosaurIsDrawnOnTheServersPathALittleInThePast) {
  FGameMachine* B = Join("Bob");
  H.Step(60);
  ACharacter* Host = PawnOf(*H.Host);  // moved by the host itself, at an even pace
  ACharacter* Seen = On(*B, *H.Host, Host);
  ASSERT_TRUE(Host && Seen);
  const FLink Links[] = {{0.f, 0.f, 0.f}, {0.1f, 0.f, 0.f}, {0.1f, 0.04f, 0.f}, {0.1f, 0.04f, 0.05f}, {0.2f, 0.08f, 0.05f}};
  for (const FLink& L : Links) {
    // Out in the open, away from the others.
    Host->SetActorLocation(FVector(-2000.f, -2000.f, Host->GetActorLocation().Z));
    L.Apply(H.Net);
    H.Net.SetSeed(11);
    H.Step(120);  // the drawing settles on the new link
    FPath Server;
    std::vector<std::pair<double, FVector>> Drawn;
    int Teleports = 0;
    const FVector Far(2500.f, 2500.f, 0.f);
    for (int i = 0; i < 330; ++i) {
      // Round a curve, roll straight, be put somewhere else, walk on.
      if (i < 120) {
        const float A = float(i) * 0.025f;
        Host->AddMovementInput(FVector(std::cos(A), std::sin(A), 0.f));
      }
      if (i == 120) Cast<AQuarbeltCharacter>(Host)->StartAccelerating();
      if (i == 130) Cast<AQuarbeltCharacter>(Host)->StopAccelerating();
      if (i == 200) {
        Host->SetActorLocation(Host->GetActorLocation() + Far);
        ++Teleports;
      }
      if (i > 200 && i < 260) Host->AddMovementInput(FVector(-1, 0, 0));
      H.Step();
      Server.Points.emplace_back(H.Host->GetNetDriver()->GetNetTime(), Host->GetActorLocation());
      Drawn.emplace_back(B->GetNetDriver()->GetRemoteDrawTime(), Seen->GetActorLocation());
    }
    // Drawn, it never goes faster than the server had it go (but for the
    // drawing's own clock, which may run a tenth fast to catch up).
    float MaxStep = 0.f;
    for (size_t i = 1; i < Server.Points.size(); ++i) {
      const float Step = FVector::Dist(Server.Points[i].second, Server.Points[i - 1].second);
      if (Step < 500.f) MaxStep = FMath::Max(MaxStep, Step * 1.2f);
    }
    float Worst = 0.f;
    int Snaps = 0, Compared = 0;
    for (size_t i = 1; i < Drawn.size(); ++i) {
      const float Step = FVector::Dist(Drawn[i].second, Drawn[i - 1].second);
      if (Step > MaxStep) {
        ++Snaps;
        EXPECT_NEAR(Step, Far.Size(), 60.f) << L.Name();  // the teleport, all at once
        continue;
      }
      FVector Truth;
      if (!Server.At(Drawn[i].first, Truth)) continue;
      // Across the teleport the server's path itself jumps.
      if (FVector::Dist(Truth, Drawn[i].second) > 1000.f) continue;
      Worst = FMath::Max(Worst, FVector::Dist(Truth, Drawn[i].second));
      ++Compared;
    }
    EXPECT_EQ(Snaps, Teleports) << L.Name();
    EXPECT_GT(Compared, 250) << L.Name();
    // Straight lines between states a twentieth of a second apart cut the
    // corners of a roll's start and end by a little; a lost state makes it two.
    EXPECT_LT(Worst, L.UnreliableLoss > 0.f ? 10.f : 5.f) << L.Name();
    // At rest at last, where the server has it.
    EXPECT_TRUE(Seen->GetActorLocation().Equals(Host->GetActorLocation(), 0.1f)) << L.Name();
  }
}

TEST_F(NetworkedMovement, AnOlderStateArrivingLateNeverWins) {
  FGameMachine* B = Join("Bob");
  H.Step(60);
  ACharacter* Host = PawnOf(*H.Host);
  ACharacter* Seen = On(*B, *H.Host, Host);
  ASSERT_TRUE(Host && Seen);
  // Keep the states the host sends while its dinosaur walks.
  std::vector<std::vector<uint8>> States;
  UNetDriver* D = H.Host->GetNetDriver();
  auto Inner = D->SendHook;
  D->SendHook = [&](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (Kind == ENetMessageKind::MoveCorrect) States.push_back(Payload);
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
  for (int i = 0; i < 30; ++i) {
    Host->AddMovementInput(FVector(0, 1, 0));
    H.Step();
  }
  D->SendHook = Inner;
  H.Step(60);
  ASSERT_FALSE(States.empty());
  const FVector Rest = Host->GetActorLocation();
  ASSERT_TRUE(Seen->GetActorLocation().Equals(Rest, 0.1f));
  // The same states again, late and out of order: none of them moves it back.
  const int32 FromServer = int32(B->GetEndpoint()->GetServerConnection()->GetId());
  for (size_t i = States.size(); i-- > 0;) {
    EXPECT_TRUE(B->GetNetDriver()->ReceiveMessage(FromServer, ENetMessageKind::MoveCorrect, States[i]));
    H.Step();
    EXPECT_TRUE(Seen->GetActorLocation().Equals(Rest, 0.1f)) << i;
  }
}

TEST_F(NetworkedMovement, AnIdleOwnerGoesQuietWakesAtOnceOnInputAndStillTakesABump) {
  FGameMachine* A = Join("Ann");
  ACharacter* Mine = PawnOf(*A);
  ACharacter* Server = ServerCopy(*A);
  ASSERT_TRUE(Mine && Server);
  int Moves = 0;
  UNetDriver* D = A->GetNetDriver();
  auto Inner = D->SendHook;
  D->SendHook = [&](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (Kind == ENetMessageKind::ClientMove) ++Moves;
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
  // Quiet means a lost acknowledgement too must be made good.
  const FLink Links[] = {{0.f, 0.f, 0.f}, {0.1f, 0.02f, 0.2f}};
  for (const FLink& L : Links) {
    L.Apply(H.Net);
    H.Net.SetSeed(5);
    H.Step(120);  // landed, settled, acknowledged
    Moves = 0;
    H.Step(180);
    EXPECT_EQ(Moves, 0) << L.Name();
    // Input: the move goes in the very frame it is made.
    Mine->AddMovementInput(FVector(1, 0, 0));
    H.Step();
    EXPECT_GE(Moves, 1) << L.Name();
    for (int i = 0; i < 30; ++i) {
      Mine->AddMovementInput(FVector(1, 0, 0));
      H.Step();
    }
    H.Step(120);
    EXPECT_TRUE(Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f)) << L.Name();
    Moves = 0;
    H.Step(120);
    EXPECT_EQ(Moves, 0) << L.Name();
    // A bump on the server moves a quiet owner all the same, and both end where the server has it.
    const FVector Before = Mine->GetActorLocation();
    Cast<AQuarbeltCharacter>(Server)->GetAcceleratingMovement()->ServerBump(FVector(0, 1, 0));
    ASSERT_TRUE(H.StepUntil([&] { return FVector::Dist(Mine->GetActorLocation(), Before) > 100.f; }, 60)) << L.Name();
    H.Step(240);
    EXPECT_GT(FVector::Dist(Server->GetActorLocation(), Before), 100.f) << L.Name();
    EXPECT_TRUE(Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f)) << L.Name();
    EXPECT_TRUE(Mine->GetCharacterMovement()->IsWalking()) << L.Name();
  }
  D->SendHook = Inner;
}

TEST_F(NetworkedMovement, AnotherPlayersDinosaurIsDrawnOnTheServersPathOverABadLink) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(60);
  ACharacter* Mine = PawnOf(*A);
  ACharacter* Server = ServerCopy(*A);
  ACharacter* Seen = On(*B, *A, Mine);
  ASSERT_TRUE(Mine && Server && Seen);
  // Its moves reach the server a few at a time and its states leave twenty
  // times a second: still the drawing keeps to where the server had it.
  const FLink Links[] = {{0.f, 0.f, 0.f}, {0.05f, 0.01f, 0.05f}, {0.1f, 0.04f, 0.05f}};
  for (const FLink& L : Links) {
    L.Apply(H.Net);
    H.Net.SetSeed(17);
    H.Step(240);
    FPath Path;
    std::vector<std::pair<double, FVector>> Drawn;
    for (int i = 0; i < 240; ++i) {
      const float Angle = float(i) * 0.02f;
      Mine->AddMovementInput(FVector(std::cos(Angle), std::sin(Angle), 0.f));
      if (i == 90) Cast<AQuarbeltCharacter>(Mine)->StartAccelerating();
      if (i == 150) Cast<AQuarbeltCharacter>(Mine)->StopAccelerating();
      H.Step();
      Path.Points.emplace_back(H.Host->GetNetDriver()->GetNetTime(), Server->GetActorLocation());
      Drawn.emplace_back(B->GetNetDriver()->GetRemoteDrawTime(), Seen->GetActorLocation());
    }
    float Worst = 0.f;
    int Compared = 0;
    for (const auto& [T, At] : Drawn) {
      FVector Truth;
      if (!Path.At(T, Truth)) continue;
      Worst = FMath::Max(Worst, FVector::Dist(Truth, At));
      ++Compared;
    }
    EXPECT_GT(Compared, 180) << L.Name();
    // The server's own path steps a few moves at a time: within two frames of
    // a roll, three when a lost state doubles the stretch drawn straight.
    const float Frames = L.UnreliableLoss > 0.f ? 3.f : 2.f;
    EXPECT_LT(Worst, Frames * 1200.f * FNetHarness::Dt) << L.Name();
    H.Step(120);
    EXPECT_TRUE(Seen->GetActorLocation().Equals(Server->GetActorLocation(), 0.1f)) << L.Name();
  }
}

// The owner's own state comes back as "as you said" while the server agrees
// with the check its moves carry, over a bad link too; a change only the
// server made still reaches it whole.
TEST_F(NetworkedMovement, AnOwnerTheServerAgreesWithHearsAsYouSaidAndStillTakesTheServersChanges) {
  FGameMachine* A = Join("Ann");
  H.Step(60);
  ACharacter* Mine = PawnOf(*A);
  ACharacter* Server = ServerCopy(*A);
  ASSERT_TRUE(Mine && Server);
  const FNetGUID G = A->GetNetDriver()->GetGUID(Mine);
  int Said = 0, Whole = 0;
  UNetDriver* D = H.Host->GetNetDriver();
  auto Inner = D->SendHook;
  D->SendHook = [&](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (Kind == ENetMessageKind::MoveCorrect) {
      FArchive Ar(Payload);
      FMoveStatesHeader Hd;
      Hd.Serialize(Ar);
      for (FMoveStateMessage M; Ar.Remaining() > 0;) {
        M.ServerTimeMs = Hd.ServerTimeMs;
        if (!M.SerializeEntry(Ar)) break;
        if (M.GUID == G && M.bAckOnly && M.RefAgeMs == 0) ++Said;
        if (M.GUID == G && !M.bAckOnly) ++Whole;
      }
    }
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
  H.Net.SetConditions({.Latency = 0.05f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});
  const int32 Replays = A->GetNetDriver()->GetCounters().MoveReplays;
  for (int i = 0; i < 180; ++i) {
    const float Angle = float(i) * 0.03f;
    Mine->AddMovementInput(FVector(std::cos(Angle), std::sin(Angle), 0));
    H.Step();
  }
  H.Step(60);
  EXPECT_GT(Said, 3 * Whole) << Said << " said, " << Whole << " whole";
  // Jitter may bunch moves past the time the server lets a client spend: one correction at most.
  EXPECT_LE(A->GetNetDriver()->GetCounters().MoveReplays - Replays, 1);
  EXPECT_TRUE(Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f));

  // The server puts it elsewhere: what the owner said no longer holds.
  const FVector There = Server->GetActorLocation() + FVector(300, 0, 0);
  Server->SetActorLocation(There);
  const int WholeBefore = Whole;
  EXPECT_TRUE(H.StepUntil([&] { return Mine->GetActorLocation().Equals(There, 1.f); }, 120));
  EXPECT_GT(Whole, WholeBefore);
  D->SendHook = Inner;
}

// While its dinosaur moves, a client's acknowledgements ride in its moves
// rather than in messages of their own, and over a lossy link with repeats
// and reordering on both streams they still settle the host's updates: few
// count as lost, the last value arrives and nothing goes again after it.
TEST_F(NetworkedMovement, AcknowledgementsRidingInTheMovesSettleTheHostsUpdates) {
  FGameMachine* A = Join("Ann");
  H.Step(60);
  ACharacter* Mine = PawnOf(*A);
  ASSERT_NE(Mine, nullptr);
  auto* Count = H.Host->GetWorld()->SpawnActor<AMovingCount>();
  ASSERT_TRUE(H.StepUntil([&] { return A->GetNetDriver()->FindActorByGUID(H.Host->GetNetDriver()->GetGUID(Count)); }));
  auto* Seen = Cast<AMovingCount>(A->GetNetDriver()->FindActorByGUID(H.Host->GetNetDriver()->GetGUID(Count)));
  ASSERT_NE(Seen, nullptr);
  int Riding = 0, Alone = 0;
  UNetDriver* D = A->GetNetDriver();
  auto Inner = D->SendHook;
  D->SendHook = [&](int32 Conn, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    if (Kind == ENetMessageKind::PropsAck) ++Alone;
    FClientMoveMessage M;
    FArchive Ar(Payload);
    if (Kind == ENetMessageKind::ClientMove && M.Serialize(Ar) && M.bAck) ++Riding;
    Inner(Conn, Kind, std::move(Payload), bReliable);
  };
  qbtest::FLossyLink{.Latency = 0.05f, .Loss = 0.1f}.Apply(H.Net);
  H.Net.SetSeed(23);
  UNetConnection* C = H.Host->GetNetDriver()->GetClientConnections().at(0);
  const int32 SentBefore = C->PropertyUpdatesSent, LostBefore = C->PropertyUpdatesLost;
  for (int i = 0; i < 300; ++i) {
    const float Angle = float(i) * 0.02f;
    Mine->AddMovementInput(FVector(std::cos(Angle), std::sin(Angle), 0));
    if (i % 4 == 0) ++Count->Count;
    H.Step();
  }
  const int32 Sent = C->PropertyUpdatesSent - SentBefore, Lost = C->PropertyUpdatesLost - LostBefore;
  EXPECT_GT(Sent, 60);
  // About the link's loss, not every update for want of an acknowledgement.
  EXPECT_LT(Lost, Sent / 4) << Lost << " of " << Sent << " lost";
  EXPECT_GT(Riding, 4 * Alone) << Riding << " riding, " << Alone << " alone";
  EXPECT_EQ(H.Host->GetNetDriver()->GetCounters().StrayAcks, 0);
  EXPECT_TRUE(H.StepUntil([&] { return Seen->Count == Count->Count; }, 120));
  H.Step(60);
  const int32 Settled = C->PropertyUpdatesSent;
  H.Step(120);
  EXPECT_EQ(C->PropertyUpdatesSent, Settled);
  D->SendHook = Inner;
}
