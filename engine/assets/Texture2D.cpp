/*
 * Registers the texture with its width and height.
 */
#include "engine/assets/Texture2D.h"

QB_IMPLEMENT_CLASS(UTexture2D, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Width", &ThisClass::Width);
  C.Property("Height", &ThisClass::Height);
}
