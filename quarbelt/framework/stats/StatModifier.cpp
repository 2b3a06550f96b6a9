#include "quarbelt/framework/stats/StatModifier.h"

#include <cmath>

void UTemporaryStatModifier::Init(UStatModifier* M, float D) {
  StatModifier = M;
  // A NaN duration would never run out; treat it as none.
  Duration = RemainingTime = std::isfinite(D) ? D : 0.f;
  isFinished = false;
}

void UTemporaryStatModifier::Tick(float DeltaTime) {
  if (RemainingTime > 0.f) RemainingTime -= DeltaTime;
  else isFinished = true;
}

static constexpr uint32 EditRead = CPF_Edit | CPF_BlueprintVisible;

QB_IMPLEMENT_CLASS(UStatModifier, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(UStunStatModifier, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(UStaticWalkMovementSpeedStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MovementSpeedModifier", &ThisClass::MovementSpeedModifier, EditRead);
}
QB_IMPLEMENT_CLASS(UGlobalMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(UWalkMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(URollMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(UInventorySizeModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("InventorySlotAdded", &ThisClass::InventorySlotAdded, EditRead);
}
QB_IMPLEMENT_CLASS(UTemporaryStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StatModifier", &ThisClass::StatModifier, CPF_BlueprintVisible);
  C.Property("Duration", &ThisClass::Duration, CPF_BlueprintVisible);
  C.Property("isFinished", &ThisClass::isFinished, CPF_BlueprintVisible);
  C.Function("Init").Callable();
  C.Function("Tick").Callable();
  C.Function("IsFinished").Pure();
  C.Function("GetStatModifier").Pure();
}
