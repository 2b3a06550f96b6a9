#pragma once
// A 2D image asset. Only its size is known here; pixels stay with the renderer.
#include "engine/core/CoreMinimal.h"

class UTexture2D : public UObject {
 public:
  QB_CLASS(UTexture2D, UObject)
  int32 Width = 0;
  int32 Height = 0;
  int32 GetSizeX() const { return Width; }
  int32 GetSizeY() const { return Height; }
};
