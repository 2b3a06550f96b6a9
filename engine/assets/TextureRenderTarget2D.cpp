/*
 * Gives the pixel size of each format, from which GetResourceSizeBytes works out a target's
 * memory, and registers the target's settings. The last clear colour, last view and capture count
 * are not registered as properties.
 */
#include "engine/assets/TextureRenderTarget2D.h"

// A 1024 by 1024 RTF_RGBA16f target takes 1024 * 1024 * 8 bytes, or 8 MiB.
int64 UTextureRenderTarget2D::BytesPerPixel(ETextureRenderTargetFormat Format) {
  switch (Format) {
    case ETextureRenderTargetFormat::RTF_R8: return 1;
    case ETextureRenderTargetFormat::RTF_RG8: return 2;
    case ETextureRenderTargetFormat::RTF_RGBA8: return 4;
    case ETextureRenderTargetFormat::RTF_RGBA16f: return 8;
    case ETextureRenderTargetFormat::RTF_RGBA32f: return 16;
  }
  // A value outside the enum counts as the largest format.
  return 16;
}

QB_IMPLEMENT_ENUM(ETextureRenderTargetFormat, QB_PACKAGE_ENGINE, RTF_R8, RTF_RG8, RTF_RGBA8, RTF_RGBA16f,
                  RTF_RGBA32f)

QB_IMPLEMENT_STRUCT(FCapturedView, QB_PACKAGE_ENGINE) {
  S.Property("Location", &FCapturedView::Location);
  S.Property("Rotation", &FCapturedView::Rotation);
  S.Property("FOVAngle", &FCapturedView::FOVAngle);
}

QB_IMPLEMENT_CLASS(UTextureRenderTarget2D, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("RenderTargetFormat", &ThisClass::RenderTargetFormat);
  C.Property("ClearColor", &ThisClass::ClearColor);
  C.Property("bAutoGenerateMips", &ThisClass::bAutoGenerateMips);
}
