// The island's widgets on clients: a client's main widget and task window
// follow the server's state as it arrives over a link that delays, loses,
// duplicates and reorders; a claim pressed in one client's window shows in
// every open window; a player who leaves drops off the others' boards.
#include <gtest/gtest.h>

#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandPartyEnv.h"

namespace {
using qbtest::ControllerOf;
using qbtest::GameStateOf;
using qbtest::SeatOn;

std::string TextOf(const UUserWidget* W, const char* Name) {
  auto* T = W ? Cast<UTextBlock>(W->GetWidgetFromName(Name)) : nullptr;
  return T ? T->GetText().ToString() : "<none>";
}

class NetworkedIslandWidgets : public qbtest::FIslandPartyTest {
 protected:
  void SetUp() override {
    // The bad link is chosen before the base fixture sets up the party; the other way round, that
    // setup would already have run without it.
    UseBadLink();
    FIslandPartyTest::SetUp();
  }
  // The HUD's road on a client: made, bound to the own player state, filled, shown.
  UWBP_IslandMainWidget* MainWidgetOn(FGameMachine& M) {
    auto* W = Cast<UWBP_IslandMainWidget>(
        UUserWidget::CreateWidgetInstance(*ControllerOf(M), UWBP_IslandMainWidget::StaticClass()));
    if (!W) return nullptr;
    // The widget takes its data from the machine's own copy of its own player, so what it shows
    // depends on what has reached that client.
    W->BindToPlayerState(SeatOn(M, M));
    W->InitWidget(SeatOn(M, M));
    W->AddToViewport();
    return W;
  }
  UWBP_DeliveryTasks* TaskWindowOn(FGameMachine& M) {
    auto* W = Cast<UWBP_DeliveryTasks>(UUserWidget::CreateWidgetInstance(*ControllerOf(M), UWBP_DeliveryTasks::StaticClass()));
    if (W) W->AddToViewport();
    return W;
  }
  // Entries are found by task id, not by their place in the window. A null result means the window
  // has no entry for that task.
  static UWBP_TaskEntry* EntryOf(UWBP_DeliveryTasks* W, const FGuid& Id) {
    auto It = W->TasksWidgets.find(Id);
    return It == W->TasksWidgets.end() ? nullptr : Cast<UWBP_TaskEntry>(It->second.Get());
  }
  // Focus comes first, because it decides which widget the key goes to. The press counts on the
  // release of Enter, so no key-down is sent.
  static void Press(FGameMachine& M, UWidget* Entry) {
    Entry->SetKeyboardFocus();
    FViewport::For(M.GetWorld()).ReleaseKey("Enter");
  }
};
}  // namespace

TEST_F(NetworkedIslandWidgets, AClientsMainWidgetFollowsTheServersStateAndDropsAPlayerWhoLeaves) {
  // The widget is made before anything is granted, so what it shows later must have come through
  // updates and not from its first filling.
  UWBP_IslandMainWidget* W = MainWidgetOn(*A);
  ASSERT_TRUE(W && W->ScoreBoardWidget);
  auto* Board = Cast<UWBP_ScoreBoard>(W->ScoreBoardWidget.Get());
  AnnOnHost->ServerAddResourceById("wood_r", 5);
  AnnOnHost->ServerTryAddResourceToCarry("iron_r");
  AnnOnHost->ServerAddUpgrade({"speed_u", utMk2});
  AnnOnHost->ServerAddEnergy(20);
  BobOnHost->ServerAddEnergy(70);
  auto* Iron = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>()->GetResourceElementById("iron_r");
  // Compares the element itself, not its id, which works because the subsystem belongs to the
  // engine that the machines in this process share. The first center slot decides.
  auto CenterHolds = [&](UResourceElement* E) {
    for (UWBP_InventorySlot* S : W->GetInventorySlots())
      if (S->SlotType == UIslandInventorySlotType::CenterSlot) return S->ElementInSlot.Get() == E;
    return false;
  };
  // Bob's 70 energy puts him above Ann's 20, so this checks the order of the board along with its
  // texts.
  ASSERT_TRUE(H.StepUntil([&] {
    std::vector<UWBP_PlayerScoreLine*> L = Board->GetLines();
    return TextOf(W->FindResourceLine("wood_r"), "CountText") == "5" && CenterHolds(Iron) &&
           W->UpgradesPanel->UpgradeWidgets[0]->Upgrade == FDinoUpgrade{"speed_u", utMk2} &&
           TextOf(L[0], "PlayerNameText") == "Bob" && TextOf(L[0], "EnergyText") == "70" &&
           TextOf(L[1], "PlayerNameText") == "Ann" && TextOf(L[1], "EnergyText") == "20";
  }, 1200));

  // Bob leaves: Ann's board stops listing him, and later redraws read only those still here.
  ASSERT_EQ(Board->GetSortedPlayerStates().size(), GameStateOf(*A)->GetIslandPlayerState().size());
  // The weak pointer tells when Ann's machine has really destroyed its copy of Bob. The raw
  // pointer is kept just to compare addresses and must not be dereferenced after that.
  TWeakObjectPtr<AIslandPlayerState> BobOnA = SeatOn(*A, *B);
  ASSERT_TRUE(BobOnA.Get());
  const AIslandPlayerState* BobWas = BobOnA.Get();
  H.RemoveClient(B);
  B = nullptr;
  auto OnlyThoseListedOnA = [&] {
    // The board is ordered for display and the game state's list need not be, so both copies are
    // sorted by address to compare who is in them, not in what order.
    std::vector<AIslandPlayerState*> Sorted = Board->GetSortedPlayerStates(), Listed = GameStateOf(*A)->GetIslandPlayerState();
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Listed.begin(), Listed.end());
    return Sorted == Listed && std::find(Sorted.begin(), Sorted.end(), BobWas) == Sorted.end();
  };
  ASSERT_TRUE(H.StepUntil([&] { return !BobOnA.Get() && OnlyThoseListedOnA(); }, 1200));
  // A new grant forces a redraw after Bob has gone. Ann's 20 + 11 = 31 must now stand in the first
  // line, where his 70 was.
  AnnOnHost->ServerAddEnergy(11);
  ASSERT_TRUE(H.StepUntil([&] { return TextOf(Board->GetLines()[0], "EnergyText") == "31"; }, 1200));
  H.Step(120);  // the host's inactive copy of Bob reaches the client too
  EXPECT_TRUE(OnlyThoseListedOnA());
  EXPECT_EQ(TextOf(Board->GetLines()[0], "PlayerNameText"), "Ann");
  // Lines are kept and hidden, not deleted: the index equal to the number of players is the first
  // unused line, and it must not go on showing the player who left.
  EXPECT_EQ(Board->GetLines()[Board->GetSortedPlayerStates().size()]->GetVisibility(), ESlateVisibility::Collapsed);
}

TEST_F(NetworkedIslandWidgets, AClaimPressedInOneClientsWindowShowsInEveryOpenWindow) {
  // Ann alone gets the wood, so the same task must read as claimable in her window and as short of
  // resources in Bob's.
  AnnOnHost->ServerAddResourceById("wood_r", 3);
  FDeliveryTask Wood, Iron;
  Wood.Id = FGuid::NewGuid();
  Wood.Name = "Firewood";
  Wood.ResourcesAsked = {{"wood_r", 3}};
  Wood.Reward.RewardedEnergyAmount = 60;
  Iron.Id = FGuid::NewGuid();
  Iron.Name = "Nails";
  Iron.ResourcesAsked = {{"iron_r", 2}};
  Iron.Reward.RewardedEnergyAmount = 10;
  GameStateOf(*H.Host)->SetTasks({Wood, Iron});
  // The windows are opened after this wait, and their entries are checked without a further step,
  // so tasks and stock have to be on the clients already.
  ASSERT_TRUE(H.StepUntil([&] {
    return GameStateOf(*A)->GetAvailableDeliveryTasks().size() == 2 && GameStateOf(*B)->GetAvailableDeliveryTasks().size() == 2 &&
           SeatOn(*A, *A)->GetStoredResourceCount("wood_r") == 3;
  }, 1200));
  UWBP_DeliveryTasks* OnA = TaskWindowOn(*A);
  UWBP_DeliveryTasks* OnB = TaskWindowOn(*B);
  ASSERT_TRUE(OnA && OnB);
  ASSERT_TRUE(EntryOf(OnA, Wood.Id) && EntryOf(OnA, Iron.Id) && EntryOf(OnB, Wood.Id));
  EXPECT_EQ(EntryOf(OnA, Wood.Id)->CurrentClaimTaskResult, EClaimTaskResult::OK);
  EXPECT_EQ(EntryOf(OnB, Wood.Id)->CurrentClaimTaskResult, EClaimTaskResult::NotEnoughResources);

  // A refused press only says why, and Ann's copy of her stock is the server's still.
  AIslandPlayerState* AnnOnA = SeatOn(*A, *A);
  Press(*A, EntryOf(OnA, Iron.Id));
  // No step runs between the press and this check, so the refusal is decided on the client from
  // its own copy of the stock, without an answer from the server.
  EXPECT_EQ(TextOf(OnA, "ClaimResultText"), "Not enough resources");
  EXPECT_EQ(AnnOnA->GetResourceCounts(), AnnOnHost->GetResourceCounts());

  Press(*A, EntryOf(OnA, Wood.Id));
  // Ann's entry must also turn from OK to already claimed, so a second press cannot pass the local
  // check. Bob's window gets there although nothing was pressed on his machine.
  ASSERT_TRUE(H.StepUntil([&] {
    return EntryOf(OnA, Wood.Id)->UsedTaskInfo.isClaimed && EntryOf(OnB, Wood.Id)->UsedTaskInfo.isClaimed &&
           EntryOf(OnA, Wood.Id)->CurrentClaimTaskResult == EClaimTaskResult::AlreadyClaimed;
  }, 1200));
  EXPECT_EQ(EntryOf(OnB, Wood.Id)->UsedTaskInfo.ClaimedPlayerId, AnnOnHost->GetPlayerId());
  EXPECT_FALSE(EntryOf(OnB, Iron.Id)->UsedTaskInfo.isClaimed);
  EXPECT_EQ(AnnOnHost->GetEnergyCount(), 60);
  // The claim and the payment need not arrive together, so Ann's stock is awaited on its own.
  ASSERT_TRUE(H.StepUntil([&] { return AnnOnA->GetResourceCounts() == AnnOnHost->GetResourceCounts(); }, 1200));
  // Paying 3 of 3 leaves an entry with count 0; the emptied resource is not removed from the list.
  EXPECT_EQ(AnnOnHost->GetResourceCounts(), (std::vector<FResourceCount>{{"wood_r", 0}}));
}
