// Widget components in screen space: placed where they project through the
// local player's view, on screen only while visible and in front, at their
// layer's Z order, and gone with their actor.
#include <gtest/gtest.h>

#include "engine/gameframework/PlayerStart.h"
#include "engine/ui/WidgetComponent.h"
#include "engine/world/World.h"

namespace {
class UTestTagWidget : public UUserWidget {
 public:
  QB_CLASS(UTestTagWidget, UUserWidget)
  int32 Ticks = 0;
  void NativeTick(float) override { ++Ticks; }
};

class ATestTagged : public AActor {
 public:
  QB_CLASS(ATestTagged, AActor)
  ATestTagged() {
    SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
    Tag = CreateDefaultSubobject<UWidgetComponent>("Tag");
    Tag->SetupAttachment(GetRootComponent());
    Tag->SetWidgetSpace(EWidgetSpace::Screen);
    Tag->SetDrawSize(FVector2D(200.f, 40.f));
    Tag->SetWidgetClass(UTestTagWidget::StaticClass());
  }
  TObjectPtr<UWidgetComponent> Tag;
};

class WidgetComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    World->SetNetMode(ENetMode::ListenServer);
    World->BeginPlay();
    PC = World->SpawnActor<APlayerController>();
    PC->SetAsLocalPlayerController(true);
    World->AddPlayerController(PC);
    // A level camera at the origin looking along +X with a 90° view.
    Camera = World->SpawnActor<ACameraActor>();
    PC->SetViewTarget(Camera);
  }
  void TearDown() override {
    FViewport::Forget(World);
    World->CleanupWorld();
  }
  ATestTagged* Spawn(const FVector& At) { return World->SpawnActor<ATestTagged>(ATestTagged::StaticClass(), At); }
  void Frame() {
    World->Tick(1.f / 60.f);
    FViewport::For(World).Tick(1.f / 60.f);
  }
  UWorld* World = nullptr;
  APlayerController* PC = nullptr;
  ACameraActor* Camera = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestTagWidget, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATestTagged, "/Script/EngineTest", CLASS_None) {}

TEST_F(WidgetComponentTest, ItIsDrawnWhereItProjectsCentredOnItsPivotAndNotWhenBehindTheView) {
  struct FCase {
    FVector At;
    bool bOnScreen;
    float X, Y;  // top left of the 200 × 40 rectangle on a 1920 × 1080 viewport
  };
  const FCase Cases[] = {
      {{1000, 0, 0}, true, 860, 520},      // straight ahead: the centre
      {{1000, 1000, 0}, true, 1820, 520},  // 45° right: the right edge of a 90° view
      {{1000, 0, 500}, true, 860, 40},     // up by half the depth
      {{1000, -500, -250}, true, 380, 760},
      {{-1000, 0, 0}, false, 0, 0},  // behind the camera
      {{0, 300, 0}, false, 0, 0},    // beside it, at no depth
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.At.ToString());
    ATestTagged* A = Spawn(C.At);
    Frame();
    UWidgetComponent* T = A->Tag.Get();
    ASSERT_NE(T->GetUserWidgetObject(), nullptr);
    EXPECT_EQ(T->IsOnScreen(), C.bOnScreen);
    EXPECT_EQ(T->GetUserWidgetObject()->IsInViewport(), C.bOnScreen);
    if (C.bOnScreen) {
      EXPECT_NEAR(T->GetScreenRect().X, C.X, 0.5f);
      EXPECT_NEAR(T->GetScreenRect().Y, C.Y, 0.5f);
      EXPECT_FLOAT_EQ(T->GetScreenRect().Width, 200.f);
      EXPECT_FLOAT_EQ(T->GetUserWidgetObject()->GetRect().X, T->GetScreenRect().X);
    }
    A->Destroy();
    Frame();
  }
}

TEST_F(WidgetComponentTest, ItFollowsItsActorShowsOnlyWhileVisibleAndSitsBelowTheInterface) {
  ATestTagged* A = Spawn({1000, 0, 0});
  Frame();
  UWidgetComponent* T = A->Tag.Get();
  auto* W = Cast<UTestTagWidget>(T->GetUserWidgetObject());
  ASSERT_TRUE(W && T->IsOnScreen());
  // Below a widget of the interface at Z order 0, whatever the order they came in.
  auto* Hud = UUserWidget::Create<UTestTagWidget>(PC);
  Hud->AddToViewport(0);
  auto Shown = FViewport::For(World).GetWidgets();
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_EQ(Shown[0], W);
  EXPECT_EQ(Shown[1], Hud);

  A->SetActorLocation(FVector(1000, 1000, 0));
  Frame();
  EXPECT_NEAR(T->GetScreenRect().X, 1820.f, 0.5f);
  const int32 Ticks = W->Ticks;
  T->SetVisibility(false);
  Frame();
  EXPECT_FALSE(T->IsOnScreen());
  EXPECT_FALSE(W->IsInViewport());
  EXPECT_EQ(W->Ticks, Ticks);  // off screen, not ticked
  T->SetVisibility(true);
  A->SetActorHiddenInGame(true);
  Frame();
  EXPECT_FALSE(T->IsOnScreen());
  A->SetActorHiddenInGame(false);
  Frame();
  EXPECT_TRUE(T->IsOnScreen());
  EXPECT_GT(W->Ticks, Ticks);

  // The camera turns away: off screen; the actor goes: so does its widget.
  Camera->SetActorRotation(FRotator(0, 180, 0));
  Frame();
  EXPECT_FALSE(T->IsOnScreen());
  Camera->SetActorRotation(FRotator(0, 0, 0));
  Frame();
  ASSERT_TRUE(W->IsInViewport());
  A->Destroy();
  Frame();
  EXPECT_FALSE(W->IsInViewport());
  EXPECT_EQ(FViewport::For(World).GetWidgets().size(), 1u);
}

TEST_F(WidgetComponentTest, WithoutALocalPlayerOrAScreenThereIsNothingToDraw) {
  World->RemovePlayerController(PC);
  ATestTagged* A = Spawn({1000, 0, 0});
  Frame();
  ASSERT_NE(A->Tag->GetUserWidgetObject(), nullptr);
  EXPECT_FALSE(A->Tag->IsOnScreen());
  World->AddPlayerController(PC);
  Frame();
  EXPECT_TRUE(A->Tag->IsOnScreen());

  // A dedicated server makes no widget at all.
  UWorld* Server = NewObject<UWorld>();
  Server->SetNetMode(ENetMode::DedicatedServer);
  Server->BeginPlay();
  auto* OnServer = Server->SpawnActor<ATestTagged>(ATestTagged::StaticClass(), FVector(1000, 0, 0));
  EXPECT_EQ(OnServer->Tag->GetUserWidgetObject(), nullptr);
  Server->CleanupWorld();
}
