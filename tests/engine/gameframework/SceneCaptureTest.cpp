/*
 * Creates render targets through the rendering library and has a capture component record its view
 * into one. A target remembers the colour it was last cleared to, the last view and a capture
 * count, so the tests read those fields and need no pixels. Creation answers null when the size,
 * the world's memory budget or the net mode does not allow a target. The budget is a static value,
 * so the test that lowers it puts it back at the end.
 */
#include <gtest/gtest.h>

#include "engine/gameframework/SceneCapture.h"
#include "engine/world/World.h"

TEST(RenderTargets, MadeAtTheirSizeAndClearedOrRefused) {
  UWorld* World = NewObject<UWorld>();
  struct {
    int32 W, H;
    // At 8 bytes a pixel, 16385 x 16 takes about 2 MB, far less than the accepted 1920 x 1080 at
    // about 16.6 MB. It is the width that gets it refused, not the memory.
    bool bMade;
  } Cases[] = {{480, 1080, true}, {1920, 1080, true}, {0, 1080, false}, {480, -1, false}, {16385, 16, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.W) + "x" + std::to_string(C.H));
    UTextureRenderTarget2D* RT = UKismetRenderingLibrary::CreateRenderTarget2D(
        World, C.W, C.H, ETextureRenderTargetFormat::RTF_RGBA16f, FLinearColor(0, 0, 0, 1));
    ASSERT_EQ(RT != nullptr, C.bMade);
    if (!RT) continue;
    EXPECT_EQ(RT->GetSizeX(), C.W);
    EXPECT_EQ(RT->GetSizeY(), C.H);
    EXPECT_EQ(RT->GetOuter(), World);  // goes with the map
    // Creation already clears the target to the colour passed in, before any explicit clear.
    EXPECT_EQ(RT->LastClearedTo, FLinearColor(0, 0, 0, 1));
    UKismetRenderingLibrary::ClearRenderTarget2D(World, RT, FLinearColor(0, 0, 1, 1));
    EXPECT_EQ(RT->LastClearedTo, FLinearColor(0, 0, 1, 1));
  }
  UKismetRenderingLibrary::ClearRenderTarget2D(World, nullptr, FLinearColor(1, 1, 1, 1));  // nothing to clear
}

TEST(SceneCapture, RecordsTheViewItDrewEachFrameIntoItsTarget) {
  UWorld* World = NewObject<UWorld>();
  World->BeginPlay();
  AActor* A = World->SpawnActor<AActor>(nullptr, FVector(100, 0, 50));
  auto* Root = NewObject<USceneComponent>(A);
  A->SetRootComponent(Root);
  auto* Cam = NewObject<USceneCaptureComponent2D>(A);
  Cam->SetupAttachment(Root);
  Cam->RegisterComponent();
  Cam->SetRelativeLocation(FVector(0, 5000, 0));
  Cam->FOVAngle = 25.f;
  World->Tick(1.f / 60.f);  // no target yet: nothing drawn, nothing broken

  UTextureRenderTarget2D* RT = UKismetRenderingLibrary::CreateRenderTarget2D(World, 480, 1080);
  Cam->TextureTarget = RT;
  World->Tick(1.f / 60.f);
  World->Tick(1.f / 60.f);
  // Two ticks have passed since the target was set; the tick before that left no trace in the
  // count.
  EXPECT_EQ(RT->CaptureCount, 2);
  EXPECT_EQ(RT->LastView.Location, Cam->GetComponentLocation());
  EXPECT_FLOAT_EQ(RT->LastView.FOVAngle, 25.f);

  // With this off a tick no longer captures, and CaptureScene is the way to get a picture. It
  // reads FOVAngle at the time of the call, hence 90 below.
  Cam->bCaptureEveryFrame = false;
  World->Tick(1.f / 60.f);
  EXPECT_EQ(RT->CaptureCount, 2);
  Cam->FOVAngle = 90.f;
  Cam->CaptureScene();
  EXPECT_EQ(RT->CaptureCount, 3);
  EXPECT_FLOAT_EQ(RT->LastView.FOVAngle, 90.f);
  World->CleanupWorld();
}

TEST(RenderTargets, AWorldsTargetsStayWithinTheBudgetAndAMachineThatDrawsNothingMakesNone) {
  const int64 Saved = UTextureRenderTarget2D::MemoryBudgetBytes;
  constexpr int64 Small = 480 * 1080 * 8;  // one RGBA16f target of 480 x 1080
  // Room for exactly four such targets: 4 x 4,147,200 = 16,588,800 bytes.
  UTextureRenderTarget2D::MemoryBudgetBytes = 4 * Small;
  UWorld* World = NewObject<UWorld>();
  UWorld* Other = NewObject<UWorld>();
  std::vector<UTextureRenderTarget2D*> Four;
  for (int i = 0; i < 4; ++i) Four.push_back(UKismetRenderingLibrary::CreateRenderTarget2D(World, 480, 1080));
  for (UTextureRenderTarget2D* RT : Four) ASSERT_NE(RT, nullptr);
  EXPECT_EQ(Four[0]->GetResourceSizeBytes(), Small);
  EXPECT_EQ(UKismetRenderingLibrary::CreateRenderTarget2D(World, 480, 1080), nullptr);  // full
  // The four targets fill the budget to the last byte, so even a single one-channel pixel does not
  // fit.
  EXPECT_EQ(UKismetRenderingLibrary::CreateRenderTarget2D(World, 1, 1, ETextureRenderTargetFormat::RTF_R8), nullptr);
  EXPECT_NE(UKismetRenderingLibrary::CreateRenderTarget2D(Other, 480, 1080), nullptr);  // each world its own
  // Marking is enough to free the room; the next creation succeeds before any garbage collection
  // has run.
  Four[3]->MarkAsGarbage();  // a target let go gives its room back
  EXPECT_NE(UKismetRenderingLibrary::CreateRenderTarget2D(World, 480, 1080), nullptr);

  UWorld* Server = NewObject<UWorld>();
  // A dedicated server draws nothing, so even an 8 x 8 target in a world with an unused budget is
  // refused.
  Server->SetNetMode(ENetMode::DedicatedServer);
  EXPECT_EQ(UKismetRenderingLibrary::CreateRenderTarget2D(Server, 8, 8), nullptr);
  UTextureRenderTarget2D::MemoryBudgetBytes = Saved;
  FUObjectArray::Get().CollectGarbage();
}
