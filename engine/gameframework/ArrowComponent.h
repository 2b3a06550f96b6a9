#pragma once
// A marker that shows a place and a direction in the editor; the game reads
// its world location and rotation.
#include "engine/world/SceneComponent.h"

class UArrowComponent : public USceneComponent {
 public:
  QB_CLASS(UArrowComponent, USceneComponent)
  FColor ArrowColor{255, 0, 0, 255};
  float ArrowSize = 1.f;
};
