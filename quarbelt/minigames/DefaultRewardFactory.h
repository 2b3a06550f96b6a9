#pragma once
// Turns a number of resource kinds and a total into a reward: distinct random
// kinds from the resource catalogue, the total split among them.
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UDefaultRewardFactory : public UObject {
 public:
  QB_CLASS(UDefaultRewardFactory, UObject)
  // Reads no state, so it needs no instance. Every amount is at least 1: the
  // kinds are capped at the total, and a total below 1 gives an empty reward.
  static FReward GenerateSingleReward(int32 NumberOfKinds, int32 Total);
};
