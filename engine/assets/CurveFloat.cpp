/*
 * Reads a value off a curve of unsorted keys: linear between the two nearest in time, held flat
 * beyond the ends, and 0 when there are no keys.
 */
#include "engine/assets/CurveFloat.h"

#include <algorithm>

float UCurveFloat::GetFloatValue(float InTime) const {
  if (Keys.empty()) return 0.f;
  // One pass for the nearest keys on each side, so content need not sort them.
  const FCurveFloatKey* Before = nullptr;
  const FCurveFloatKey* After = nullptr;
  for (const FCurveFloatKey& K : Keys) {
    // Of keys at the same time the last listed wins here, so values 0 and 5 both at time 1 read 5
    // there.
    if (K.Time <= InTime && (!Before || K.Time >= Before->Time)) Before = &K;
    if (K.Time > InTime && (!After || K.Time < After->Time)) After = &K;
  }
  if (!Before && !After) return Keys.front().Value;  // a NaN time matches no key
  if (!Before) return After->Value;
  if (!After) return Before->Value;
  // Before is at or below InTime and After above it, so the divisor is positive. Keys (0, 10) and
  // (2, 20) at 0.5 give 0.25, then 12.5.
  const float Alpha = (InTime - Before->Time) / (After->Time - Before->Time);
  return Before->Value + (After->Value - Before->Value) * Alpha;
}

std::pair<float, float> UCurveFloat::GetTimeRange() const {
  if (Keys.empty()) return {0.f, 0.f};
  auto [Lo, Hi] = std::minmax_element(Keys.begin(), Keys.end(),
                                      [](const FCurveFloatKey& a, const FCurveFloatKey& b) { return a.Time < b.Time; });
  return {Lo->Time, Hi->Time};
}

QB_IMPLEMENT_STRUCT(FCurveFloatKey, QB_PACKAGE_ENGINE) {
  S.Property("Time", &FCurveFloatKey::Time);
  S.Property("Value", &FCurveFloatKey::Value);
}

QB_IMPLEMENT_CLASS(UCurveFloat, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("Keys", &ThisClass::Keys); }
