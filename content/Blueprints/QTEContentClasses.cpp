/*
 * Tunes three quick-time events and adds a miss limit to the pressure gauge. The constructors set
 * the speeds and the TimeLimit that TTimedQTE checks on each tick. The pressure gauge lets its
 * base class handle an input first, then judges it by whether the progress bar changed.
 */
#include "content/Blueprints/QTEContentClasses.h"

UWBP_ButtonMashingQTE::UWBP_ButtonMashingQTE() {
  TimeLimit = 8.f;
  ProgressPercentByAction = 0.08f;
  ProgressReductionSpeed = 0.15f;
}

// Sized for its layout: an 800-unit track, a 120-unit target.
UWBP_MovingGaugeQTE::UWBP_MovingGaugeQTE() {
  TimeLimit = 12.f;
  MinimumSpeed = 120.f;
  MaximumSpeed = 260.f;
  PlayerSliderMoveSpeed = 900.f;
  PlayerSliderLerpSpeed = 10.f;
  PlayerScoreIncrementSpeed = 0.3f;
}

// A 600-unit area that the gauge crosses in about 1.3 s.
UWBP_PressureGaugeQTE::UWBP_PressureGaugeQTE() {
  TimeLimit = 15.f;
  PressureSpeed = 450.f;
}

void UWBP_PressureGaugeQTE::HandleMainActionInput(EInputEvent InputEvent) {
  const float Before = QTEProgressBar ? QTEProgressBar->GetPercent() : 0.f;
  Super::HandleMainActionInput(InputEvent);
  // A miss is an input other than a press that left the bar exactly as it was. The base class may
  // have ended the event just now, and then nothing is counted.
  if (InputEvent == IE_Pressed || isEnding || !QTEProgressBar || QTEProgressBar->GetPercent() != Before) return;
  // Counted before the comparison, so with 3 allowed the third miss fails the event.
  if (++Misses >= MissesAllowed && MissesAllowed > 0) TerminateQTE(EQTEResult::qteFailed);
}

QB_IMPLEMENT_CLASS_NAMED(UWBP_ButtonMashingQTE, "WBP_ButtonMashingQTE", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  // TimeLimit is declared in the TTimedQTE base, so its member pointer has the base's type until
  // this cast.
  C.Property("TimeLimit", static_cast<float ThisClass::*>(&ThisClass::TimeLimit));
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MovingGaugeQTE, "WBP_MovingGaugeQTE", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("TimeLimit", static_cast<float ThisClass::*>(&ThisClass::TimeLimit));
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_PressureGaugeQTE, "WBP_PressureGaugeQTE", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("TimeLimit", static_cast<float ThisClass::*>(&ThisClass::TimeLimit));
  C.Property("MissesAllowed", &ThisClass::MissesAllowed);
}
