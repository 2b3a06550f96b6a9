// The island HUD on a standalone island, with the project's HUD class: the
// main widget bound once both states are there (and never without a main
// widget), the task and tutorial windows opened and closed, the minigame
// explanation and the end-of-game widget made once.
#include <gtest/gtest.h>

#include "content/Blueprints/IslandHUDContentClasses.h"
#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandTestEnv.h"

namespace {
std::string TextOf(const UUserWidget* W, const char* Name) {
  auto* T = W ? Cast<UTextBlock>(W->GetWidgetFromName(Name)) : nullptr;
  return T ? T->GetText().ToString() : "<none>";
}
// Compares addresses only and never reads through Widget, so it can still be asked about a widget
// after the HUD has dropped it.
bool OnScreen(UWorld* W, const UUserWidget* Widget) {
  for (UUserWidget* U : FViewport::For(W).GetWidgets())
    if (U == Widget) return true;
  return false;
}
// IsA also counts subclasses, so asking for a native base class counts the content widgets derived
// from it.
template <class T>
int32 CountOnScreen(UWorld* W) {
  int32 N = 0;
  for (UUserWidget* U : FViewport::For(W).GetWidgets()) N += U->IsA(T::StaticClass());
  return N;
}

// A tutorial whose close event the test can fire, as its content does.
class UTestHUDTutorial : public UWBP_Tutorial {
 public:
  QB_CLASS(UTestHUDTutorial, UWBP_Tutorial)
  using UTutorialWidget::FireCloseEvent;
};

class IslandHUD : public ::testing::Test {
 protected:
  // The HUD binds its main widget while frames run, so one frame is stepped before the tests look
  // at it. A failed ASSERT here keeps the test body from running, which is why the tests use PC
  // and HUD unchecked.
  void SetUp() override {
    ASSERT_TRUE(Island.Ok);
    PC = Cast<AIslandDinoPlayerController>(Island.World()->GetFirstPlayerController());
    ASSERT_TRUE(PC && Island.Player());
    Island.Step();
    HUD = Cast<AIslandDinoHUD>(PC->GetHUD());
    ASSERT_NE(HUD, nullptr);
  }
  // The HUD made again, of Class, as the game mode would.
  AIslandDinoHUD* NewHUD(UClass* Class) {
    // The fixture's own HUD member is not updated, so callers must work with the returned pointer.
    // It is null when Class is not an island HUD.
    PC->ClientSetHUD(Class);
    return Cast<AIslandDinoHUD>(PC->GetHUD());
  }
  UWorld* World() const { return Island.World(); }
  // Holds the world that PC and HUD belong to. Those two are only borrowed from it and are not
  // deleted here.
  qbtest::FStandaloneIsland Island;
  AIslandDinoPlayerController* PC = nullptr;
  AIslandDinoHUD* HUD = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestHUDTutorial, "/Script/QuarbeltTest", CLASS_None) {}

TEST_F(IslandHUD, TheIslandModesHUDBindsItsMainWidgetOnceToThePlayersState) {
  EXPECT_TRUE(HUD->IsA(ABP_IslandDinoHUD::StaticClass()));
  ASSERT_TRUE(HUD->GetIsMainWidgetBound());
  auto* Main = Cast<UWBP_IslandMainWidget>(HUD->GetMainWidget());
  ASSERT_NE(Main, nullptr);
  EXPECT_TRUE(OnScreen(World(), Main));
  EXPECT_EQ(Main->GetZOrder(), 0);
  EXPECT_EQ(TextOf(Main, "InventorySizeText"), "3");  // filled at once
  // Five more frames give a repeated binding the chance to show, either as a different main widget
  // or as a second one on screen.
  Island.Step(5);
  EXPECT_EQ(HUD->GetMainWidget(), Main);
  EXPECT_EQ(CountOnScreen<UIslandMainWidget>(World()), 1);
  // Bound: the player's changes and the day's timer reach it, each once.
  Island.Player()->ServerAddResourceById("stone_r", 4);
  EXPECT_EQ(TextOf(Main->FindResourceLine("stone_r"), "CountText"), "4");
  // Broadcast by hand, so no timer has to run: 83 seconds is one minute and 23 seconds, drawn as
  // "1:23".
  Island.GameState()->OnTimerUpdated.Broadcast(83.f);
  EXPECT_EQ(TextOf(Main, "TimerText"), "1:23");
}

TEST_F(IslandHUD, WithoutAMainWidgetOfTheRightClassNothingIsBoundAndItTriesAgain) {
  struct {
    // The two cases fail differently: one has no class at all, the other a real widget class of
    // the wrong kind, which a mere null check would let through.
    const char* Name;
    UClass* Class;
  } Cases[] = {{"unset", nullptr}, {"not a main widget", UWBP_Tutorial::StaticClass()}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The HUD from SetUp is bound already, and so is the one the previous case leaves behind, so
    // each case starts from a new one.
    auto* Bare = NewHUD(ABP_IslandDinoHUD::StaticClass());
    ASSERT_NE(Bare, nullptr);
    Bare->MainWidgetClass = C.Class;  // before its first frame
    // Several frames, so that repeated attempts are also shown to leave neither the flag set nor a
    // widget behind.
    Island.Step(3);
    EXPECT_FALSE(Bare->GetIsMainWidgetBound());
    EXPECT_EQ(Bare->GetMainWidget(), nullptr);
    // The class comes right: the next frame binds.
    Bare->MainWidgetClass = UWBP_IslandMainWidget::StaticClass();
    Island.Step();
    EXPECT_TRUE(Bare->GetIsMainWidgetBound());
    ASSERT_NE(Bare->GetMainWidget(), nullptr);
    EXPECT_TRUE(OnScreen(World(), Bare->GetMainWidget()));
  }
}

TEST_F(IslandHUD, OpeningTheTaskWindowAgainReplacesItWithoutClosingItAndClosingTellsEveryTime) {
  Island.Player()->ServerAddResourceById("wood_r", 3);
  int32 Closed = 0;
  auto* First = Cast<UWBP_DeliveryTasks>(HUD->OpenTasksWindow());
  ASSERT_NE(First, nullptr);
  First->OnWidgetClosed.AddLambda([&] { ++Closed; });
  EXPECT_EQ(HUD->IslandDeliveryTasksWidget.Get(), First);
  // The wood was given before the window existed, so the 3 was read on opening. The next 2 arrive
  // while it is open and must reach it through the player's change event, making 5.
  EXPECT_EQ(First->Stock["wood_r"], 3);  // the player's stock from the start
  Island.Player()->ServerAddResourceById("wood_r", 2);
  EXPECT_EQ(First->Stock["wood_r"], 5);

  auto* Second = Cast<UWBP_DeliveryTasks>(HUD->OpenTasksWindow());
  ASSERT_TRUE(Second && Second != First);
  EXPECT_FALSE(OnScreen(World(), First));
  EXPECT_TRUE(OnScreen(World(), Second));
  // Counted by the native base class, so a leftover window would show whatever content class it
  // had.
  EXPECT_EQ(CountOnScreen<UIslandDeliveryTasksWidget>(World()), 1);
  EXPECT_EQ(Closed, 0);  // removed, not closed

  int32 SecondClosed = 0;
  Second->OnWidgetClosed.AddLambda([&] { ++SecondClosed; });
  HUD->CloseTasksWindow();
  EXPECT_FALSE(OnScreen(World(), Second));
  EXPECT_EQ(HUD->IslandDeliveryTasksWidget.Get(), Second);  // still held
  // The window is still held after the first close, so the second call finds it and broadcasts
  // again. Listeners must therefore put up with being told more than once.
  HUD->CloseTasksWindow();  // off screen already: told again
  EXPECT_EQ(SecondClosed, 2);
  // This reacts to a close and does not start one: calling it directly leaves the count at 2.
  HUD->OnDeliveryTaskClosed();
  EXPECT_EQ(SecondClosed, 2);
}

TEST_F(IslandHUD, TheTutorialOpensAfreshForThePlayerAndGoesWhicheverWayItCloses) {
  // The HUD reads the class at each opening, so it can be swapped after the HUD has started. The
  // subclass is needed only to reach FireCloseEvent.
  HUD->TutorialWidgetClass = UTestHUDTutorial::StaticClass();
  auto* First = Cast<UTestHUDTutorial>(HUD->OpenTutorialWindow());
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->GetOwningPlayer(), PC);
  EXPECT_TRUE(OnScreen(World(), First));
  auto* Second = Cast<UTestHUDTutorial>(HUD->OpenTutorialWindow());
  ASSERT_TRUE(Second && Second != First);
  EXPECT_EQ(CountOnScreen<UTutorialWidget>(World()), 1);
  EXPECT_EQ(Second->TutorialImageIndex, 0);

  HUD->CloseTutorialWindow();
  EXPECT_FALSE(OnScreen(World(), Second));
  // As with the task window, closing takes the tutorial off the screen but the HUD keeps its
  // pointer. A non-null TutorialWidget does not mean that one is showing.
  EXPECT_EQ(HUD->TutorialWidget.Get(), Second);

  // Content's close only tells; the HUD takes the window away.
  auto* Third = Cast<UTestHUDTutorial>(HUD->OpenTutorialWindow());
  ASSERT_NE(Third, nullptr);
  Third->FireCloseEvent();
  EXPECT_FALSE(OnScreen(World(), Third));

  HUD->TutorialWidgetClass = UWBP_DeliveryTasks::StaticClass();  // not a tutorial
  // A class of the wrong kind gives null, and Third is no longer held afterwards, so the close
  // that follows has nothing to act on.
  EXPECT_EQ(HUD->OpenTutorialWindow(), nullptr);
  HUD->CloseTutorialWindow();  // nothing held: nothing happens
}

TEST_F(IslandHUD, TheMinigameExplanationReplacesTheIslandsWidgetsOnce) {
  UMiniGamesSubsystem* Catalogue = Island.Machine.GetGameInstance()->GetSubsystem<UMiniGamesSubsystem>();
  ASSERT_NE(Catalogue, nullptr);
  UMiniGameDataAsset* Ski = Catalogue->GetMiniGameDataById(FName("glaglaski"));
  UMiniGameDataAsset* Dodo = Catalogue->GetMiniGameDataById(FName("dodocatch"));
  ASSERT_TRUE(Ski && Dodo);
  // Opened so that the explanation has a second island widget to clear away besides the main one.
  UIslandDeliveryTasksWidget* Tasks = HUD->OpenTasksWindow();
  ASSERT_NE(Tasks, nullptr);
  int32 Closed = 0;
  Tasks->OnWidgetClosed.AddLambda([&] { ++Closed; });

  HUD->CreateWidgetTutoMiniGame(Ski);
  auto* Explanation = Cast<UWBP_TutoMiniGame>(HUD->GetTutoMiniGame());
  ASSERT_NE(Explanation, nullptr);
  EXPECT_TRUE(OnScreen(World(), Explanation));
  EXPECT_EQ(Explanation->MiniGameDataAsset.Get(), Ski);
  EXPECT_EQ(TextOf(Explanation, "TitleText"), "Glagla Ski");
  // Looks for one word only, so the rest of the explanation can be reworded without touching this
  // test.
  EXPECT_NE(TextOf(Explanation, "ExplanationText").find("stamina"), std::string::npos);
  EXPECT_FALSE(OnScreen(World(), HUD->GetMainWidget()));
  EXPECT_FALSE(OnScreen(World(), Tasks));
  // The task window is closed here, not just removed as when it is opened again, so its listeners
  // hear of it.
  EXPECT_EQ(Closed, 1);

  // Shown already: only the island's widgets go (again).
  HUD->CreateWidgetTutoMiniGame(Dodo);
  // The second call names another game on purpose: the first explanation stays, still showing Ski,
  // and Dodo is ignored.
  EXPECT_EQ(HUD->GetTutoMiniGame(), Explanation);
  EXPECT_EQ(Explanation->MiniGameDataAsset.Get(), Ski);
  // Clearing the island's widgets does not depend on whether an explanation is made. The task
  // window is still held, so it is closed and tells a second time.
  EXPECT_EQ(Closed, 2);
  EXPECT_EQ(CountOnScreen<UTutoMiniGameWidget>(World()), 1);
}

TEST_F(IslandHUD, TheEndWidgetIsMadeOnceForTheActorAndOnlyFromAnEndWidgetClass) {
  auto* Actor = Island.World()->SpawnActor<ACinematicEndActor>();
  HUD->EndGameWidgetClass = UWBP_TutoMiniGame::StaticClass();  // not an end widget
  HUD->CreateEndGameWidget(Actor);
  // The refused class leaves nothing behind that would block the next call, which makes the widget
  // once the class is right.
  EXPECT_EQ(HUD->GetEndGameWidget(), nullptr);
  HUD->EndGameWidgetClass = UWBP_EndGameCinematic::StaticClass();
  HUD->CreateEndGameWidget(Actor);
  UEndGameCinematicWidget* End = HUD->GetEndGameWidget();
  ASSERT_NE(End, nullptr);
  EXPECT_EQ(End->GetCinematicEndActor(), Actor);
  EXPECT_TRUE(OnScreen(World(), End));
  EXPECT_EQ(Actor->OnStepCinematic.NumBindings(), 1);  // content registered
  // A null actor shows that a later call leaves the existing widget alone: had it been handed on,
  // the widget would have lost Actor.
  HUD->CreateEndGameWidget(nullptr);
  EXPECT_EQ(HUD->GetEndGameWidget(), End);
  EXPECT_EQ(End->GetCinematicEndActor(), Actor);
}

TEST_F(IslandHUD, AHUDThatGoesTakesTheMainWidgetAndClosesTheTaskWindow) {
  // Both are fetched before Destroy, since the HUD is not to be asked for them afterwards.
  UIslandMainWidget* Main = HUD->GetMainWidget();
  UIslandDeliveryTasksWidget* Tasks = HUD->OpenTasksWindow();
  ASSERT_TRUE(Main && Tasks);
  int32 Closed = 0;
  Tasks->OnWidgetClosed.AddLambda([&] { ++Closed; });
  HUD->Destroy();
  EXPECT_FALSE(OnScreen(World(), Main));
  EXPECT_FALSE(OnScreen(World(), Tasks));
  EXPECT_EQ(Closed, 1);
}
