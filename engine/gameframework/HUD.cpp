/*
 * Finds a HUD's controller through its actor owner, and registers the HUD and a few small actor
 * classes with the reflection system.
 */
#include "engine/gameframework/HUD.h"

#include "engine/gameframework/PlayerController.h"
#include "engine/gameframework/PlayerStart.h"

// The cast gives null when the owner is some other kind of actor.
APlayerController* AHUD::GetOwningPlayerController() const { return Cast<APlayerController>(GetOwner()); }

QB_IMPLEMENT_CLASS(AHUD, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("bShowHUD", &ThisClass::bShowHUD);
  C.Function("ShowHUD").Callable();
}
QB_IMPLEMENT_CLASS(APlayerStart, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("PlayerStartTag", &ThisClass::PlayerStartTag); }
QB_IMPLEMENT_CLASS(ATargetPoint, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(ACameraActor, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("FieldOfView", &ThisClass::FieldOfView); }
QB_IMPLEMENT_CLASS(AInfo, QB_PACKAGE_ENGINE, CLASS_None) {}
