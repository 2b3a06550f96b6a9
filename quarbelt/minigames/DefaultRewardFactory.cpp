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
  // so the amounts add up to the total. A total that does not cover the kinds
  // runs out early: the kinds after that get 0, never a debt that would take
  // resources away. Wide sums keep extreme totals from overflowing.
  int64 n = int64(Ids.size());
  int64 Left = Total;
  for (const std::string& Id : Ids) {
    int64 Amount = std::min<int64>(1, Left);
    if (n == 1) {
      Amount = Left;
    } else if (const int64 Span = Left - n; Span >= 1) {
      Amount = 1 + FGameRandom::Index(int32(Span));
    }
    Amount = std::max<int64>(Amount, 0);
    Reward.RewardedResourcesIds.push_back({Id, int32(std::min<int64>(Amount, INT32_MAX))});
    Left -= Amount;
    --n;
  }
  return Reward;
}

QB_IMPLEMENT_CLASS(UDefaultRewardFactory, QB_PACKAGE_GAME, CLASS_None) {}
