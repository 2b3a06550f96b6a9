/*
 * Turns an actor into a view, and a view into screen positions. CalcActorView fills the view from
 * the target's first valid, active camera component, or from the actor's own place when there is
 * none; ProjectWorldToScreen maps world points through such a view.
 */
#include "engine/gameframework/CameraComponent.h"

#include <cmath>

#include "engine/gameframework/PlayerStart.h"

bool FMinimalViewInfo::ProjectWorldToScreen(const FVector& World, float Width, float Height, FVector2D& Out) const {
  // Negated comparisons also reject NaN. The range keeps the half angle below 90 degrees, where
  // tan is finite.
  if (!(FOV > 0.f && FOV < 180.f) || !(Width > 0.f && Height > 0.f)) return false;
  const FVector Local = Rotation.UnrotateVector(World - Location);
  if (!(Local.X > FMath::KindaSmallNumber)) return false;
  // Horizontal field of view: the screen's half width is tan(FOV / 2) at depth 1.
  const float Scale = (Width * 0.5f) / std::tan(FMath::DegreesToRadians(FOV * 0.5f));
  // At 90 degrees on a 1920 wide screen Scale is 960, so a point 100 ahead and 50 to the right
  // lands at 960 + 0.5 * 960 = 1440.
  const float X = Width * 0.5f + Local.Y / Local.X * Scale;
  // Screen Y grows downwards, hence the minus.
  const float Y = Height * 0.5f - Local.Z / Local.X * Scale;
  if (!std::isfinite(X) || !std::isfinite(Y)) return false;
  Out = FVector2D(X, Y);
  return true;
}

void UCameraComponent::GetCameraView(FMinimalViewInfo& Out) const {
  Out.Location = GetComponentLocation();
  Out.Rotation = GetComponentRotation();
  Out.FOV = FieldOfView;
}

FMinimalViewInfo CalcActorView(const AActor* ViewTarget) {
  FMinimalViewInfo V;
  if (!ViewTarget) return V;
  for (UCameraComponent* Cam : ViewTarget->GetComponentsOfClass<UCameraComponent>()) {
    if (!IsValid(Cam) || !Cam->IsActive()) continue;
    Cam->GetCameraView(V);
    return V;
  }
  V.Location = ViewTarget->GetActorLocation();
  V.Rotation = ViewTarget->GetActorRotation();
  // Reached when a camera actor has no active camera component; other actors keep the default 90.
  if (const auto* Level = Cast<ACameraActor>(ViewTarget)) V.FOV = Level->FieldOfView;
  return V;
}

QB_IMPLEMENT_STRUCT(FPostProcessSettings, QB_PACKAGE_ENGINE) {
  S.Property("bOverride_MotionBlurAmount", &FPostProcessSettings::bOverride_MotionBlurAmount);
  S.Property("MotionBlurAmount", &FPostProcessSettings::MotionBlurAmount);
  S.Property("bOverride_MotionBlurMax", &FPostProcessSettings::bOverride_MotionBlurMax);
  S.Property("MotionBlurMax", &FPostProcessSettings::MotionBlurMax);
}

QB_IMPLEMENT_CLASS(UCameraComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("FieldOfView", &ThisClass::FieldOfView);
  C.Property("bUsePawnControlRotation", &ThisClass::bUsePawnControlRotation);
  C.Property("PostProcessSettings", &ThisClass::PostProcessSettings);
  C.Function("SetFieldOfView").Callable();
}
