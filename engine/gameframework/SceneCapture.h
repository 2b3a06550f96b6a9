#pragma once
// A camera that draws into a render target instead of the screen (a preview,
// one picture among several on screen). Each capture records the view it drew
// into its target; with bCaptureEveryFrame it captures once a frame.
#include "engine/assets/TextureRenderTarget2D.h"
#include "engine/gameframework/BlueprintFunctionLibrary.h"
#include "engine/world/SceneComponent.h"

class USceneCaptureComponent2D : public USceneComponent {
 public:
  QB_CLASS(USceneCaptureComponent2D, USceneComponent)
  USceneCaptureComponent2D();
  float FOVAngle = 90.f;
  TObjectPtr<UTextureRenderTarget2D> TextureTarget;
  bool bCaptureEveryFrame = true;

  // Draws the current view into the target; nothing without a valid target.
  void CaptureScene();
  void TickComponent(float DeltaTime) override;
};

class UKismetRenderingLibrary : public UBlueprintFunctionLibrary {
 public:
  QB_CLASS(UKismetRenderingLibrary, UBlueprintFunctionLibrary)
  // A target cleared to ClearColor; null (and a warning) for a size that is
  // not positive or larger than UTextureRenderTarget2D::MaxSize, on a machine
  // that draws nothing (a dedicated server), or when the world's targets
  // would pass UTextureRenderTarget2D::MemoryBudgetBytes.
  static UTextureRenderTarget2D* CreateRenderTarget2D(
      UObject* WorldContextObject, int32 Width = 256, int32 Height = 256,
      ETextureRenderTargetFormat Format = ETextureRenderTargetFormat::RTF_RGBA16f,
      FLinearColor ClearColor = FLinearColor(0.f, 0.f, 0.f, 1.f), bool bAutoGenerateMipMaps = false);
  static void ClearRenderTarget2D(UObject* WorldContextObject, UTextureRenderTarget2D* TextureRenderTarget,
                                  FLinearColor ClearColor = FLinearColor(0.f, 0.f, 0.f, 1.f));
};
