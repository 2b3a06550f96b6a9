#pragma once
// The results screen's reward widgets: a panel that follows one player's
// island data and shows the units of each resource it knows.
#include "engine/ui/UserWidget.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

// One resource of a reward; content draws the element's icon, name and count.
class UMinigameRewardResourceWidget : public UUserWidget {
 public:
  QB_CLASS(UMinigameRewardResourceWidget, UUserWidget)
  UResourceElement* GetResourceElement() const { return ResourceElement.Get(); }
  void SetResourceElement(UResourceElement* Element) { ResourceElement = Element; }
  int32 GetResourceCount() const { return ResourceCount; }
  void SetResourceCount(int32 Count) { ResourceCount = Count; }

 protected:
  TObjectPtr<UResourceElement> ResourceElement;
  int32 ResourceCount = 0;
};

class UPlayerRewardPanel : public UUserWidget {
 public:
  QB_CLASS(UPlayerRewardPanel, UUserWidget)
  void Init(ACustomPlayerState* PlayerState, int32 NewPosition);
  ACustomPlayerState* GetLinkedPlayerState() const { return LinkedPlayerState.Get(); }
  int32 GetPosition() const { return Position; }
  UMinigameRewardResourceWidget* GetWoodResourceWidget() const { return WoodResourceWidget.Get(); }
  UMinigameRewardResourceWidget* GetRockResourceWidget() const { return RockResourceWidget.Get(); }
  UMinigameRewardResourceWidget* GetGasResourceWidget() const { return GasResourceWidget.Get(); }

 protected:
  void BindWidgets() override;
  // The parameter is not read: the linked player state's current data counts.
  void UpdateResourceRewards(FIslandPlayerDTO IslandPlayerData);

  TObjectPtr<UMinigameRewardResourceWidget> WoodResourceWidget;
  TObjectPtr<UMinigameRewardResourceWidget> RockResourceWidget;
  TObjectPtr<UMinigameRewardResourceWidget> GasResourceWidget;
  TObjectPtr<ACustomPlayerState> LinkedPlayerState;
  int32 Position = 0;
};

// Laid out by content; no native behaviour.
class URewardWidget : public UUserWidget {
 public:
  QB_CLASS(URewardWidget, UUserWidget)
};
