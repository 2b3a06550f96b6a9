#include "quarbelt/minigames/DefaultRewardFactory.h"

#include <algorithm>
#include <climits>

#include "engine/gameframework/Engine.h"
#include "quarbelt/island/DeliveryTask.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

FReward UDefaultRewardFactory::GenerateSingleReward(int32 NumberOfKinds, int32 Total) {
  FReward Reward;
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  if (!Catalogue) return Reward;
  const std::vector<std::string> Ids = PickRandomUniqueStrings(Catalogue->GetAllResourceElementsIds(), NumberOfKinds);
  // Every kind but the last takes at least 1 and the last takes what is left,
  // so the amounts always add up to the total; a total that does not cover the
  // kinds leaves the last one at 0 or below. Wide sums keep extreme totals
  // from overflowing.
  int64 n = int64(Ids.size());
  int64 Left = Total;
  for (const std::string& Id : Ids) {
    int64 Amount = 1;
    if (n == 1) {
      Amount = Left;
    } else if (const int64 Span = Left - n; Span >= 1) {
      Amount = 1 + FGameRandom::Index(int32(Span));
    }
    Reward.RewardedResourcesIds.push_back({Id, int32(std::clamp<int64>(Amount, INT32_MIN, INT32_MAX))});
    Left -= Amount;
    --n;
  }
  return Reward;
}

QB_IMPLEMENT_CLASS(UDefaultRewardFactory, QB_PACKAGE_GAME, CLASS_None) {}
