#pragma once
// Turns a number of resource kinds and a total into a reward: distinct random
// kinds from the resource catalogue, the total split among them.
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UDefaultRewardFactory : public UObject {
 public:
  QB_CLASS(UDefaultRewardFactory, UObject)
  // Reads no state, so it needs no instance. Fewer kinds than the catalogue
  // has are drawn at random; otherwise every kind, in catalogue order. The
  // amounts add up to the total (none below 0): when the total does not cover
  // the kinds, the kinds after it runs out get 0 (shown collapsed).
  static FReward GenerateSingleReward(int32 NumberOfKinds, int32 Total);
};
