// The island's widgets on a standalone island, drawn by the project's
// content classes: the main widget with its score board, upgrades and
// inventory; the delivery-task window; the tutorial window.
#include <gtest/gtest.h>

#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "engine/gameframework/Engine.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
std::string TextOf(const UUserWidget* W, const char* Name) {
  auto* T = W ? Cast<UTextBlock>(W->GetWidgetFromName(Name)) : nullptr;
  return T ? T->GetText().ToString() : "<none>";
}

// A board that remembers each redraw.
class UTestScoreBoard : public UIslandScoreBoardWidget {
 public:
  QB_CLASS(UTestScoreBoard, UIslandScoreBoardWidget)
  std::vector<std::vector<AIslandPlayerState*>> Draws;
  // Records instead of drawing: the size of Draws is the number of redraws so far, and the last
  // element is the order now shown.
  void UpdateBoard(const std::vector<AIslandPlayerState*>& Sorted) override { Draws.push_back(Sorted); }
};

// A window whose entries cannot be made.
class UTestNoEntryTasks : public UWBP_DeliveryTasks {
 public:
  QB_CLASS(UTestNoEntryTasks, UWBP_DeliveryTasks)
  UTestNoEntryTasks() { TaskWidgetClass = nullptr; }
};

// The tutorial's calls, open to the test.
class UTestTutorial : public UWBP_Tutorial {
 public:
  QB_CLASS(UTestTutorial, UWBP_Tutorial)
  using UTutorialWidget::FireCloseEvent;
  using UTutorialWidget::GetCurrentImage;
  using UTutorialWidget::NavigateLeft;
  using UTutorialWidget::NavigateRight;
  using UTutorialWidget::Quit;
};

// A tutorial without a layout or pages.
class UTestBareTutorial : public UTutorialWidget {
 public:
  QB_CLASS(UTestBareTutorial, UTutorialWidget)
  using UTutorialWidget::GetCurrentImage;
  using UTutorialWidget::NavigateLeft;
  using UTutorialWidget::NavigateRight;
};

class IslandWidgets : public ::testing::Test {
 protected:
  // No frame is stepped here. Tests that depend on one step the island or tick the widget
  // themselves.
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    GS = Island.GameState();
    PS = Island.Player();
    PC = Cast<AIslandDinoPlayerController>(Island.World()->GetFirstPlayerController());
    ASSERT_TRUE(GS && PS && PC);
  }
  // T is the type the test wants back and Class the one created. The result is null when they
  // don't fit, so callers check it.
  template <class T>
  T* Make(UClass* Class = T::StaticClass()) {
    return Cast<T>(UUserWidget::CreateWidgetInstance(*PC, Class));
  }
  // The widget is bound to the player and filled before it goes on screen, so a test can read its
  // texts straight away. Null when it can't be made.
  UWBP_IslandMainWidget* MakeMainWidget() {
    auto* W = Make<UWBP_IslandMainWidget>();
    if (!W) return nullptr;
    W->BindToPlayerState(PS);
    W->InitWidget(PS);
    W->AddToViewport();
    return W;
  }
  // The new player starts from zero, so Energy is also the resulting amount. Spawning alone makes
  // the game state announce the player to a main widget that already exists.
  AIslandPlayerState* SpawnPlayer(const std::string& Name, int32 Energy) {
    auto* P = Island.World()->SpawnActor<AIslandPlayerState>();
    P->SetPlayerName(Name);
    P->ServerAddEnergy(Energy);
    return P;
  }
  // Goes through the viewport's pointer like a real click, so W must be on screen and not covered
  // at its centre. The ASSERT ends only this function, not the calling test.
  void Click(UWidget* W) {
    ASSERT_NE(W, nullptr);
    FViewport& View = FViewport::For(Island.World());
    // The tick lays the widgets out. Without it the cached geometry of a widget just added would
    // not yet say where it is.
    View.Tick(0.f);
    const FWidgetRect G = W->GetCachedGeometry();
    View.SetPointerPosition(G.X + G.Width / 2, G.Y + G.Height / 2);
    View.PressPointer();
    View.ReleasePointer();
  }
  qbtest::FStandaloneIsland Island;
  AIslandGameState* GS = nullptr;
  AIslandPlayerState* PS = nullptr;
  AIslandDinoPlayerController* PC = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestScoreBoard, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestNoEntryTasks, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestTutorial, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestBareTutorial, "/Script/QuarbeltTest", CLASS_None) {}

// ---- score board ------------------------------------------------------------------

TEST_F(IslandWidgets, TheBoardOrdersByEnergyHighestFirstAndRedrawsOnEveryChange) {
  auto* Board = Make<UTestScoreBoard>();
  ASSERT_NE(Board, nullptr);
  AIslandPlayerState* Ann = SpawnPlayer("Ann", 10);
  AIslandPlayerState* Bob = SpawnPlayer("Bob", 30);
  AIslandPlayerState* Cid = SpawnPlayer("Cid", 10);
  for (AIslandPlayerState* P : {Ann, Bob, Cid}) Board->AddPlayerState(P);
  // Each new player causes one redraw, so three additions make three.
  ASSERT_EQ(Board->Draws.size(), 3u);
  // Insertion order is kept; the drawing order is by energy, the tie in either order.
  ASSERT_EQ(Board->PlayerStates.size(), 3u);
  EXPECT_EQ(Board->PlayerStates[0].Get(), Ann);
  std::vector<AIslandPlayerState*> Last = Board->Draws.back();
  ASSERT_EQ(Last.size(), 3u);
  EXPECT_EQ(Last[0], Bob);
  // Ann and Cid both have 10, and the sort promises no order between equals, so either is
  // accepted.
  EXPECT_TRUE((Last[1] == Ann && Last[2] == Cid) || (Last[1] == Cid && Last[2] == Ann));

  Board->AddPlayerState(Bob);  // listed already: no redraw
  EXPECT_EQ(Board->Draws.size(), 3u);

  // The gains add up: Cid goes from 10 to 60 and leads, Ann from 10 to 110 and leads, then Ann
  // drops to 5 and comes last behind Cid's 60 and Bob's 30.
  struct Step {
    AIslandPlayerState* Who;
    int32 Gain;
    std::vector<AIslandPlayerState*> Order;
  } Steps[] = {{Cid, 50, {Cid, Bob, Ann}}, {Ann, 100, {Ann, Cid, Bob}}, {Ann, -105, {Cid, Bob, Ann}}};
  for (const Step& S : Steps) {
    const size_t Before = Board->Draws.size();
    S.Who->ServerAddEnergy(S.Gain);
    // Exactly one more draw: a board that had subscribed twice to the same player would draw twice
    // here.
    ASSERT_EQ(Board->Draws.size(), Before + 1) << S.Who->GetPlayerName();
    EXPECT_EQ(Board->Draws.back(), S.Order) << S.Who->GetPlayerName();
  }
}

TEST_F(IslandWidgets, TheMainWidgetListsEachIslandPlayerOnceAndDropsThoseWhoLeave) {
  UWBP_IslandMainWidget* W = MakeMainWidget();
  ASSERT_TRUE(W && W->ScoreBoardWidget);
  auto* Board = Cast<UWBP_ScoreBoard>(W->ScoreBoardWidget.Get());
  ASSERT_NE(Board, nullptr);
  // The local player is listed by the widget's own setup, before anyone else is announced.
  EXPECT_EQ(Board->GetSortedPlayerStates(), (std::vector<AIslandPlayerState*>{PS}));
  AIslandPlayerState* Bob = SpawnPlayer("Bob", 40);  // announced by the game state
  GS->AddPlayerState(PS);                            // announced again
  // Bob came in when he was spawned, and announcing PS a second time added nothing.
  ASSERT_EQ(Board->PlayerStates.size(), 2u);
  std::vector<UWBP_PlayerScoreLine*> Lines = Board->GetLines();
  // The board keeps four lines and reuses them. Lines without a player are collapsed, not removed,
  // so these pointers stay good for the rest of the test.
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(TextOf(Lines[0], "PlayerNameText"), "Bob");
  EXPECT_EQ(TextOf(Lines[0], "EnergyText"), "40");
  // PS has no energy yet and so stands below Bob's 40.
  EXPECT_EQ(Lines[1]->GetPlayerState(), PS);
  EXPECT_EQ(Lines[2]->GetVisibility(), ESlateVisibility::Collapsed);

  // Bob leaves: off the board at once, and nothing reads his state after it is gone.
  Bob->Destroy();
  Island.Step(2);
  EXPECT_EQ(Board->GetSortedPlayerStates(), (std::vector<AIslandPlayerState*>{PS}));
  // The remaining player moves up into the line Bob had, and the freed second line is collapsed.
  EXPECT_EQ(Lines[0]->GetPlayerState(), PS);
  EXPECT_EQ(Lines[1]->GetVisibility(), ESlateVisibility::Collapsed);
  // A change after Bob has gone sorts and draws the board again, which would go wrong if it still
  // held his state.
  PS->ServerAddEnergy(5);
  EXPECT_EQ(TextOf(Lines[0], "EnergyText"), "5");
}

// ---- upgrades and inventory -------------------------------------------------------

TEST_F(IslandWidgets, UpgradeSlotsFollowThePlayerStatesOrderAndEmptyTheRest) {
  UWBP_IslandMainWidget* W = MakeMainWidget();
  ASSERT_TRUE(W && W->UpgradesPanel);
  const auto& Slots = W->UpgradesPanel->UpgradeWidgets;
  ASSERT_EQ(Slots.size(), 3u);
  // An empty slot still exists as a widget. It is the upgrade it holds that is empty.
  for (auto& S : Slots) EXPECT_FALSE(S->HasAnUpgrade());
  // The steps build on one another, and Shown is the full content of the three slots after each.
  // The fifth upgrade finds no slot and must push none of the others out.
  struct Step {
    FDinoUpgrade Add;
    std::vector<FDinoUpgrade> Shown;
  } Steps[] = {
      {{"speed_u", utMk1}, {{"speed_u", utMk1}, {}, {}}},
      {{"backpack_u", utMk2}, {{"speed_u", utMk1}, {"backpack_u", utMk2}, {}}},
      {{"speed_u", utMk3}, {{"speed_u", utMk3}, {"backpack_u", utMk2}, {}}},  // raised in place
      {{"horn_u", utMk1}, {{"speed_u", utMk3}, {"backpack_u", utMk2}, {"horn_u", utMk1}}},
      {{"tail_u", utMk1}, {{"speed_u", utMk3}, {"backpack_u", utMk2}, {"horn_u", utMk1}}},  // no slot left
  };
  for (const Step& S : Steps) {
    PS->ServerAddUpgrade(S.Add);
    // All slots are compared after each step, so an upgrade left behind in a slot or shown twice
    // is caught.
    for (size_t i = 0; i < Slots.size(); ++i) EXPECT_EQ(Slots[i]->Upgrade, S.Shown[i]) << S.Add.UpgradeId << " slot " << i;
  }
  // The Upgrade fields above follow at once, but the drawn text is read only after the widget has
  // ticked.
  W->TickWidget(0.1f);
  EXPECT_EQ(TextOf(Slots[2].Get(), "UpgradeText"), "horn_u Mk1");
  // A slot reports an upgrade by its id alone.
  Slots[0]->SetUpgradeWidget({"", utMk3});
  EXPECT_FALSE(Slots[0]->HasAnUpgrade());
  Slots[0]->SetUpgradeWidget({"speed_u", utMk2});
  // Emptying a slot resets the tier along with the id, so it equals a default upgrade again.
  Slots[0]->SetEmptyUpgradeWidget();
  EXPECT_EQ(Slots[0]->Upgrade, FDinoUpgrade{});
}

TEST_F(IslandWidgets, TheInventoryShowsTheCarriedResourcesAndTheStoredCounts) {
  // Stored before the widget exists, so the 4 it shows comes from the first fill and not from a
  // change event.
  PS->ServerAddResourceById("stone_r", 4);
  UWBP_IslandMainWidget* W = MakeMainWidget();
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(TextOf(W, "InventorySizeText"), "3");
  ASSERT_NE(W->FindResourceLine("stone_r"), nullptr);
  EXPECT_EQ(TextOf(W->FindResourceLine("stone_r"), "CountText"), "4");
  // A resource the player has never stored still has its line, reading 0.
  EXPECT_EQ(TextOf(W->FindResourceLine("wood_r"), "CountText"), "0");
  // The line's icon is its resource's.
  auto* Icon = Cast<UImage>(W->FindResourceLine("wood_r")->GetWidgetFromName("ResourceIcon"));
  ASSERT_NE(Icon, nullptr);
  EXPECT_NE(Icon->Brush.ResourceObject.Get(), nullptr);
  EXPECT_EQ(Icon->Brush.ImageSize, FVector2D(64.f, 64.f));

  auto* Catalogue = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
  UResourceElement* Wood = Catalogue->GetResourceElementById("wood_r");
  UResourceElement* Iron = Catalogue->GetResourceElementById("iron_r");
  // Keyed by slot type, so the order in which the widget lists its slots doesn't matter. It is
  // built afresh on each call to show the present state.
  auto SlotsHold = [&] {
    std::map<UIslandInventorySlotType, UResourceElement*> M;
    for (UWBP_InventorySlot* S : W->GetInventorySlots()) M[S->SlotType] = S->ElementInSlot.Get();
    return M;
  };
  using enum UIslandInventorySlotType;
  PS->ServerTryAddResourceToCarry("wood_r");
  // With two carried, the newer iron is in the centre and the older wood to its left. A single one
  // goes to the centre, as the next check shows.
  PS->ServerTryAddResourceToCarry("IRON_R");
  EXPECT_EQ(SlotsHold(), (std::map<UIslandInventorySlotType, UResourceElement*>{{LeftSlot, Wood}, {CenterSlot, Iron}, {RightSlot, nullptr}}));
  // Ids the catalogue does not know are left out of what content is given.
  W->OnCarryingResourcesChanged({"wood_r", "no_such_r"});
  EXPECT_EQ(SlotsHold(), (std::map<UIslandInventorySlotType, UResourceElement*>{{LeftSlot, nullptr}, {CenterSlot, Wood}, {RightSlot, nullptr}}));
  PS->ServerAddResourceById("stone_r", 2);
  // 4 + 2, this time through the change event.
  EXPECT_EQ(TextOf(W->FindResourceLine("stone_r"), "CountText"), "6");
  // 75 seconds is one minute and 15 seconds. The single frame takes the time from the game state
  // to the widget.
  GS->ServerStartTimer(75.f);
  Island.Step(1);
  EXPECT_EQ(TextOf(W, "TimerText"), "1:15");
}

// ---- delivery tasks ---------------------------------------------------------------

namespace {
// Each task gets a fresh id, since claims name a task by id and equal ids could not be told apart.
FDeliveryTask MakeTask(const char* Name, std::vector<FResourceCount> Asked, FReward Reward) {
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  T.Name = Name;
  T.ResourcesAsked = std::move(Asked);
  T.Reward = std::move(Reward);
  return T;
}
// The other parts of the reward stay at their defaults, so a claim changes only the energy.
FReward Energy(int32 N) {
  FReward R;
  R.RewardedEnergyAmount = N;
  return R;
}
// Names only an upgrade, which lets a task be refused for one the player already has.
FReward Upgrade(const char* Id, EUpgradeTier Tier) {
  FReward R;
  R.DinoUpgrade = {Id, Tier};
  return R;
}
}  // namespace

TEST_F(IslandWidgets, TheTaskWindowListsTheDaysTasksAndChecksEachClaimLocally) {
  // With the stock and the upgrade given below, the three tasks meet different answers: the first
  // can be paid, the second lacks both iron and stone, and the third asks for nothing but rewards
  // an upgrade already owned.
  const FDeliveryTask Wood = MakeTask("Firewood", {{"wood_r", 3}}, Energy(60));
  const FDeliveryTask Pricey = MakeTask("Big build", {{"iron_r", 1}, {"stone_r", 2}}, Upgrade("backpack_u", utMk1));
  const FDeliveryTask Owned = MakeTask("Faster", {}, Upgrade("speed_u", utMk1));
  GS->SetTasks({Wood, Pricey, Owned});
  PS->ServerAddResourceById("wood_r", 3);
  PS->ServerAddUpgrade({"speed_u", utMk1});
  // Kept to show that checking the tasks does not create lines for iron and stone, which the
  // player has never stored.
  const std::vector<FResourceCount> CountsBefore = PS->GetResourceCounts();

  auto* W = Make<UWBP_DeliveryTasks>();
  ASSERT_TRUE(W && W->TasksBox);
  W->AddToViewport();
  // Spacer, the tasks in the game state's order with 100 on both sides, spacer.
  UScrollBox* Box = W->TasksBox.Get();
  // One spacer, three tasks and one spacer.
  ASSERT_EQ(Box->GetChildrenCount(), 5);
  EXPECT_TRUE(Box->GetChildAt(0)->IsA<UWBP_TaskSpacer>());
  EXPECT_TRUE(Box->GetChildAt(4)->IsA<UWBP_TaskSpacer>());
  // The spacers are padded on their inner side only: the first on its right, the last on its left.
  EXPECT_EQ(Box->GetSlots()[0]->Padding.Right, 100.f);
  EXPECT_EQ(Box->GetSlots()[4]->Padding.Left, 100.f);
  std::vector<UWBP_TaskEntry*> Entries;
  // Children 1 to 3 are the tasks, since 0 and 4 are the spacers. A child of another class would
  // give null, which the next line catches.
  for (int32 i = 1; i <= 3; ++i) Entries.push_back(Cast<UWBP_TaskEntry>(Box->GetChildAt(i)));
  for (UWBP_TaskEntry* E : Entries) ASSERT_NE(E, nullptr);
  EXPECT_EQ(Box->GetSlots()[1]->Padding.Left, 100.f);
  EXPECT_EQ(Box->GetSlots()[1]->Padding.Right, 100.f);

  struct Shown {
    const char* Name;
    std::vector<std::string> Costs;
    const char* Reward;
    EClaimTaskResult Check;
  } Expected[] = {{"Firewood", {"Wood x3"}, "+60 energy", EClaimTaskResult::OK},
                  {"Big build", {"Iron x1", "Stone x2"}, "backpack_u Mk1", EClaimTaskResult::NotEnoughResources},
                  {"Faster", {}, "speed_u Mk1", EClaimTaskResult::UpgradeAlreadyAcquired}};
  for (size_t i = 0; i < 3; ++i) {
    const Shown& S = Expected[i];
    UWBP_TaskEntry* E = Entries[i];
    EXPECT_EQ(TextOf(E, "TaskName"), S.Name);
    std::vector<std::string> Costs;
    for (int32 c = 0; c < E->ResourceAskedBox->GetChildrenCount(); ++c)
      Costs.push_back(TextOf(Cast<UUserWidget>(E->ResourceAskedBox->GetChildAt(c)), "CostText"));
    // Costs are compared in the order the task asks for them. A task that asks for nothing must
    // have an empty box.
    EXPECT_EQ(Costs, S.Costs) << S.Name;
    EXPECT_EQ(TextOf(E->TaskReward.Get(), "RewardText"), S.Reward);
    EXPECT_EQ(E->CurrentClaimTaskResult, S.Check) << S.Name;
  }
  // The checks read the stock and add nothing to it.
  EXPECT_EQ(PS->GetResourceCounts(), CountsBefore);

  // Presses through the keyboard: refused ones are only shown; the good one is claimed.
  FViewport& View = FViewport::For(Island.World());
  // The presses run in order and the message carries over: "A" is not handled, so the text from
  // the press before it stays. The successful claim then clears it, and the last press finds its
  // entry disabled.
  struct Press {
    size_t Entry;
    const char* Key;
    bool bHandled;
    const char* Message;
  } Presses[] = {{1, "Enter", true, "Not enough resources"},
                 {2, "SpaceBar", true, "Upgrade already acquired"},
                 {1, "A", false, "Upgrade already acquired"},  // not Accept: the entry lets it pass
                 {0, "Enter", true, ""},
                 {0, "Enter", false, ""}};                    // claimed: the entry is disabled
  for (const Press& P : Presses) {
    // A tick before each press gives the window a frame to take in the result of the one before.
    W->TickWidget(0.f);
    Entries[P.Entry]->SetKeyboardFocus();
    // Only the release is sent, as the entries act when a key comes up. The return value tells
    // whether the entry kept the key or let it pass.
    EXPECT_EQ(View.ReleaseKey(P.Key), P.bHandled) << P.Entry << " " << P.Key;
    EXPECT_EQ(TextOf(W, "ClaimResultText"), P.Message) << P.Entry << " " << P.Key;
  }
  EXPECT_TRUE(GS->IsTaskClaimed(Wood.Id));
  // From 0 to 60 energy, while the three wood are spent down to 0.
  EXPECT_EQ(PS->GetEnergyCount(), 60);
  EXPECT_EQ(PS->GetStoredResourceCount("wood_r"), 0);
  // The claim refreshed every entry.
  EXPECT_TRUE(Entries[0]->UsedTaskInfo.isClaimed);
  EXPECT_EQ(Entries[0]->UsedTaskInfo.ClaimedPlayerId, PS->GetPlayerId());
  // The player has no wood left either, so this also shows that a claimed task is reported as
  // claimed before the stock is looked at.
  EXPECT_EQ(Entries[0]->CurrentClaimTaskResult, EClaimTaskResult::AlreadyClaimed);
  W->TickWidget(0.f);
  EXPECT_EQ(TextOf(Entries[0], "ClaimedText"), "Claimed");

  // The close button takes the window away and tells its listeners.
  int Closed = 0;
  W->OnWidgetClosed.AddLambda([&] { ++Closed; });
  // Clicked through the viewport, so this also needs the button to be laid out and reachable by
  // the pointer.
  Click(W->CloseButton.Get());
  EXPECT_FALSE(W->IsInViewport());
  EXPECT_EQ(Closed, 1);
}

TEST_F(IslandWidgets, TheTaskWindowKeepsNoEntryItCouldNotMake) {
  // The tasks ask for no resources, so the claim further down can't be refused for lack of stock.
  GS->SetTasks({MakeTask("One", {}, Energy(1)), MakeTask("Two", {}, Energy(2))});
  auto* W = Make<UTestNoEntryTasks>();
  ASSERT_NE(W, nullptr);
  W->AddToViewport();
  // Entries that could not be made are left out of the map altogether, not stored as null.
  EXPECT_TRUE(W->TasksWidgets.empty());
  EXPECT_EQ(W->TasksBox->GetChildrenCount(), 2);  // the two spacers
  // Later changes find nothing to refresh.
  GS->ServerClaimTask(GS->GetAvailableDeliveryTasks()[0].Id, PS);
  W->UpdateTasks();
  EXPECT_TRUE(W->TasksWidgets.empty());
}

// ---- tutorial ---------------------------------------------------------------------

TEST_F(IslandWidgets, TheTutorialPagesWithoutWrappingAndMarksOneKnob) {
  auto* W = Make<UTestTutorial>();
  ASSERT_NE(W, nullptr);
  W->AddToViewport();
  ASSERT_EQ(W->TutorialImages.size(), 3u);
  // One knob for each picture, made to match the number of pages.
  ASSERT_EQ(W->SelectionKnobs.size(), 3u);
  EXPECT_EQ(W->SelectionKnobsBox->GetChildrenCount(), 3);
  // Reads every knob, so a mark left behind on the previous page is seen as well as a missing one.
  auto Marked = [&] {
    std::vector<bool> M;
    for (auto& K : W->SelectionKnobs) M.push_back(K->IsSelected);
    return M;
  };
  // The '.' moves nothing and checks the opening state. L on page 0 stays at 0, and the third R
  // stays on page 2, the last of three.
  struct Step {
    char Move;
    int32 Index;
  } Steps[] = {{'.', 0}, {'L', 0}, {'R', 1}, {'R', 2}, {'R', 2}, {'L', 1}, {'L', 0}, {'L', 0}};
  for (const Step& S : Steps) {
    if (S.Move == 'L') W->NavigateLeft();
    if (S.Move == 'R') W->NavigateRight();
    EXPECT_EQ(W->TutorialImageIndex, S.Index) << S.Move;
    std::vector<bool> Want(3, false);
    Want[size_t(S.Index)] = true;
    EXPECT_EQ(Marked(), Want) << S.Move;
    EXPECT_EQ(W->GetCurrentImage(), W->TutorialImages[size_t(S.Index)].Get());
  }
  // The arrows page and the picture follows.
  Click(W->RightButton.Get());
  // The steps above ended on page 0, so one click on the right arrow leads to page 1.
  EXPECT_EQ(W->TutorialImageIndex, 1);
  EXPECT_EQ(W->TutorialDisplayImage->Brush.ResourceObject.Get(), W->TutorialImages[1].Get());

  auto* Bare = Make<UTestBareTutorial>();
  ASSERT_NE(Bare, nullptr);
  EXPECT_TRUE(Bare->SelectionKnobs.empty());
  Bare->NavigateLeft();
  // Left stops at 0 even when there is no page 0 to show.
  EXPECT_EQ(Bare->TutorialImageIndex, 0);
  EXPECT_EQ(Bare->GetCurrentImage(), nullptr);
  Bare->NavigateRight();
  // Right leaves -1, one less than the page count of 0. TutorialImageIndex is therefore no valid
  // index by itself, and GetCurrentImage must answer null for it.
  EXPECT_EQ(Bare->TutorialImageIndex, -1);
  EXPECT_EQ(Bare->GetCurrentImage(), nullptr);
}

TEST_F(IslandWidgets, EveryWayOfClosingTheTutorialTellsItsListenersOnce) {
  // Stands in for the controller: opening takes the game's input, closing gives it back.
  struct Way {
    const char* Name;
    // The second way both fires the event and removes the widget, so it would tell twice if the
    // tutorial did not remember having told. The last way calls nothing on the tutorial, so the
    // news must come from its leaving the viewport.
    std::function<void(UTestTutorial&)> Close;
  } Ways[] = {
      {"Quit", [](UTestTutorial& W) { W.Quit(); }},
      {"close event, then the HUD removes it", [](UTestTutorial& W) { W.FireCloseEvent(); W.RemoveFromParent(); }},
      {"the close button", [this](UTestTutorial& W) { Click(W.CloseButton.Get()); }},
      {"taken off the screen", [this](UTestTutorial&) { UWidgetLayoutLibrary::RemoveAllWidgets(Island.World()); }},
  };
  for (const Way& Way : Ways) {
    // A tutorial tells of its closing once only, so each way needs a new one.
    auto* W = Make<UTestTutorial>();
    ASSERT_NE(W, nullptr);
    int Closed = 0;
    // The weak pointer lets the handler run without keeping the tutorial alive. Removing it from
    // inside the handler re-enters the closing path, and even then the count has to stay at 1.
    W->OnClosed.AddLambda([&, Weak = TWeakObjectPtr<UTestTutorial>(W)] {
      ++Closed;
      PC->SetInputMode(EInputMode::GameOnly);
      PC->bShowMouseCursor = false;
      if (UTestTutorial* T = Weak.Get()) T->RemoveFromParent();  // the HUD's handler
    });
    W->AddToViewport();
    // Set by hand to the state of an open tutorial, so that finding the game's input back
    // afterwards proves the handler ran.
    PC->SetInputMode(EInputMode::UIOnly);
    PC->bShowMouseCursor = true;
    Way.Close(*W);
    EXPECT_EQ(Closed, 1) << Way.Name;
    EXPECT_FALSE(W->IsInViewport()) << Way.Name;
    EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly) << Way.Name;
    EXPECT_FALSE(PC->bShowMouseCursor) << Way.Name;
    // Unlike the task window, a tutorial that has closed stays silent when it is closed again.
    W->Quit();  // closing again says nothing more
    EXPECT_EQ(Closed, 1) << Way.Name;
  }
}
