// The base game mode's server-side rules, on a standalone world.
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"

namespace {
// A controller that seats its player by the start it gets, as a lane game does.
class ASeatedTestController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(ASeatedTestController, ACustomQuarbeltPlayerController)
  void OnFreePlayerStartTaken(int32 Position) override { Seat = Position; }
  int32 Seat = -1;
};

bool IsUsed(const APlayerStart* S) {
  return std::find(S->Tags.begin(), S->Tags.end(), FName("Used")) != S->Tags.end();
}

class CustomGameModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
    W = M.GetWorld();
    GM = Cast<ACustomGameMode>(W->GetAuthGameMode());
    GS = Cast<ACustomGameState>(W->GetGameState());
    ASSERT_TRUE(GM && GS);
    ASSERT_EQ(GM->GetCachedPlayerStarts().size(), 4u);
    // The local player already took a start; begin from a fresh map.
    for (auto& S : GM->GetCachedPlayerStarts()) S->Tags.clear();
  }
  FGameMachine M;
  UWorld* W = nullptr;
  ACustomGameMode* GM = nullptr;
  ACustomGameState* GS = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(ASeatedTestController, "/Script/Tests", CLASS_None) {}

TEST_F(CustomGameModeTest, StartsAreHandedOutInOrderAndReusedWhenAllAreTaken) {
  const auto& Starts = GM->GetCachedPlayerStarts();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(GM->RetrieveFreePlayerStart(nullptr), Starts[i].Get()) << i;
  for (auto& S : Starts) EXPECT_TRUE(IsUsed(S.Get()));
  // A fifth player: every tag goes, and the first start alone is taken again.
  EXPECT_EQ(GM->RetrieveFreePlayerStart(nullptr), Starts[0].Get());
  EXPECT_TRUE(IsUsed(Starts[0].Get()));
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(IsUsed(Starts[i].Get())) << i;
  EXPECT_EQ(GM->RetrieveFreePlayerStart(nullptr), Starts[1].Get());
}

TEST_F(CustomGameModeTest, AUsedTagInAnyCaseMarksAStartTaken) {
  const auto& Starts = GM->GetCachedPlayerStarts();
  Starts[0]->Tags.push_back(FName("USED"));
  EXPECT_EQ(GM->ChoosePlayerStart(nullptr), Starts[1].Get());
}

TEST_F(CustomGameModeTest, AControllerLearnsThePositionOfItsStart) {
  auto* PC = W->SpawnActor<ASeatedTestController>();
  ASSERT_NE(PC, nullptr);
  GM->RetrieveFreePlayerStart(nullptr);
  GM->RetrieveFreePlayerStart(nullptr);
  EXPECT_EQ(GM->RetrieveFreePlayerStart(PC), GM->GetCachedPlayerStarts()[2].Get());
  EXPECT_EQ(PC->Seat, 2);
  // The wrap-around hands out a start without a seat.
  GM->RetrieveFreePlayerStart(nullptr);
  PC->Seat = -1;
  GM->RetrieveFreePlayerStart(PC);
  EXPECT_EQ(PC->Seat, -1);
}

TEST_F(CustomGameModeTest, EveryoneIsReadyOnlyWhenEachCustomPlayerStateIs) {
  auto* Local = Cast<ACustomPlayerState>(W->GetFirstPlayerController()->GetPlayerState());
  ASSERT_NE(Local, nullptr);
  auto* Second = W->SpawnActor<ACustomPlayerState>();
  W->SpawnActor<APlayerState>();  // not a custom one: never asked
  ASSERT_EQ(GS->PlayerArray.size(), 3u);
  struct Case {
    bool First, Second, Expected;
  };
  for (Case C : {Case{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}}) {
    Local->ServerSetIsReady(C.First);
    Second->ServerSetIsReady(C.Second);
    EXPECT_EQ(GM->AllPlayerIsReady(), C.Expected) << C.First << C.Second;
  }
  GS->PlayerArray.clear();
  Local->ServerSetIsReady(false);
  EXPECT_TRUE(GM->AllPlayerIsReady());  // nobody to wait for
}

TEST(CustomGameModePartySize, ALaterModeKeepsThePartySizeOfTheFirst) {
  FGameMachine M;
  auto* GI = Cast<UQuarbeltGameInstance>(M.GetGameInstance());
  ASSERT_NE(GI, nullptr);
  // A first map whose mode proposes 2.
  UWorld* First = NewObject<UWorld>();
  First->SetGameInstance(GI);
  First->SpawnActor<ACustomGameState>();
  auto* FirstMode = First->SpawnActor<ACustomGameMode>();
  ASSERT_EQ(FirstMode->PartyPlayerMax, 2);
  First->BeginPlay();
  EXPECT_EQ(GI->GetNumberPlayerParty(), 2);
  EXPECT_EQ(FirstMode->RetrieveFreePlayerStart(nullptr), nullptr);  // a map without starts
  First->CleanupWorld();
  // The arena's mode proposes 4 and is told 2, as is every machine.
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  auto* Arena = Cast<ACustomGameMode>(M.GetWorld()->GetAuthGameMode());
  ASSERT_NE(Arena, nullptr);
  EXPECT_EQ(Arena->PartyPlayerMax, 2);
  EXPECT_EQ(GI->GetNumberPlayerParty(), 2);
  EXPECT_EQ(Cast<ACustomGameState>(M.GetWorld()->GetGameState())->GetCachedPartyPlayerMax(), 2);
}
