#pragma once
// A camera: where a view looks from, how wide, and the post-process values a
// renderer would apply. A player's view is its view target's first active
// camera (else a level camera actor, else the actor's own eyes).
#include "engine/world/SceneComponent.h"

struct FPostProcessSettings {
  QB_STRUCT(FPostProcessSettings)
  bool bOverride_MotionBlurAmount = false;
  float MotionBlurAmount = 0.5f;  // share of the frame's motion smeared
  bool bOverride_MotionBlurMax = false;
  float MotionBlurMax = 5.f;  // percent of the screen width, at most
};

// What one view sees from, through a horizontal field of view in degrees.
struct FMinimalViewInfo {
  FVector Location;
  FRotator Rotation;
  float FOV = 90.f;
  // Screen position of World on a Width × Height viewport; false when it lies
  // behind the view (or the view is degenerate), and nothing is written.
  bool ProjectWorldToScreen(const FVector& World, float Width, float Height, FVector2D& Out) const;
};

class UCameraComponent : public USceneComponent {
 public:
  QB_CLASS(UCameraComponent, USceneComponent)
  void SetFieldOfView(float InFieldOfView) { FieldOfView = InFieldOfView; }
  float GetFieldOfView() const { return FieldOfView; }
  virtual void GetCameraView(FMinimalViewInfo& Out) const;

  float FieldOfView = 90.f;
  bool bUsePawnControlRotation = false;
  FPostProcessSettings PostProcessSettings;
};

// The view an actor gives when a player looks through it.
FMinimalViewInfo CalcActorView(const AActor* ViewTarget);
