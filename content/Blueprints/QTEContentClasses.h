#pragma once
// The harvesting quick-time events the resources use. Their layouts are
// content/UI/<ClassName>.json; the game's kinds bring the mechanics, these
// bring the tuning for those layouts and the failure rules: every event fails
// when its time runs out, and the pressure gauge also after too many misses.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/island/QTEWidgets.h"

// A kind that fails once it has run for TimeLimit seconds (0 or less: never).
template <class Kind>
class TTimedQTE : public Kind {
 public:
  float TimeLimit = 0.f;
  void TickQTE(float DeltaTime) override {
    Kind::TickQTE(DeltaTime);
    RunningTime += DeltaTime;
    if (!this->isEnding && TimeLimit > 0.f && RunningTime >= TimeLimit) this->TerminateQTE(EQTEResult::qteFailed);
  }

 private:
  float RunningTime = 0.f;
};

class UWBP_ButtonMashingQTE : public TTimedQTE<UButtonMashingQTEWidget> {
 public:
  QB_CLASS(UWBP_ButtonMashingQTE, UButtonMashingQTEWidget)
  UWBP_ButtonMashingQTE();
};

class UWBP_MovingGaugeQTE : public TTimedQTE<UMovingGaugeQTEWidget> {
 public:
  QB_CLASS(UWBP_MovingGaugeQTE, UMovingGaugeQTEWidget)
  UWBP_MovingGaugeQTE();
};

class UWBP_PressureGaugeQTE : public TTimedQTE<UPressureGaugeQTEWidget> {
 public:
  QB_CLASS(UWBP_PressureGaugeQTE, UPressureGaugeQTEWidget)
  UWBP_PressureGaugeQTE();
  int32 MissesAllowed = 3;  // the event fails at this many misses; 0 or less: never
  int32 GetMisses() const { return Misses; }
  void HandleMainActionInput(EInputEvent InputEvent) override;

 private:
  int32 Misses = 0;
};
