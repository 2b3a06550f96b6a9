// The reward panel follows one player's island data and shows the units of
// the resources its three widgets know.
#include <gtest/gtest.h>

#include "engine/runtime/GameMachine.h"
#include "quarbelt/minigames/RewardWidgets.h"

namespace {
// Opens a map on one machine and creates a reward panel for its local player. Each of the three
// widgets is tied to one resource in SetUp, and the tests then change player states and look at
// what the widgets show.
class RewardPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
    PC = M.GetWorld()->GetFirstPlayerController();
    PS = PC->GetPlayerState<ACustomPlayerState>();
    Panel = UUserWidget::Create<UPlayerRewardPanel>(PC);
    ASSERT_TRUE(PS && Panel && Wood() && Rock() && Gas());
    auto* Cat = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
    // The widgets are matched to reward entries by these resources: wood_r for wood, stone_r for
    // rock and crystal_r for gas.
    Wood()->SetResourceElement(Cat->GetResourceElementById("wood_r"));
    Rock()->SetResourceElement(Cat->GetResourceElementById("stone_r"));
    Gas()->SetResourceElement(Cat->GetResourceElementById("crystal_r"));
    ASSERT_TRUE(Wood()->GetResourceElement() && Rock()->GetResourceElement() && Gas()->GetResourceElement());
  }
  UMinigameRewardResourceWidget* Wood() { return Panel->GetWoodResourceWidget(); }
  UMinigameRewardResourceWidget* Rock() { return Panel->GetRockResourceWidget(); }
  UMinigameRewardResourceWidget* Gas() { return Panel->GetGasResourceWidget(); }
  // Copies the whole island data and swaps the resource list alone, so the player's other island
  // data goes back unchanged.
  void Reward(ACustomPlayerState* P, std::vector<FResourceCount> Counts) {
    FIslandPlayerDTO D = P->GetIslandData();
    D.Reward.RewardedResourcesIds = std::move(Counts);
    P->SetIslandData(D);
  }
  FGameMachine M;
  APlayerController* PC = nullptr;
  ACustomPlayerState* PS = nullptr;
  UPlayerRewardPanel* Panel = nullptr;
};
}  // namespace

TEST_F(RewardPanel, ShowsTheLinkedRewardAndFollowsItsUpdates) {
  // Mixes the cases: stone_r has units, wood_r has zero, and iron_r and nosuch_r belong to none of
  // the three widgets and must be passed over.
  Reward(PS, {{"stone_r", 4}, {"iron_r", 2}, {"nosuch_r", 9}, {"wood_r", 0}});
  // Starts from visibilities that differ from the expected ones, so the checks below prove what
  // Init changed and what it left alone.
  Wood()->SetVisibility(ESlateVisibility::Visible);
  Gas()->SetVisibility(ESlateVisibility::Hidden);
  Panel->Init(PS, 2);
  EXPECT_EQ(Panel->GetPosition(), 2);
  EXPECT_EQ(Panel->GetLinkedPlayerState(), PS);
  EXPECT_EQ(Rock()->GetResourceCount(), 4);
  EXPECT_EQ(Rock()->GetVisibility(), ESlateVisibility::SelfHitTestInvisible);
  EXPECT_EQ(Wood()->GetResourceCount(), 0);
  EXPECT_EQ(Wood()->GetVisibility(), ESlateVisibility::Collapsed);
  // Nothing targets the gas widget: it keeps what it had.
  EXPECT_EQ(Gas()->GetVisibility(), ESlateVisibility::Hidden);

  Reward(PS, {{"crystal_r", 3}});
  // Broadcasts empty data on purpose: the gas widget still shows 3, so the panel reads the linked
  // player state and not the data passed along.
  PS->OnIslandDataUpdated.Broadcast(FIslandPlayerDTO{});
  EXPECT_EQ(Gas()->GetResourceCount(), 3);
  EXPECT_EQ(Gas()->GetVisibility(), ESlateVisibility::SelfHitTestInvisible);
  // stone_r is gone from the new reward, yet its widget keeps the 4 from before, since an update
  // touches just the widgets whose resource is listed.
  EXPECT_EQ(Rock()->GetResourceCount(), 4);
}

TEST_F(RewardPanel, InitTwiceBindsOnceAndMovingTheLinkLetsTheOldPlayerGo) {
  // Counted first because the player state may already have other listeners; the panel may add one
  // to this number, however often Init runs.
  const int32 Before = PS->OnIslandDataUpdated.NumBindings();
  Panel->Init(PS, 0);
  Panel->Init(PS, 1);
  EXPECT_EQ(PS->OnIslandDataUpdated.NumBindings(), Before + 1);

  auto* Other = M.GetWorld()->SpawnActor<ACustomPlayerState>();
  Panel->Init(Other, 3);
  EXPECT_EQ(PS->OnIslandDataUpdated.NumBindings(), Before);
  Reward(PS, {{"wood_r", 6}});
  // If the panel still followed the old player, wood would now show 6.
  PS->OnIslandDataUpdated.Broadcast(PS->GetIslandData());
  EXPECT_EQ(Wood()->GetResourceCount(), 0);

  // No player state: the widgets stay as they were and nobody is followed.
  Reward(Other, {{"wood_r", 2}});
  Panel->Init(Other, 0);
  // Unlinks the panel: the binding on Other goes away, while the wood widget keeps the 2 it
  // showed.
  Panel->Init(nullptr, 0);
  EXPECT_EQ(Wood()->GetResourceCount(), 2);
  EXPECT_EQ(Panel->GetLinkedPlayerState(), nullptr);
  EXPECT_EQ(Other->OnIslandDataUpdated.NumBindings(), 0);
}
