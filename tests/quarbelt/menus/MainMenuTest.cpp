// The main menu map as content wires it, driven by scripted keys and sticks
// through the machine's frame: the main menu, the play menu, the friends panel.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "engine/core/PlatformMisc.h"
#include "engine/gameframework/Engine.h"
#include "engine/runtime/GameMachine.h"
#include "engine/runtime/GameTravel.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/menus/MainMenu.h"
#include "quarbelt/menus/PlayMenu.h"

namespace {
class MainMenuMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // The exit request is process-wide and outlives a test, so it is cleared on both sides.
    // Otherwise the leave button's test could see an old request or pass its own on to the next
    // test.
    FGenericPlatformMisc::ClearExitRequest();
    Menu = std::make_unique<qbtest::FMenuMachine>();
    M = Menu->M.get();
    ASSERT_TRUE(Menu->Open("MainMenu_Lvl"));
  }
  void TearDown() override {
    FGenericPlatformMisc::ClearExitRequest();
    Menu.reset();
  }
  void Frames(int N) { Menu->Frames(N); }
  void Tap(const char* Key) { Menu->Tap(Key); }
  AMainMenuHUD* HUD() const { return Menu->HUD<AMainMenuHUD>(); }
  UMenuWidget* Top() const { return HUD() ? HUD()->GetTopWidget() : nullptr; }
  std::string Selected() const {
    UNavigationGrid* G = Top() ? Top()->GetNavigationGrid() : nullptr;
    USelectableWidget* W = G ? G->CachedSelectedWidget.Get() : nullptr;
    return W ? W->GetName() : "none";
  }
  std::unique_ptr<qbtest::FMenuMachine> Menu;
  FGameMachine* M = nullptr;
};
}  // namespace

TEST_F(MainMenuMap, StartsOnTheMainMenuWithPlaySelectedAndTheMenuInput) {
  ASSERT_NE(HUD(), nullptr);
  ASSERT_NE(Cast<UMainMenuWidget>(Top()), nullptr);
  EXPECT_EQ(Selected(), "PlayButton");
  APlayerController* PC = M->GetWorld()->GetFirstPlayerController();
  EXPECT_TRUE(PC->bShowMouseCursor);
  EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
}

TEST_F(MainMenuMap, KeysWalkTheMenusAndBack) {
  // One key tap and the state expected after it. Each step starts where the previous one ended, so
  // inserting or removing a step shifts all that follow.
  struct FStep {
    const char* Key;
    const char* Menu;  // class of the top widget afterwards
    const char* Selected;
  };
  // The main menu's row reads leave, settings, play, customize, social, with play selected at the
  // start. The play menu is entered on create, with refresh and then back to its left.
  const std::vector<FStep> Steps = {
      {"Right", "WBP_MainMenu", "CustomizeButton"},
      {"Right", "WBP_MainMenu", "SocialButton"},
      {"Right", "WBP_MainMenu", "SocialButton"},  // no wrap
      {"Up", "WBP_MainMenu", "SocialButton"},     // one row
      {"Left", "WBP_MainMenu", "CustomizeButton"},
      {"Left", "WBP_MainMenu", "PlayButton"},
      {"Left", "WBP_MainMenu", "SettingsButton"},
      {"Left", "WBP_MainMenu", "LeaveButton"},
      {"Left", "WBP_MainMenu", "LeaveButton"},
      {"Right", "WBP_MainMenu", "SettingsButton"},
      {"Right", "WBP_MainMenu", "PlayButton"},
      {"Enter", "WBP_PlayMenu", "CreateButton"},
      {"Left", "WBP_PlayMenu", "RefreshButton"},
      {"Down", "WBP_PlayMenu", "RefreshButton"},  // no session listed
      {"Left", "WBP_PlayMenu", "BackButton"},
      {"Enter", "WBP_MainMenu", "PlayButton"},  // back
      {"Enter", "WBP_PlayMenu", "CreateButton"},
      {"Escape", "WBP_MainMenu", "PlayButton"},  // cancel
      {"Right", "WBP_MainMenu", "CustomizeButton"},
      {"Right", "WBP_MainMenu", "SocialButton"},
      {"Enter", "WBP_FriendsPanel", "none"},  // a modal panel with an empty grid
      {"Left", "WBP_FriendsPanel", "none"},
      {"Escape", "WBP_MainMenu", "SocialButton"},
  };
  for (size_t i = 0; i < Steps.size(); ++i) {
    Tap(Steps[i].Key);
    ASSERT_NE(Top(), nullptr) << "step " << i;
    EXPECT_EQ(Top()->GetClass()->GetName(), Steps[i].Menu) << "step " << i << " " << Steps[i].Key;
    EXPECT_EQ(Selected(), Steps[i].Selected) << "step " << i << " " << Steps[i].Key;
  }
  // The friends panel was laid over the main menu and the last Escape took it off again, which is
  // why the social button was still selected beneath it.
  EXPECT_TRUE(HUD()->ModalWidgets.empty());
}

TEST_F(MainMenuMap, AHeldStickStepsOncePerDelay) {
  // The sticks are sampled once per 0.2 s (12 or 13 frames), resting or not.
  Menu->Keys->SetKey("Gamepad_LeftX", 1.f);
  // Eight frames are shorter than one delay, so they hold at most one sample. That reaches the
  // customize button at the furthest, since social is two steps from play.
  Frames(8);
  EXPECT_NE(Selected(), "SocialButton");  // never a step a frame
  // Forty frames in all hold at least three samples even at 13 frames apart. Two are enough to
  // reach the social button, and the row's end stops the rest.
  Frames(32);
  EXPECT_EQ(Selected(), "SocialButton");
  Menu->Keys->SetKey("Gamepad_LeftX", 0.75f);  // exactly the threshold is no deflection
  Frames(30);
  EXPECT_EQ(Selected(), "SocialButton");
  Menu->Keys->SetKey("Gamepad_LeftX", -1.f);
  // Sixteen frames hold one or two samples, depending on where the timer stands, and two would go
  // on to the play button. Changing the frame counts above can therefore break this check.
  Frames(16);
  EXPECT_EQ(Selected(), "CustomizeButton");
  // Centred first, or the samples below would go on moving left.
  Menu->Keys->SetKey("Gamepad_LeftX", 0.f);
  Menu->Keys->SetKey("Gamepad_LeftY", -1.f);  // down on a one-row menu stays on the button
  Frames(30);
  EXPECT_EQ(Selected(), "CustomizeButton");
}

TEST_F(MainMenuMap, LeaveAsksToQuitAndTheFriendsButtonStacksPanels) {
  // This local is the widget and hides the fixture's Menu, which is the machine. Frames and HUD
  // still use the fixture's one.
  auto* Menu = Cast<UMainMenuWidget>(Top());
  ASSERT_NE(Menu, nullptr);
  // Activated directly because keys go to the top widget: once the first panel is up, a key could
  // not reach this button again.
  Menu->SocialButton->Activate();
  Menu->SocialButton->Activate();
  EXPECT_EQ(HUD()->ModalWidgets.size(), 2u);
  // One call removes both stacked panels, not just the top one.
  HUD()->CloseFriendPanel();
  EXPECT_TRUE(HUD()->ModalWidgets.empty());
  // Without a friends panel class the button does nothing.
  HUD()->FriendPanelWidgetClass = nullptr;
  Menu->SocialButton->Activate();
  EXPECT_TRUE(HUD()->ModalWidgets.empty());
  // A mouse press on the leave button quits at once.
  EXPECT_FALSE(FGenericPlatformMisc::IsExitRequested());
  Frames(1);  // laid out
  const FWidgetRect R = Menu->LeaveButton->GetCachedGeometry();
  FViewport& V = FViewport::For(M->GetWorld());
  // The middle of the button: a left edge at 100 and a width of 40 would give 120.
  V.SetPointerPosition(R.X + R.Width / 2, R.Y + R.Height / 2);
  V.PressPointer();
  EXPECT_TRUE(FGenericPlatformMisc::IsExitRequested());
}

TEST_F(MainMenuMap, ACustomizeLevelThatIsNotSetIsNeverOpened) {
  auto* Menu = Cast<UMainMenuWidget>(Top());
  ASSERT_NE(Menu, nullptr);
  qb::log::FCapture Log;
  // The two names fail for different reasons, an empty name and a map that does not exist, and
  // each must leave its own message in the log.
  for (const char* Level : {"", "NoSuchMap_Lvl"}) {
    HUD()->CustomizeLevelName = FName(Level);
    Menu->CustomizeButton->Activate();
    EXPECT_FALSE(FGameTravel::HasPending(M->GetGameInstance())) << Level;
  }
  EXPECT_TRUE(Log.Contains("the level name is not set"));
  EXPECT_TRUE(Log.Contains("no such map"));
  // Travel is carried out in the machine's frame, so one frame has to pass before an unchanged map
  // proves anything.
  Frames(1);
  EXPECT_EQ(M->GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
  HUD()->CustomizeLevelName = FName("DevArena_Lvl");
  Menu->CustomizeButton->Activate();
  // The same button now opens a real map. The widget belongs to the menu map that is left here, so
  // it should not be used after this frame.
  Frames(1);
  EXPECT_EQ(M->GetWorld()->GetMapName(), FName("DevArena_Lvl"));
}

TEST_F(MainMenuMap, JoinBuildsTheAddressFromThePort) {
  auto* GM = Cast<AMenuGameMode>(M->GetWorld()->GetAuthGameMode());
  ASSERT_NE(GM, nullptr);
  struct FCase {
    const char* Address;
    int32 Port;
    const char* Travel;  // "" for none
  };
  // A port of -1 adds no suffix to the address, and an empty address starts no travel even with a
  // valid port.
  for (const FCase& C : std::vector<FCase>{{"10.0.0.5", 7777, "10.0.0.5:7777"},
                                           {"10.0.0.5", -1, "10.0.0.5"},
                                           {"", 7777, ""}}) {
    GM->Join(C.Address, C.Port);
    // Taking the request also removes it, so each case starts with none pending. No frame runs in
    // between, so the machine never tries to connect.
    FPendingTravel P = FGameTravel::TakePending(M->GetGameInstance());
    if (*C.Travel) {
      EXPECT_EQ(P.Kind, FPendingTravel::EKind::ClientTravel) << C.Address;
      EXPECT_EQ(P.URL, C.Travel);
    } else {
      EXPECT_EQ(P.Kind, FPendingTravel::EKind::None);
    }
  }
}

namespace {
// Counts the calls that would end a session, so the test can tell whether and how often it was
// asked for.
class UTestSessionEndingInstance : public UQuarbeltGameInstance {
 public:
  QB_CLASS(UTestSessionEndingInstance, UQuarbeltGameInstance)
  int32 Ended = 0;
  void EndSessionBP() override { ++Ended; }
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestSessionEndingInstance, "/Script/QuarbeltTest", CLASS_None) {}

TEST(LeavingForALevel, TheSessionEndsOnlyBeforeALevelThatCanBeOpened) {
  FGameMachine M(UTestSessionEndingInstance::StaticClass());
  auto* GI = Cast<UTestSessionEndingInstance>(M.GetGameInstance());
  ASSERT_NE(GI, nullptr);
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  qb::log::FCapture Log;
  EXPECT_FALSE(GI->OpenLevelEndingSession(FName()));
  EXPECT_FALSE(GI->OpenLevelEndingSession(FName("NoSuchMap_Lvl")));
  // The level has to be checked before the session is ended. In the other order a bad name would
  // cost the player the session and still leave them where they were.
  EXPECT_EQ(GI->Ended, 0);
  EXPECT_FALSE(FGameTravel::HasPending(GI));
  // One message for each refused name.
  EXPECT_EQ(Log.Count(), 2u);
  EXPECT_TRUE(GI->OpenLevelEndingSession(FName("MainMenu_Lvl")));
  EXPECT_EQ(GI->Ended, 1);
  M.Tick(1.f / 60.f);
  EXPECT_EQ(M.GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
}

TEST(TestMainMenu, ButtonsLeaveDebugMessagesAndOptionIsSelectedFirst) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("DevArena_Lvl"));
  UWorld* W = M.GetWorld();
  auto* PC = W->SpawnActor<ATestMainMenuPlayerController>();
  ASSERT_NE(PC, nullptr);
  PC->SetAsLocalPlayerController(true);
  auto* Menu = UUserWidget::Create<UTestMainMenu>(PC);
  ASSERT_NE(Menu, nullptr);
  // Option is first, and the two moves to the right below reach start and then customize.
  EXPECT_EQ(Menu->GetNavigationGrid()->CachedSelectedWidget.Get(), Menu->OptionButton.Get());
  // The message list belongs to the engine and may already hold entries, so the test counts from
  // here.
  const size_t Before = GEngine->GetOnScreenDebugMessages().size();
  Menu->Validate();
  Menu->NavigateRight();
  Menu->Validate();
  Menu->NavigateRight();
  Menu->Validate();
  const auto& Msgs = GEngine->GetOnScreenDebugMessages();
  // The list is capped: if it was already full, three more messages leave its size unchanged. The
  // checks below therefore index from the end.
  ASSERT_EQ(Msgs.size(), std::min(Before + 3, UEngine::MaxOnScreenMessages));
  EXPECT_EQ(Msgs[Msgs.size() - 3].Text, "OptionButtonClicked");
  EXPECT_EQ(Msgs[Msgs.size() - 2].Text, "StartButtonClicked");
  EXPECT_EQ(Msgs.back().Text, "CustomizeButtonClicked");
  EXPECT_EQ(Msgs.back().Color, FColor::Blue());
  EXPECT_FLOAT_EQ(Msgs.back().TimeToDisplay, 2.f);
}
