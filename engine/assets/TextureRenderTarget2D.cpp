#include "engine/assets/TextureRenderTarget2D.h"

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
