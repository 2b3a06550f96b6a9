// The menu HUD and the menu controller: the screen's widgets and menu input.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/menus/MenuPlayerController.h"

namespace {
// The settings are the class's shared default object, so a test's change would reach later tests.
// SetUp saves the two axis values and TearDown puts them back.
class MenuHUD : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::NextMenuShape = {{2, 2}};
    qbtest::MenuLog.clear();
    Settings = GetMutableDefault<UQuarbeltIslandSettings>();
    SavedDelay = Settings->NavigationAxisDelay;
    SavedSensitivity = Settings->NavigationAxisSensitivity;
    Src = std::make_shared<FScriptedInputSource>();
    L.PC->SetInputSource(Src);
  }
  void TearDown() override {
    Settings->NavigationAxisDelay = SavedDelay;
    Settings->NavigationAxisSensitivity = SavedSensitivity;
  }
  AMenuHUD* SpawnHUD() {
    L.PC->ClientSetHUD_Implementation(AMenuHUD::StaticClass());
    auto* H = Cast<AMenuHUD>(L.PC->GetHUD());
    if (H) H->BindNavigationInputs(L.PC->GetInputComponent());
    return H;
  }
  UTestMenu* Top(AMenuHUD* H) { return Cast<UTestMenu>(H->GetTopWidget()); }
  // The default frame is 1/16 s, which a float holds exactly, so summed frames meet a delay of
  // 0.25 without rounding error.
  void Frames(int N, float Dt = 0.0625f) {
    for (int i = 0; i < N; ++i) L.World->Tick(Dt);
  }
  qbtest::FLocalPlayerWorld L;
  std::shared_ptr<FScriptedInputSource> Src;
  UQuarbeltIslandSettings* Settings = nullptr;
  float SavedDelay = 0, SavedSensitivity = 0;
};
}  // namespace

TEST_F(MenuHUD, AxisTimingComesFromTheSettingsAndAHeldStickStepsOncePerDelayPlusAFrame) {
  EXPECT_FLOAT_EQ(SavedDelay, 0.2f);
  EXPECT_FLOAT_EQ(SavedSensitivity, 0.75f);
  Settings->NavigationAxisDelay = 0.25f;  // four frames of 1/16 s, exactly
  AMenuHUD* H = SpawnHUD();
  ASSERT_NE(H, nullptr);
  EXPECT_FLOAT_EQ(H->GetNavigationAxisDelay(), 0.25f);
  H->StartWidgetClass = UTestMenu::StaticClass();
  H->StartMenu();
  UTestMenu* M = Top(H);
  ASSERT_NE(M, nullptr);
  Src->SetKey("Gamepad_LeftX", 1.f);
  Frames(11);
  // After a step four frames use up the 0.25 s and the next one steps, which makes a period of
  // five frames.
  EXPECT_EQ(M->Rights, 3);  // frames 1, 6 and 11
  EXPECT_EQ(M->Lefts, 0);
  // Exactly the threshold is no deflection; it still restarts the wait.
  Src->SetKey("Gamepad_LeftX", 0.75f);
  // These are frames 12 to 21. The resting stick is sampled at 16 and 21, and each sample starts
  // the wait again.
  Frames(10);
  EXPECT_EQ(M->Rights, 3);
  // Vertical: up is positive on the HUD; both axes share one timer.
  Src->SetKey("Gamepad_LeftX", -1.f);
  Src->SetKey("Gamepad_LeftY", 1.f);
  // Frames 22 to 26 hold just the sample at 26. It reads both axes, so each direction counts once.
  Frames(5);
  EXPECT_EQ(M->Lefts, 1);
  EXPECT_EQ(M->Ups, 1);
}

TEST_F(MenuHUD, NavigationActionsFireOnReleaseAndReachOnlyTheTopWidget) {
  AMenuHUD* H = SpawnHUD();
  H->ChangeMenu(UTestMenu::StaticClass());
  UTestMenu* Main = Top(H);
  // Both menus are now on screen, with the modal one on top and the main one still beneath it.
  // Their separate counters show which of them a key reached.
  H->PushModalWidget(UTestOtherMenu::StaticClass());
  UTestMenu* Modal = Top(H);
  ASSERT_NE(Modal, Main);
  Src->Press("Escape");
  Frames(1);
  EXPECT_EQ(Modal->Cancelled, 0);  // not on the press
  Src->Release("Escape");
  Frames(1);
  EXPECT_EQ(Modal->Cancelled, 1);
  EXPECT_EQ(Main->Cancelled, 0);
  Src->Press("Enter");
  Frames(1);
  Src->Release("Enter");
  Frames(1);
  EXPECT_EQ(Modal->Validated, 1);
}

TEST_F(MenuHUD, TheModalStackAndChangeMenu) {
  AMenuHUD* H = SpawnHUD();
  FViewport& V = FViewport::For(L.World);
  H->ChangeMenu(UTestMenu::StaticClass());
  UMenuWidget* Main = H->CurrentMainWidget.Get();
  H->PushModalWidget(UTestOtherMenu::StaticClass());
  H->PushModalWidget(UTestMenu::StaticClass());
  UMenuWidget* Second = H->ModalWidgets.back().Get();
  EXPECT_EQ(H->GetTopWidget(), Second);
  EXPECT_EQ(V.GetWidgets().back(), Second);  // later widgets draw over earlier ones at Z 0
  // Classes that give no menu widget change nothing.
  H->PushModalWidget(nullptr);
  // A button class is a widget but not a menu, so it must be refused just like null.
  H->PushModalWidget(UMenuButton::StaticClass());
  EXPECT_EQ(H->ModalWidgets.size(), 2u);
  // Changing the main menu also clears the modal stack, so no panel of the old menu stays over the
  // new one.
  H->ChangeMenu(UTestOtherMenu::StaticClass());
  EXPECT_TRUE(H->ModalWidgets.empty());
  EXPECT_FALSE(Main->IsInViewport());
  EXPECT_FALSE(Second->IsInViewport());
  ASSERT_EQ(V.GetWidgets().size(), 1u);
  EXPECT_EQ(V.GetWidgets()[0], H->CurrentMainWidget.Get());
  H->PushModalWidget(UTestMenu::StaticClass());
  H->ClearModalWidgets();
  EXPECT_EQ(V.GetWidgets().size(), 1u);
  EXPECT_EQ(H->GetTopWidget(), H->CurrentMainWidget.Get());
  H->ChangeMenu(nullptr);
  EXPECT_EQ(H->CurrentMainWidget.Get(), nullptr);
  EXPECT_TRUE(V.GetWidgets().empty());
  // Input with nothing on screen reaches nobody.
  Src->Press("Enter");
  // There is no result to compare here: the press and the release only have to pass without a top
  // widget to receive them.
  Frames(1);
  Src->Release("Enter");
  Frames(1);
}

TEST(MenuPlayerController, BindsItsOwnInputAndItsVerticalStickIsMirrored) {
  qbtest::NextMenuShape = {{2}};
  // The world is made with the menu controller itself. No HUD is spawned and the test binds
  // nothing, so the bindings counted below are the controller's own.
  qbtest::FLocalPlayerWorld L(AMenuPlayerController::StaticClass());
  auto* PC = Cast<AMenuPlayerController>(L.PC);
  ASSERT_NE(PC, nullptr);
  auto Src = std::make_shared<FScriptedInputSource>();
  PC->SetInputSource(Src);
  PC->ChangeMenu(UTestMenu::StaticClass());
  auto* M = Cast<UTestMenu>(PC->GetTopWidget());
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(PC->GetInputComponent()->NumActionBindings(), 6);
  Src->SetKey("Gamepad_LeftY", 1.f);
  L.World->Tick(0.05f);
  // The same stick value of 1 moves up on the HUD and down here. One tick is enough because the
  // first sample falls on the first frame.
  EXPECT_EQ(M->Downs, 1);
  EXPECT_EQ(M->Ups, 0);
  // Centred so that the stick adds no more moves during the Escape frames.
  Src->SetKey("Gamepad_LeftY", 0.f);
  Src->Press("Escape");
  L.World->Tick(0.05f);
  Src->Release("Escape");
  L.World->Tick(0.05f);
  EXPECT_EQ(M->Cancelled, 1);
}
