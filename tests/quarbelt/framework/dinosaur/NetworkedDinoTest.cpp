// The dinosaur's roll, stamina, bumps and skin calls across a real host and clients.
#include <gtest/gtest.h>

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
