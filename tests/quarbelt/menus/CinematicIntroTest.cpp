// The intro map as content wires it: the video opens and is told up to the
// controller, skipping works only after the delay, the video's end opens the
// main menu, and a missing player, source or level name is told and never
// crashes. Then the transition and loading maps going on to the next map.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/runtime/GameTravel.h"
#include "quarbelt/framework/dinosaur/SkinActorComponent.h"
#include "quarbelt/menus/CinematicIntro.h"

namespace {
// Both loaders go by asset path and hand back the shared loaded object, not a fresh copy. A
// Duration written through one call is therefore seen by the map's own widget.
UMediaSource* IntroSource() { return LoadObject<UMediaSource>("/Game/Movies/MS_Intro.MS_Intro"); }
UMediaPlayer* IntroPlayer() { return LoadObject<UMediaPlayer>("/Game/Movies/MP_Intro.MP_Intro"); }

// Fixture around one menu machine. The media source and player are content assets that outlive a
// test, so the fixture notes the source's length before each test and puts it back afterwards.
class IntroMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(IntroSource(), nullptr);
    ASSERT_NE(IntroPlayer(), nullptr);
    ShippedLength = IntroSource()->Duration;
  }
  // Without this, the three-second Duration that one test writes would carry over to later tests,
  // and a player left running would not start them closed.
  void TearDown() override {
    IntroSource()->Duration = ShippedLength;
    IntroPlayer()->Close();
  }
  // Turns seconds into whole frames at 60 a second. Adding 0.5 rounds to the nearest frame instead
  // of cutting off: 0.2 s gives 12 frames even if the product falls just under 12.
  void Seconds(float S) { Menu.Frames(int(S * 60.f + 0.5f)); }
  ACinematicHUD* HUD() const { return Menu.HUD<ACinematicHUD>(); }
  // Null when the top widget is something other than the intro, so tests check it before use.
  UCinematicIntroWidget* Intro() const { return Cast<UCinematicIntroWidget>(Menu.Top()); }
  qbtest::FMenuMachine Menu;
  float ShippedLength = 0.f;
};
}  // namespace

TEST_F(IntroMap, TheVideoOpensAndSkippingBeforeTheDelayDoesNothing) {
  // If the video were shorter than the delay, its own end would open the main menu and the skip
  // below would prove nothing.
  ASSERT_GT(ShippedLength, UCinematicIntroWidget::DefaultSkipDelay);  // long enough to skip
  ASSERT_TRUE(Menu.Open("Intro_Lvl"));
  ASSERT_NE(HUD(), nullptr);
  UCinematicIntroWidget* W = Intro();
  ASSERT_NE(W, nullptr);
  APlayerController* PC = Menu.M->GetWorld()->GetFirstPlayerController();
  EXPECT_FALSE(PC->bShowMouseCursor);
  EXPECT_EQ(PC->GetInputMode(), EInputMode::GameOnly);
  EXPECT_TRUE(IntroPlayer()->IsPlaying());
  EXPECT_FALSE(W->CanSkip);

  // 7.9 s is 474 frames. Waiting 473 leaves one for the tap, so the key comes up while skipping is
  // still barred.
  Seconds(7.9f - 1.f / 60.f);
  Menu.Tap("Enter");  // released at 7.9 s
  EXPECT_FALSE(W->CanSkip);
  EXPECT_TRUE(IntroPlayer()->IsPlaying());
  EXPECT_EQ(Menu.MapName(), "Intro_Lvl");
  // A travel can be asked for and not yet carried out, which leaves the map name unchanged.
  // Checking the pending request as well catches a skip that was merely late.
  EXPECT_FALSE(FGameTravel::HasPending(Menu.M->GetGameInstance()));
  Menu.Tap("Escape");  // cancelling never skips
  EXPECT_EQ(Menu.MapName(), "Intro_Lvl");

  Seconds(0.2f);  // 8.1 s
  EXPECT_TRUE(W->CanSkip);
  Menu.Tap("Enter");
  EXPECT_TRUE(IntroPlayer()->IsClosed());
  EXPECT_EQ(Menu.MapName(), "MainMenu_Lvl");
}

TEST_F(IntroMap, OpeningIsToldFromTheWidgetToTheHUD) {
  ASSERT_TRUE(Menu.M->OpenStandalone("Intro_Lvl"));  // no frame yet: the player is still opening
  ASSERT_NE(Intro(), nullptr);
  EXPECT_EQ(IntroPlayer()->GetState(), EMediaPlayerState::Opening);
  int WidgetHeard = 0, HUDHeard = 0;
  // The listeners go on while the player is still Opening. After a frame has run, as in the test
  // above, the video is already playing and the start would have been missed.
  Intro()->OnVideoStarted.AddLambda([&WidgetHeard] { ++WidgetHeard; });
  HUD()->OnVideoStarted.AddLambda([&HUDHeard] { ++HUDHeard; });
  Menu.Frames(1);
  EXPECT_EQ(WidgetHeard, 1);
  EXPECT_EQ(HUDHeard, 1);
  // Thirty more frames of playing show that the start is told once, not again on each frame.
  Menu.Frames(30);
  EXPECT_EQ(HUDHeard, 1);
}

TEST_F(IntroMap, AVideoShorterThanTheDelayEndsByItselfAndClearsTheSkipTimer) {
  // Set before the map opens, so that the whole run sees a three-second video, which ends well
  // before the skip delay.
  IntroSource()->Duration = 3.f;
  ASSERT_TRUE(Menu.Open("Intro_Lvl"));
  UCinematicIntroWidget* W = Intro();
  ASSERT_NE(W, nullptr);
  FTimerManager& Timers = Menu.M->GetWorld()->GetTimerManager();
  // A handle that was never set is invalid too, so the timer must be seen running first for its
  // clearing to mean anything.
  ASSERT_TRUE(Timers.TimerExists(W->SkipTimerHandle));
  UWorld* IntroWorld = Menu.M->GetWorld();
  // What the widget holds when the video ends, read in its own end handler's
  // frame: the widget goes with its map at the end of that frame.
  bool bTimerClearedAtEnd = false, bCanSkipAtEnd = true;
  // Both flags start at the opposite of what is expected, so the test also fails if this handler
  // never runs. Binding it weakly to the widget keeps it from being called once the widget is
  // gone.
  W->CinematicMediaPlayer->OnEndReached.AddWeakLambda(W, [W, &bTimerClearedAtEnd, &bCanSkipAtEnd] {
    bTimerClearedAtEnd = !W->SkipTimerHandle.IsValid();
    bCanSkipAtEnd = W->CanSkip;
  });
  // 2.9 s is 174 frames, just short of the 180 that three seconds take. The 12 frames that follow
  // reach 186 and so cross the end.
  Seconds(2.9f);
  EXPECT_EQ(Menu.MapName(), "Intro_Lvl");
  Seconds(0.2f);
  EXPECT_EQ(Menu.MapName(), "MainMenu_Lvl");
  EXPECT_NE(Menu.M->GetWorld(), IntroWorld);
  EXPECT_TRUE(bTimerClearedAtEnd);
  EXPECT_FALSE(bCanSkipAtEnd);
}

namespace {
// The content's intro widget with what a designer forgot.
class UTestIntroWidget : public UCinematicIntroWidget {
 public:
  QB_CLASS(UTestIntroWidget, UCinematicIntroWidget)
  static inline bool bWithPlayer = true, bWithSource = true;
  // The HUD creates this widget from its class and can pass no arguments, so static switches say
  // what to leave out. They are read at construction and must be set before StartCinematic.
  UTestIntroWidget() {
    CinematicMediaPlayer = bWithPlayer ? IntroPlayer() : nullptr;
    CinematicSource = bWithSource ? IntroSource() : nullptr;
  }
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestIntroWidget, "/Script/QuarbeltTest", CLASS_None) {}

TEST_F(IntroMap, WithoutAPlayerOrASourceNothingPlaysAndOnlyASkipEndsIt) {
  struct FCase {
    bool bPlayer, bSource;
    const char* Warning;
  } Cases[] = {{false, true, "no media player"}, {true, false, "no media source"}, {false, false, "no media player"}};
  for (const FCase& C : Cases) {
    // A fresh capture for each case, since the first and the last look for the same warning and an
    // earlier message must not satisfy a later check.
    qb::log::FCapture Log;
    UTestIntroWidget::bWithPlayer = C.bPlayer;
    UTestIntroWidget::bWithSource = C.bSource;
    qbtest::FMenuMachine Machine;
    ASSERT_TRUE(Machine.M->OpenStandalone("Intro_Lvl"));
    auto* H = Machine.HUD<ACinematicHUD>();
    ASSERT_NE(H, nullptr);
    // The content's own intro stops; the forgetful one takes its place.
    IntroPlayer()->Close();
    // The class has to be swapped before StartCinematic is called again, or the content's complete
    // widget would be made once more and play.
    H->CinematicIntroWidgetClass = UTestIntroWidget::StaticClass();
    H->StartCinematic();
    Machine.Frames(1);
    EXPECT_TRUE(Log.Contains(C.Warning)) << C.Warning;
    EXPECT_FALSE(IntroPlayer()->IsPlaying());
    Machine.Frames(int(ShippedLength * 60.f) + 60);  // past where the video would have ended
    EXPECT_EQ(Machine.MapName(), "Intro_Lvl") << C.Warning;
    // The wait above also outlasted the skip delay, so Enter is accepted now even though nothing
    // ever played.
    Machine.Tap("Enter");
    EXPECT_EQ(Machine.MapName(), "MainMenu_Lvl") << C.Warning;
  }
  // The switches are static and outlive the test, so they go back to a complete widget.
  UTestIntroWidget::bWithPlayer = UTestIntroWidget::bWithSource = true;
}

TEST_F(IntroMap, AMainMenuLevelThatIsNotSetIsNeverOpened) {
  ASSERT_TRUE(Menu.Open("Intro_Lvl"));
  qb::log::FCapture Log;
  // Cleared after the map has opened and before the skip, so the HUD meets the empty name at the
  // moment it tries to leave.
  HUD()->MainMenuLevelName = FName();
  Seconds(UCinematicIntroWidget::DefaultSkipDelay + 0.1f);
  Menu.Tap("Enter");
  EXPECT_TRUE(Log.Contains("the level name is not set"));
  EXPECT_FALSE(FGameTravel::HasPending(Menu.M->GetGameInstance()));
  Seconds(ShippedLength);  // nor when the video ends
  EXPECT_EQ(Menu.MapName(), "Intro_Lvl");
}

TEST(CinematicDino, AlwaysWearsTheSameSkinInVariantOneDrivenByTheScene) {
  qbtest::FMenuMachine Machine;
  ASSERT_TRUE(Machine.Open("Intro_Lvl"));
  auto* Dino = Cast<ACinematicDinoCharacter>(
      UGameplayStatics::FindActorByName(Machine.M->GetWorld(), FName("CinematicDino")));
  ASSERT_NE(Dino, nullptr);
  USkinActorComponent* Skin = Dino->SkinActorComponent.Get();
  ASSERT_NE(Skin, nullptr);
  EXPECT_EQ(Skin->GetSkinPlayerDto().BodySkinId, "Body_01");
  EXPECT_EQ(Skin->GetSkinPlayerDto().HeadSkinId, "RexHead_01");
  EXPECT_EQ(Skin->GetSkinPlayerDto().HeadAccessoryId, "poulpy");
  EXPECT_EQ(Skin->GetSkinPlayerDto().BodyAccessoryId, "");
  EXPECT_EQ(Skin->GetSkinMaterialIndex(), 1);
  // In custom mode the pose is supplied from outside instead of by an animation blueprint on the
  // mesh. Head and body are separate meshes, so both are checked.
  EXPECT_EQ(Dino->Head->GetAnimationMode(), EAnimationMode::AnimationCustomMode);
  EXPECT_EQ(Dino->Body->GetAnimationMode(), EAnimationMode::AnimationCustomMode);
  // The body is the root of the chain: it carries the head and the body accessory, and the head
  // carries its own accessory. Moving the body therefore moves the other three.
  EXPECT_EQ(Dino->Head->GetAttachParent(), Dino->Body.Get());
  EXPECT_EQ(Dino->HeadAccessoryMesh->GetAttachParent(), Dino->Head.Get());
  EXPECT_EQ(Dino->BodyAccessoryMesh->GetAttachParent(), Dino->Body.Get());
}

TEST(TransitionMaps, TheLoadingScreenShowsThenTheNextMapOpens) {
  struct FCase {
    const char* URL;
    bool bLoadingScreen;
    float Seconds;  // before it goes on
    const char* Next;
  } Cases[] = {{"Loading_Lvl?Next=DevArena_Lvl", true, 1.5f, "DevArena_Lvl"},
               {"Loading_Lvl", true, 1.5f, "MainMenu_Lvl"},
               {"Transition_Lvl?Next=MainMenu_Lvl", false, 0.5f, "MainMenu_Lvl"}};
  for (const FCase& C : Cases) {
    qbtest::FMenuMachine Machine;
    ASSERT_TRUE(Machine.Open(C.URL)) << C.URL;
    std::vector<UUserWidget*> Shown = FViewport::For(Machine.M->GetWorld()).GetWidgets();
    // Exactly one widget, and of the loading type. The transition map must fail this test, and a
    // second widget on the loading map would fail it too.
    const bool bLoading = Shown.size() == 1 && Shown[0]->IsA<ULoadingScreenWidget>();
    EXPECT_EQ(bLoading, C.bLoadingScreen) << C.URL;
    EXPECT_NE(Cast<ATransitionPlayerController>(Machine.M->GetWorld()->GetFirstPlayerController()), nullptr);
    // Stops five frames before the change and then runs ten, so the change must fall inside that
    // window. For 1.5 s that means 85 and then 95 frames around 90; for 0.5 s it is 25 and 35
    // around 30.
    Machine.Frames(int(C.Seconds * 60.f) - 5);
    // The map name carries no options, so the URL is cut down first:
    // "Loading_Lvl?Next=DevArena_Lvl" is compared as "Loading_Lvl".
    EXPECT_EQ(Machine.MapName(), FLoginOptions::MapOf(C.URL)) << C.URL;
    Machine.Frames(10);
    EXPECT_EQ(Machine.MapName(), C.Next) << C.URL;
  }
}
