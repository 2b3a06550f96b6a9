#pragma once
// Where a body was, frame by frame, on the server's clock, to hold what a
// client draws against.
#include <utility>
#include <vector>

#include "engine/core/Math.h"

namespace qbtest {
struct FServerPath {
  std::vector<std::pair<double, FVector>> Points;
  // The body at server time T, between the frames around it; false outside them.
  bool At(double T, FVector& Out) const {
    for (size_t i = 1; i < Points.size(); ++i) {
      if (Points[i].first < T) continue;
      const auto& [T0, P0] = Points[i - 1];
      const auto& [T1, P1] = Points[i];
      if (T < T0) return false;
      // A teleport is a jump, not a slide.
      Out = FVector::Dist(P0, P1) > 500.f ? P0 : P0 + (P1 - P0) * float((T - T0) / (T1 - T0));
      return true;
    }
    return false;
  }
};
}  // namespace qbtest
