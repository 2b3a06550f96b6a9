// The campaign's end on a host and two clients over a link that delays,
// loses, duplicates and reorders: each machine plays the end itself from its
// own copy of the match state, and every one of them names the same winner,
// crashes the same rockets and stops each count at the same energy, ties
// included, whatever order its list of players came in.
#include <gtest/gtest.h>

#include <set>

#include "content/Blueprints/IslandHUDContentClasses.h"
#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "engine/gameframework/GameModeBase.h"
#include "support/IslandPartyEnv.h"

namespace {
using qbtest::ControllerOf;
using qbtest::GameStateOf;
using qbtest::SeatOn;

class NetworkedCinematicEnd : public qbtest::FIslandPartyTest {
 protected:
  void SetUp() override {
    UseBadLink();
    FIslandPartyTest::SetUp();
  }
  static ACinematicEndActor* EndOn(FGameMachine& M) {
    return Cast<ACinematicEndActor>(M.GetWorld()->FindActorByName(FName("CinematicEnd")));
  }
  static AIslandRocket* RocketOn(FGameMachine& M, int32 I) {
    return Cast<AIslandRocket>(M.GetWorld()->FindActorByName(FName("LaunchPadRocket_" + std::to_string(I))));
  }
  std::vector<FGameMachine*> All() { return {H.Host.get(), A, B}; }
};
}  // namespace

TEST_F(NetworkedCinematicEnd, EveryMachineNamesTheSameWinnerAndCrashesTheSameRockets) {
  FGameMachine* Host = H.Host.get();
  AIslandPlayerState* HostOwn = SeatOn(*Host, *Host);
  ASSERT_TRUE(HostOwn && AnnOnHost && BobOnHost);
  // Ann and Bob tie at the top; the one with the lower player index wins.
  HostOwn->ServerAddEnergy(15);
  AnnOnHost->ServerAddEnergy(40);
  BobOnHost->ServerAddEnergy(40);
  const int32 Expected = std::min(AnnOnHost->GetCachedPlayerIndex(), BobOnHost->GetCachedPlayerIndex());
  const int32 HostIndex = HostOwn->GetCachedPlayerIndex();
  std::set<int32> Seats{HostIndex, AnnOnHost->GetCachedPlayerIndex(), BobOnHost->GetCachedPlayerIndex()};
  ASSERT_EQ(Seats, (std::set<int32>{0, 1, 2}));
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All())
      for (FGameMachine* Owner : All()) {
        AIslandPlayerState* PS = SeatOn(*M, *Owner);
        AIslandPlayerState* OnHost = SeatOn(*Host, *Owner);
        if (!PS || PS->GetEnergyCount() != OnHost->GetEnergyCount() ||
            PS->GetCachedPlayerIndex() != OnHost->GetCachedPlayerIndex())
          return false;
      }
    return true;
  }, 1200));
  for (FGameMachine* M : All()) ASSERT_EQ(EndOn(*M)->GetActualStep(), ECinematicEndStep::NONE);

  auto* GM = Cast<AGameMode>(Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(GM, nullptr);
  GM->EndMatch();
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All())
      if (EndOn(*M)->GetActualStep() != ECinematicEndStep::CREDIT) return false;
    return true;
  }, 60 * 25));

  for (FGameMachine* M : All()) {
    SCOPED_TRACE(M == Host ? "host" : M == A ? "Ann" : "Bob");
    ACinematicEndActor* End = EndOn(*M);
    EXPECT_EQ(End->GetWinnerID(), Expected);
    ASSERT_NE(End->GetWinner(), nullptr);
    EXPECT_EQ(End->GetWinner()->GetCachedPlayerIndex(), Expected);
    EXPECT_EQ(End->GetScoreByIndex(Expected), 40.f);
    EXPECT_EQ(End->GetScoreByIndex(HostIndex), 15.f);
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(RocketOn(*M, i)->GetIsCrashed(), i != Expected) << "rocket " << i;
    EXPECT_FALSE(RocketOn(*M, 3)->GetIsLaunching());  // nobody sits there
    // Each machine shows its own end to its own player.
    APlayerController* PC = ControllerOf(*M);
    EXPECT_EQ(PC->GetViewTarget(), End);
    auto* HUD = Cast<AIslandDinoHUD>(PC->GetHUD());
    ASSERT_TRUE(HUD && HUD->GetEndGameWidget());
    EXPECT_EQ(HUD->GetEndGameWidget()->GetCinematicEndActor(), End);
    EXPECT_TRUE(GameStateOf(*M)->CanSkipCinematic);
  }
}

TEST_F(NetworkedCinematicEnd, AJoiningClientsHUDBindsOnTheFirstFrameOnWhichBothStatesAreThereAndOnlyOnce) {
  FGameMachine* Cid = H.AddClient("?Name=Cid");
  ASSERT_NE(Cid, nullptr);
  auto MainWidgetsShown = [&] {
    int32 N = 0;
    for (UUserWidget* W : FViewport::For(Cid->GetWorld()).GetWidgets()) N += W->IsA(UIslandMainWidget::StaticClass());
    return N;
  };
  bool bBothBefore = false, bBound = false;
  for (int Frame = 0; Frame < 1200 && !bBound; ++Frame) {
    H.Step();
    UWorld* W = Cid->GetWorld();
    APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
    auto* HUD = PC ? Cast<AIslandDinoHUD>(PC->GetHUD()) : nullptr;
    bBound = HUD && HUD->GetIsMainWidgetBound();
    // The HUD and both states there when this frame began: its tick must have bound.
    if (bBothBefore) {
      ASSERT_TRUE(bBound) << "frame " << Frame;
    }
    if (!bBound && W) {
      ASSERT_EQ(MainWidgetsShown(), 0) << "frame " << Frame;
    }
    bBothBefore = HUD && Cast<AIslandPlayerState>(PC->GetPlayerState()) && Cast<AIslandGameState>(W->GetGameState());
  }
  ASSERT_TRUE(bBound);
  H.Step(30);
  EXPECT_EQ(MainWidgetsShown(), 1);
  // Cid's own stock, granted on the host, reaches the HUD's main widget.
  AIslandPlayerState* CidOnHost = SeatOn(*H.Host, *Cid);
  ASSERT_NE(CidOnHost, nullptr);
  CidOnHost->ServerAddResourceById("wood_r", 6);
  auto* Main = Cast<UWBP_IslandMainWidget>(Cast<AIslandDinoHUD>(ControllerOf(*Cid)->GetHUD())->GetMainWidget());
  ASSERT_NE(Main, nullptr);
  ASSERT_TRUE(H.StepUntil([&] {
    UWBP_ResourceLine* Line = Main->FindResourceLine("wood_r");
    return Line && Line->CountText && Line->CountText->GetText().ToString() == "6";
  }, 1200));
}
