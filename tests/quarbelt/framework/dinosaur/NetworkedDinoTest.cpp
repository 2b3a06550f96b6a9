// The dinosaur's roll, stamina, bumps and skin calls across a real host and clients.
#include <gtest/gtest.h>

#include <functional>

#include "engine/replication/NetDriver.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

class NetworkedDino : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(H.StartHost("DevArena_Lvl")); }
  FGameMachine* Join(const std::string& Name) {
    FGameMachine* C = H.AddClient("?Name=" + Name);
    EXPECT_NE(C, nullptr);
    EXPECT_TRUE(H.StepUntil([&] { return C && PawnOf(*C); }));
    return C;
  }
  static AQuarbeltCharacter* PawnOf(FGameMachine& M) {
    APlayerController* PC = M.GetWorld() ? M.GetWorld()->GetFirstPlayerController() : nullptr;
    return PC ? Cast<AQuarbeltCharacter>(PC->GetPawn()) : nullptr;
  }
  static AQuarbeltCharacter* On(FGameMachine& M, FGameMachine& From, AActor* A) {
    return Cast<AQuarbeltCharacter>(M.GetNetDriver()->FindActorByGUID(From.GetNetDriver()->GetGUID(A)));
  }
  FNetHarness H;
};
}  // namespace

TEST_F(NetworkedDino, ARollStartedByTheOwnerRunsOnTheServerAndShowsEverywhere) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Net.SetLatency(0.05f);
  H.Step(60);
  AQuarbeltCharacter* Mine = PawnOf(*A);
  AQuarbeltCharacter* Server = On(*H.Host, *A, Mine);
  AQuarbeltCharacter* Seen = On(*B, *A, Mine);
  ASSERT_TRUE(Mine && Server && Seen);
  Mine->StartAccelerating();
  H.Step();
  EXPECT_TRUE(Mine->GetAcceleratingMovement()->IsRolling());  // predicted at once
  ASSERT_TRUE(H.StepUntil([&] { return Seen->GetAcceleratingMovement()->IsRolling(); }, 30));
  EXPECT_TRUE(Server->GetAcceleratingMovement()->IsRolling());
  Mine->StopAccelerating();
  H.Step(90);
  for (AQuarbeltCharacter* D : {Mine, Server, Seen}) {
    EXPECT_FALSE(D->GetAcceleratingMovement()->IsRolling());
    // The start's 5 and the spending came off everywhere.
    EXPECT_LT(D->GetActualStamina(), 100.f);
    EXPECT_TRUE(std::isfinite(D->GetActualStamina()));
  }
  EXPECT_TRUE(Mine->GetActorLocation().Equals(Server->GetActorLocation(), 1.f));
}

TEST_F(NetworkedDino, ClientsLearnTheDinosaursPlayerState) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(10);
  // Bob's copy of Ann's dinosaur heard of its player state when it arrived.
  AQuarbeltCharacter* Seen = On(*B, *A, PawnOf(*A));
  ASSERT_NE(Seen, nullptr);
  EXPECT_NE(Seen->GetPlayerState(), nullptr);
  std::vector<const APlayerState*> Heard;
  Seen->OnPlayerState.AddLambda([&](const APlayerState* PS) { Heard.push_back(PS); });
  Seen->OnRep_PlayerState();
  EXPECT_EQ(Heard, std::vector<const APlayerState*>{Seen->GetPlayerState()});
}

TEST_F(NetworkedDino, ABumpOnTheServerReachesEveryMachine) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(60);
  AQuarbeltCharacter* Server = On(*H.Host, *A, PawnOf(*A));
  AQuarbeltCharacter* Seen = On(*B, *A, PawnOf(*A));
  int Bumps = 0;
  Seen->GetAcceleratingMovement()->OnBumped.AddLambda([&] { ++Bumps; });
  Server->GetAcceleratingMovement()->ServerBump(FVector(1, 0, 0));
  ASSERT_TRUE(H.StepUntil([&] { return Bumps == 1; }, 30));
  EXPECT_TRUE(PawnOf(*A)->IsBumped());
  EXPECT_TRUE(Seen->IsBumped());
  // Landing ends it through the server's multicast.
  EXPECT_TRUE(H.StepUntil([&] { return !Seen->IsBumped() && !PawnOf(*A)->IsBumped(); }, 300));
}

TEST_F(NetworkedDino, SkinCallsForAnotherPlayersDinosaurAreRefusedAtTheServer) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(30);
  AQuarbeltCharacter* Victim = On(*H.Host, *A, PawnOf(*A));
  const int32 Before = Victim->GetSkinComponent()->GetSkinMaterialIndex();
  // Bob forges the call: the client side would not even send it for a pawn it does not own.
  const FFunctionInfo* F = AQuarbeltCharacter::StaticClass()->FindFunction("SetSkinMaterialIndex");
  ASSERT_NE(F, nullptr);
  FArchive Ar;
  FCallHeader Hd{B->GetNetDriver()->GetGUID(On(*B, *A, PawnOf(*A))), 0, F->NetIndex};
  Hd.Serialize(Ar);
  int32 Index = Before + 3;
  TPropTraits<int32>::Write(Index, Ar);
  const int32 Refused = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  B->GetNetDriver()->SendHook(B->GetNetDriver()->GetServerConnectionId(), ENetMessageKind::RemoteCall, Ar.TakeBytes(), true);
  H.Step(5);
  EXPECT_EQ(H.Host->GetNetDriver()->GetCounters().RefusedCalls, Refused + 1);
  EXPECT_EQ(Victim->GetSkinComponent()->GetSkinMaterialIndex(), Before);
  // The owner's own call goes through.
  PawnOf(*A)->SetSkinMaterialIndex(Before + 1);
  H.Step(5);
  EXPECT_EQ(Victim->GetSkinComponent()->GetSkinMaterialIndex(), Before + 1);
}

TEST_F(NetworkedDino, AStunOnTheServerShowsOnTheOwnerAndTheOthersAndEnds) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(30);
  AQuarbeltCharacter* Server = On(*H.Host, *A, PawnOf(*A));
  AQuarbeltCharacter* Seen = On(*B, *A, PawnOf(*A));
  AQuarbeltCharacter* Own = PawnOf(*A);
  ASSERT_TRUE(Server && Seen && Own);
  auto Stunned = [](AQuarbeltCharacter* D) {
    auto* M = D->GetAcceleratingMovement();
    return M->GetMovementMode() == EMovementMode::MOVE_Custom &&
           M->GetCustomMovementMode() == uint8(EMovementModeCustom::CUSTOM_Stun);
  };
  Server->GetAcceleratingMovement()->StunRequested = true;
  EXPECT_TRUE(H.StepUntil([&] { return Stunned(Server) && Stunned(Seen) && Stunned(Own); }, 120));
  Server->GetAcceleratingMovement()->StunRequested = false;
  EXPECT_TRUE(H.StepUntil([&] { return !Stunned(Server) && !Stunned(Seen) && !Stunned(Own); }, 120));
}

namespace {
// One way of holding the roll input, and how long the roll should then last.
enum class EHold { Tap, Press, UntilSpent };

// How the link between the machines behaves; another column is one more line in Apply.
struct FLink {
  float Latency = 0.f;
  float UnreliableLoss = 0.f;
  void Apply(FMemoryNetwork& Net) const {
    Net.SetLatency(Latency);
    Net.SetUnreliableLoss(UnreliableLoss);
  }
  std::string Name() const {
    return std::to_string(int(Latency * 1000)) + " ms, " + std::to_string(int(UnreliableLoss * 100)) + "% loss";
  }
};

// What one machine made of a roll: starts as content heard them, and how long
// it lasted in movement time. A server may run a lost message's moves in one
// frame, so its frames spent rolling are not the roll's length: the moves'
// own time is (the roll's clock as it ends), and for a machine that only
// draws the roll, the span of its drawing timeline (the server's clock).
struct FRollWatch {
  int Starts = 0;
  double Seconds = -1.0;  // the first roll's length, once it ended
  double StartedAt = 0.0;
  float StaminaAtStart = -1.f;  // what the first roll had left once its start was paid
  FDelegateHandle Handle;
  UAcceleratingAbilityMC* M = nullptr;
  std::function<double()> Timeline;  // set: lengths from this clock, not from the roll's own
  void Watch(AQuarbeltCharacter* D, std::function<double()> Clock = {}) {
    M = D->GetAcceleratingMovement();
    Timeline = std::move(Clock);
    Handle = D->MovementModeChangedDelegate.AddLambda([this](ACharacter*, EMovementMode Prev, uint8 PrevCustom) {
      const bool bWas = Prev == EMovementMode::MOVE_Custom && PrevCustom == uint8(EMovementModeCustom::CUSTOM_Accelerating);
      if (M->IsRolling() && !bWas) {
        if (Starts++ == 0) StaminaAtStart = M->GetStamina();
        if (Timeline) StartedAt = Timeline();
      }
      // Heard before the mode change resets the roll's clock.
      if (bWas && !M->IsRolling() && Seconds < 0.0) Seconds = Timeline ? Timeline() - StartedAt : double(M->TimeOnRoll);
    });
  }
};
}  // namespace

TEST_F(NetworkedDino, EveryRollRunsOnceAndAsLongOnTheOwnerAndTheServerOverABadLink) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  H.Step(60);
  AQuarbeltCharacter* Mine = PawnOf(*A);
  AQuarbeltCharacter* Server = On(*H.Host, *A, Mine);
  AQuarbeltCharacter* Seen = On(*B, *A, Mine);
  ASSERT_TRUE(Mine && Server && Seen);
  const FLink Links[] = {{0.f, 0.f},   {0.05f, 0.f},   {0.1f, 0.f},   {0.2f, 0.f},
                         {0.f, 0.05f}, {0.05f, 0.05f}, {0.1f, 0.05f}, {0.2f, 0.05f}};
  const float Early = Server->GetAcceleratingMovement()->earlyTimeRoll;
  struct FCase {
    EHold Hold;
    float Stamina;  // before the press
    float Seconds;  // how long the roll lasts, when the stamina does not decide
  };
  const FCase Cases[] = {{EHold::Tap, 100.f, Early}, {EHold::Press, 100.f, 1.5f}, {EHold::UntilSpent, 20.f, 0.f}};
  float Y = -4000.f;
  // Which packets a link loses changes with its seed: three of them.
  for (const uint64 Seed : {1ull, 2ull, 3ull})
  for (const FLink& L : Links) {
    L.Apply(H.Net);
    H.Net.SetSeed(Seed);
    H.Step(240);  // the others' drawing settles on the new link
    for (const FCase& K : Cases) {
      const std::string What = L.Name() + ", seed " + std::to_string(Seed) + ", hold " + std::to_string(int(K.Hold));
      // A clear lane along +Y, away from the others, and the stamina the case wants.
      Server->MulticastTeleporte(FVector(-2000.f, Y, Server->GetActorLocation().Z), FRotator(0, 90, 0));
      Y += 300.f;
      if (Y > -2000.f) Y = -4000.f;
      Server->SetActualStamina(K.Stamina);  // the server's to set; it reaches the owner with its movement
      ASSERT_TRUE(H.StepUntil([&] {
        // Both have it (the owner a little ahead: it regains as it predicts).
        auto Has = [&](AQuarbeltCharacter* D) {
          return D->GetActualStamina() >= K.Stamina - 0.01f && D->GetActualStamina() <= K.Stamina + 4.f;
        };
        return Has(Server) && Has(Mine) && Mine->GetCharacterMovement()->Velocity.IsZero();
      }, 300)) << What;
      H.Step(30);
      FRollWatch Own, Host, Other;
      Own.Watch(Mine);
      Host.Watch(Server);
      UNetDriver* SeenBy = B->GetNetDriver();
      Other.Watch(Seen, [SeenBy] { return SeenBy->GetRemoteDrawTime(); });
      const int32 Replays = A->GetNetDriver()->GetCounters().MoveReplays;
      Mine->StartAccelerating();
      const int HoldFrames = K.Hold == EHold::Tap ? 1 : (K.Hold == EHold::Press ? int(K.Seconds * 60.f + 0.5f) : 600);
      for (int i = 0; i < HoldFrames && (K.Hold != EHold::UntilSpent || i < 2 || Own.M->IsRolling()); ++i) H.Step();
      Mine->StopAccelerating();
      for (int i = 0; i < 120 + int(L.Latency * 60.f) * 3; ++i) H.Step();
      EXPECT_EQ(Own.Starts, 1) << What;
      EXPECT_EQ(Host.Starts, 1) << What;
      EXPECT_EQ(Other.Starts, 1) << What;
      // Lengths in movement time; each roll ended on every machine.
      for (FRollWatch* W : {&Own, &Host, &Other}) EXPECT_GT(W->Seconds, 0.0) << What;
      EXPECT_NEAR(Own.Seconds, Host.Seconds, 2.0 / 60.0) << What;
      // Held until spent: what was left once the start was paid, spent at its rate.
      const double Seconds = K.Hold == EHold::UntilSpent ? Own.StaminaAtStart / Own.M->modifierRollStamina : K.Seconds;
      EXPECT_NEAR(Own.Seconds, Seconds, 2.5 / 60.0) << What;
      // The others see a roll only in the states sent at the movement's
      // rate: each end shows up to one interval late, one more when the
      // state that carried it was lost.
      EXPECT_NEAR(Other.Seconds, Host.Seconds, 2.0 * UNetDriver::MoveSendInterval) << What;
      // The owner's guess agrees with the server's run of the same moves: at
      // most a hair of stamina at the very end of a roll held until spent.
      EXPECT_LE(A->GetNetDriver()->GetCounters().MoveReplays - Replays, 1) << What;
      for (FRollWatch* W : {&Own, &Host, &Other}) W->M->GetCharacterOwner()->MovementModeChangedDelegate.Remove(W->Handle);
    }
  }
}

TEST_F(NetworkedDino, ABumpBetweenTwoDinosaursReachesEveryClientOnceOverALossyLink) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  FGameMachine* C = Join("Cid");
  H.Step(60);
  AQuarbeltCharacter* Roller = PawnOf(*A);
  AQuarbeltCharacter* RollerOnHost = On(*H.Host, *A, Roller);
  AQuarbeltCharacter* TargetOnHost = On(*H.Host, *B, PawnOf(*B));
  // Bob's dinosaur as each client has it: its owner's, and the others' copies.
  const std::pair<const char*, AQuarbeltCharacter*> Targets[] = {
      {"Ann", On(*A, *B, PawnOf(*B))}, {"Bob", PawnOf(*B)}, {"Cid", On(*C, *B, PawnOf(*B))}};
  ASSERT_TRUE(Roller && RollerOnHost && TargetOnHost);
  for (auto [Who, D] : Targets) ASSERT_NE(D, nullptr) << Who;
  const float Z = RollerOnHost->GetActorLocation().Z;
  On(*H.Host, *C, PawnOf(*C))->MulticastTeleporte(FVector(3000.f, -3000.f, Z), FRotator());
  // Several bumps per link, so that the lossy ones lose some of the bumps' own packets.
  constexpr int BumpsPerLink = 6;
  uint64 LostOnLossyLinks = 0;
  int Lane = 0;
  for (const qbtest::FLossyLink& L : qbtest::FLossyLink::Table()) {
    L.Apply(H.Net);
    const uint64 LostBefore = H.Net.GetCounters(EChannel::Reliable).Lost;
    for (int Bump = 0; Bump < BumpsPerLink; ++Bump) {
      SCOPED_TRACE(L.Name() + ", bump " + std::to_string(Bump));
      H.Step(240);  // the last bump is over and the drawing settled on the link
      // A lane of its own: Bob stands in Ann's way, facing her.
      const float Y = -4000.f + 400.f * float(Lane++ % 20);
      const FVector From(-2000.f, Y, Z), To(-1600.f, Y, Z);
      RollerOnHost->MulticastTeleporte(From, FRotator(0, 0, 0));
      TargetOnHost->MulticastTeleporte(To, FRotator(0, 180, 0));
      ASSERT_TRUE(H.StepUntil([&] {
        return Roller->GetActorLocation().Equals(From, 5.f) && RollerOnHost->GetActorLocation().Equals(From, 5.f) &&
               TargetOnHost->GetActorLocation().Equals(To, 5.f) && Roller->GetCharacterMovement()->Velocity.IsZero();
      }, 300));
      H.Step(30);
      uint64 Frame = 0;
      int Fired = 0;
      uint64 FiredFrame = 0;
      auto* HostMC = TargetOnHost->GetAcceleratingMovement();
      const FDelegateHandle HostHandle = HostMC->OnBumped.AddLambda([&] {
        if (!Fired++) FiredFrame = Frame;
      });
      int Heard[3] = {0, 0, 0};
      uint64 HeardFrame[3] = {0, 0, 0};
      FDelegateHandle Handles[3];
      for (int i = 0; i < 3; ++i)
        Handles[i] = Targets[i].second->GetAcceleratingMovement()->OnBumped.AddLambda([&, i] {
          if (!Heard[i]++) HeardFrame[i] = Frame;
        });
      auto Step = [&] {
        H.Step();
        ++Frame;
      };
      // A one-frame tap: a roll of the shortest time, into Bob.
      Roller->StartAccelerating();
      Step();
      Roller->StopAccelerating();
      for (int i = 0; i < 600 && !Fired; ++i) Step();
      ASSERT_EQ(Fired, 1);
      // Then long enough for every late copy, repeat and resend to have come.
      for (int i = 0; i < int(L.EventBound() * 60.f) + 120; ++i) Step();
      EXPECT_EQ(Fired, 1);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Heard[i], 1) << Targets[i].first;
        if (Heard[i]) {
          EXPECT_LE(float(HeardFrame[i] - FiredFrame) / 60.f, L.EventBound()) << Targets[i].first;
        }
        Targets[i].second->GetAcceleratingMovement()->OnBumped.Remove(Handles[i]);
      }
      HostMC->OnBumped.Remove(HostHandle);
    }
    if (L.Loss > 0.f) LostOnLossyLinks += H.Net.GetCounters(EChannel::Reliable).Lost - LostBefore;
  }
  // The table is worth something only if the lossy links did lose reliable packets.
  EXPECT_GT(LostOnLossyLinks, 0u);
}

TEST_F(NetworkedDino, AOneFrameTapReachesTheServerUnderHeavyReordering) {
  FGameMachine* A = Join("Ann");
  H.Step(30);
  AQuarbeltCharacter* Mine = PawnOf(*A);
  AQuarbeltCharacter* Server = On(*H.Host, *A, Mine);
  ASSERT_TRUE(Mine && Server);
  // Many taps: stamina is not what this is about.
  Server->GetAcceleratingMovement()->ServerSetRollNeedStamina(false);
  H.Step(60);
  ASSERT_FALSE(Mine->GetAcceleratingMovement()->RollNeedStamina);
  FLinkConditions Bad;
  Bad.Latency = 0.2f;
  Bad.Reorder = 0.1f;
  H.Net.SetConditions(Bad);
  H.Net.SetSeed(5);
  H.Step(60);
  FRollWatch Host;
  Host.Watch(Server);
  // Walking the whole time, so a move goes with every frame and a reordered
  // message can overtake the one that carried the tap by many moves.
  constexpr int Taps = 60;
  const FVector Lane(-2000.f, -3000.f, Server->GetActorLocation().Z);
  for (int Tap = 0; Tap < Taps; ++Tap) {
    Server->MulticastTeleporte(Lane, FRotator(0, 90, 0));  // back to the start of the lane
    for (int i = 0; i < 90; ++i) {
      Mine->AddMovementInput(FVector(0.f, 1.f, 0.f));
      if (i == 45) Mine->StartAccelerating();
      H.Step();
      if (i == 45) Mine->StopAccelerating();
    }
  }
  H.Step(60);
  EXPECT_EQ(Host.Starts, Taps);
  Server->MovementModeChangedDelegate.Remove(Host.Handle);
}
