#pragma once
// A float over time from keys, read with straight lines between keys and held
// flat before the first and after the last.
#include <utility>
#include <vector>

#include "engine/core/CoreMinimal.h"

struct FCurveFloatKey {
  QB_STRUCT(FCurveFloatKey)
  float Time = 0.f;
  float Value = 0.f;
};

class UCurveFloat : public UObject {
 public:
  QB_CLASS(UCurveFloat, UObject)
  std::vector<FCurveFloatKey> Keys;  // any order; content usually writes them by time

  // 0 when there are no keys.
  float GetFloatValue(float InTime) const;
  // First and last key times; (0, 0) when there are no keys.
  std::pair<float, float> GetTimeRange() const;
  void AddKey(float Time, float Value) { Keys.push_back({Time, Value}); }
};
