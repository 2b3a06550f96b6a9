#pragma once
// A texture that a scene capture draws into. Pixels stay with the renderer;
// what is kept is what the game asked of it: its size and format, the colour it
// was last cleared to, and the last view drawn into it.
#include "engine/assets/Texture2D.h"
#include "engine/core/Math.h"

enum class ETextureRenderTargetFormat : uint8 { RTF_R8, RTF_RG8, RTF_RGBA8, RTF_RGBA16f, RTF_RGBA32f };
QB_DECLARE_ENUM(ETextureRenderTargetFormat)

// One view drawn into a target: where the camera stood and how wide it saw.
struct FCapturedView {
  QB_STRUCT(FCapturedView)
  FVector Location = FVector::ZeroVector();
  FRotator Rotation;
  float FOVAngle = 90.f;
};

class UTextureRenderTarget2D : public UTexture2D {
 public:
  QB_CLASS(UTextureRenderTarget2D, UTexture2D)
  // Larger than any renderer would make.
  static constexpr int32 MaxSize = 16384;
  // What the render targets of one world may take together, in bytes (a
  // renderer's texture memory); a target past it is not made.
  static inline int64 MemoryBudgetBytes = int64(1) << 30;
  static int64 BytesPerPixel(ETextureRenderTargetFormat Format);
  int64 GetResourceSizeBytes() const { return int64(Width) * Height * BytesPerPixel(RenderTargetFormat); }

  ETextureRenderTargetFormat RenderTargetFormat = ETextureRenderTargetFormat::RTF_RGBA16f;
  FLinearColor ClearColor{0.f, 1.f, 0.f, 1.f};
  bool bAutoGenerateMips = false;

  // What the target holds now: a clear colour, then the views drawn since.
  FLinearColor LastClearedTo{0.f, 0.f, 0.f, 1.f};
  FCapturedView LastView;
  int32 CaptureCount = 0;  // views drawn since the last clear
};
