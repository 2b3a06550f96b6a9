#include "quarbelt/minigames/DefaultRewardFactory.h"

#include "engine/gameframework/Engine.h"
#include "quarbelt/island/DeliveryTask.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

FReward UDefaultRewardFactory::GenerateSingleReward(int32 NumberOfKinds, int32 Total) {
  FReward Reward;
  if (Total < 1 || NumberOfKinds < 1) return Reward;
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  if (!Catalogue) return Reward;
  // More kinds than units would leave the last kind with nothing or a debt.
  std::vector<std::string> Ids = PickRandomUniqueStrings(Catalogue->GetAllResourceElementsIds(), std::min(NumberOfKinds, Total));
  int32 n = int32(Ids.size());
  int32 Left = Total;
  for (const std::string& Id : Ids) {
    int32 Amount = 1;
    if (n == 1) {
      Amount = Left;
    } else if (int32 Span = Left - n; Span >= 1) {
      Amount = 1 + FGameRandom::Index(Span);
    }
    Reward.RewardedResourcesIds.push_back({Id, Amount});
    Left -= Amount;
    --n;
  }
  return Reward;
}

QB_IMPLEMENT_CLASS(UDefaultRewardFactory, QB_PACKAGE_GAME, CLASS_None) {}
