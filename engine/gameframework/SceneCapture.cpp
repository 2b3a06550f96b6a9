/*
 * Records views into render targets, and creates those targets within limits of size, machine and
 * memory. A capture component copies its own location, rotation and field of view into the
 * target's LastView and raises CaptureCount, on request or on each tick while bCaptureEveryFrame
 * is set. The library functions make a target that belongs to the asking world, or reset an
 * existing one.
 */
#include "engine/gameframework/SceneCapture.h"

#include "engine/world/World.h"

USceneCaptureComponent2D::USceneCaptureComponent2D() { PrimaryComponentTick.bCanEverTick = true; }

void USceneCaptureComponent2D::CaptureScene() {
  UTextureRenderTarget2D* Target = TextureTarget.Get();
  if (!IsValid(Target)) return;
  Target->LastView.Location = GetComponentLocation();
  Target->LastView.Rotation = GetComponentRotation();
  Target->LastView.FOVAngle = FOVAngle;
  ++Target->CaptureCount;
}

void USceneCaptureComponent2D::TickComponent(float) {
  if (bCaptureEveryFrame) CaptureScene();
}

UTextureRenderTarget2D* UKismetRenderingLibrary::CreateRenderTarget2D(UObject* WorldContextObject, int32 Width,
                                                                      int32 Height,
                                                                      ETextureRenderTargetFormat Format,
                                                                      FLinearColor ClearColor,
                                                                      bool bAutoGenerateMipMaps) {
  if (Width <= 0 || Height <= 0 || Width > UTextureRenderTarget2D::MaxSize ||
      Height > UTextureRenderTarget2D::MaxSize) {
    QB_LOG(Rendering, Warning, "no render target of {} x {}: sizes run from 1 to {}", Width, Height,
           UTextureRenderTarget2D::MaxSize);
    return nullptr;
  }
  // Owned by the world that asked, so it goes with the map.
  UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
  if (World && World->GetNetMode() == ENetMode::DedicatedServer) {
    QB_LOG(Rendering, Warning, "no render target on a dedicated server: it draws nothing");
    return nullptr;
  }
  // Widened to 64 bits before multiplying, so large sizes cannot overflow an int32. At 8 bytes a
  // pixel, 256 x 256 would ask for 524288 bytes.
  const int64 Wanted = int64(Width) * Height * UTextureRenderTarget2D::BytesPerPixel(Format);
  // Counted afresh from the live objects at each request, so a target that is gone drops out
  // without any bookkeeping. Without a world this stays 0, and the request alone is held against
  // the budget.
  int64 Held = 0;
  if (World)
    FUObjectArray::Get().ForEachObject([&](UObject* O) {
      auto* Other = Cast<UTextureRenderTarget2D>(O);
      if (Other && IsValid(Other) && Other->GetOuter() == World) Held += Other->GetResourceSizeBytes();
    });
  // A request that lands exactly on the budget is still granted.
  if (Held + Wanted > UTextureRenderTarget2D::MemoryBudgetBytes) {
    QB_LOG(Rendering, Warning, "no render target of {} x {}: {} bytes held of a budget of {}", Width, Height, Held,
           UTextureRenderTarget2D::MemoryBudgetBytes);
    return nullptr;
  }
  auto* RT = NewObject<UTextureRenderTarget2D>(World ? static_cast<UObject*>(World) : nullptr);
  RT->Width = Width;
  RT->Height = Height;
  RT->RenderTargetFormat = Format;
  RT->ClearColor = ClearColor;
  RT->bAutoGenerateMips = bAutoGenerateMipMaps;
  RT->LastClearedTo = ClearColor;
  return RT;
}

void UKismetRenderingLibrary::ClearRenderTarget2D(UObject*, UTextureRenderTarget2D* TextureRenderTarget,
                                                  FLinearColor ClearColor) {
  if (!IsValid(TextureRenderTarget)) return;
  TextureRenderTarget->LastClearedTo = ClearColor;
  // CaptureCount therefore tells how many captures were made since the last clear.
  TextureRenderTarget->CaptureCount = 0;
}

QB_IMPLEMENT_CLASS(USceneCaptureComponent2D, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("FOVAngle", &ThisClass::FOVAngle);
  C.Property("TextureTarget", &ThisClass::TextureTarget);
  C.Property("bCaptureEveryFrame", &ThisClass::bCaptureEveryFrame);
}
QB_IMPLEMENT_CLASS(UKismetRenderingLibrary, QB_PACKAGE_ENGINE, CLASS_None) {}
