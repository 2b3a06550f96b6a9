#pragma once
// The island's widgets as the project draws them: layouts in
// content/UI/<ClassName>.json, and the content events turned into texts,
// icons and visibility the screen shows.
#include <map>

#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/island/DeliveryTaskWidgets.h"
#include "quarbelt/island/IslandMainWidget.h"
#include "quarbelt/island/TutorialWidgets.h"

// ---- main widget ------------------------------------------------------------------

// A slot of the carrying row: the icon of what it holds.
class UWBP_InventorySlot : public UIslandInventorySlotWidget {
 public:
  QB_CLASS(UWBP_InventorySlot, UIslandInventorySlotWidget)
  TObjectPtr<UImage> SlotIcon;
  void OnResourceInSlotChanged(UResourceElement* NewElement) override;

 protected:
  void BindWidgets() override;
};

// A line of the stored resources: icon and count.
class UWBP_ResourceLine : public UResourceElementWidget {
 public:
  QB_CLASS(UWBP_ResourceLine, UResourceElementWidget)
  TObjectPtr<UTextBlock> CountText;
  void UpdateResourceCount(int32 NewCount) override;

 protected:
  void BindWidgets() override;
};

// A slot of the upgrades row: the tier of the upgrade it shows, drawn each frame.
class UWBP_UpgradeSlot : public UIslandUpgradeWidget {
 public:
  QB_CLASS(UWBP_UpgradeSlot, UIslandUpgradeWidget)
  TObjectPtr<UTextBlock> UpgradeText;

 protected:
  void BindWidgets() override;
  void NativeTick(float DeltaTime) override;
};

// The row of upgrade slots: the slot widgets of its layout, in order.
class UWBP_UpgradesPanel : public UIslandUpgradesPanelWidget {
 public:
  QB_CLASS(UWBP_UpgradesPanel, UIslandUpgradesPanelWidget)

 protected:
  void NativeOnInitialized() override;
};

// One line of the board: the player's name and energy.
class UWBP_PlayerScoreLine : public UIslandPlayerScoreWidget {
 public:
  QB_CLASS(UWBP_PlayerScoreLine, UIslandPlayerScoreWidget)
  TObjectPtr<UTextBlock> PlayerNameText;
  TObjectPtr<UTextBlock> EnergyText;
  // Shows the player (collapsed without one).
  void Refresh();

 protected:
  void BindWidgets() override;
};

// The board: its lines, top first, given the players in the board's order.
class UWBP_ScoreBoard : public UIslandScoreBoardWidget {
 public:
  QB_CLASS(UWBP_ScoreBoard, UIslandScoreBoardWidget)
  std::vector<UWBP_PlayerScoreLine*> GetLines() const;

 protected:
  void UpdateBoard(const std::vector<AIslandPlayerState*>& SortedPlayerStates) override;
};

class UWBP_IslandMainWidget : public UIslandMainWidget {
 public:
  QB_CLASS(UWBP_IslandMainWidget, UIslandMainWidget)
  TObjectPtr<UTextBlock> TimerText;
  TObjectPtr<UTextBlock> ConsumableText;
  TObjectPtr<UTextBlock> InventorySizeText;
  TObjectPtr<UPanelWidget> InventoryRow;
  TObjectPtr<UPanelWidget> ResourcesBox;

  void OnResourceCountUpdate(const FResourceCount& ResourceCount) override;
  void OnCarryingResourcesElementsChanged(const std::vector<UResourceElement*>& Carried) override;
  void OnInventorySizeChanged(int32 NewSize) override;
  void OnActiveConsumableChanged(std::string ConsumableId) override;
  void OnMinigameTimerUpdated(float TimerValue) override;

  std::vector<UWBP_InventorySlot*> GetInventorySlots() const;
  UWBP_ResourceLine* FindResourceLine(const std::string& ResourceId) const;

 protected:
  void BindWidgets() override;
};

// ---- delivery tasks ---------------------------------------------------------------

class UWBP_TaskCost : public UIslandTaskCostWidget {
 public:
  QB_CLASS(UWBP_TaskCost, UIslandTaskCostWidget)
  TObjectPtr<UImage> ResourceIcon;
  TObjectPtr<UTextBlock> CostText;
  void ResourceUpdated(std::string ResourceId, int32 ResourceCount) override;

 protected:
  void BindWidgets() override;
};

class UWBP_TaskReward : public UIslandTaskRewardWidget {
 public:
  QB_CLASS(UWBP_TaskReward, UIslandTaskRewardWidget)
  TObjectPtr<UTextBlock> RewardText;
  void UpdateReward(const FReward& Reward) override;

 protected:
  void BindWidgets() override;
};

// A task of the list: its claim button asks for the claim; once claimed the
// entry says so and takes no more presses.
class UWBP_TaskEntry : public UIslandTaskWidget {
 public:
  QB_CLASS(UWBP_TaskEntry, UIslandTaskWidget)
  UWBP_TaskEntry();
  TObjectPtr<UButton> ClaimButton;
  TObjectPtr<UTextBlock> ClaimedText;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void NativeTick(float DeltaTime) override;
};

class UWBP_TaskSpacer : public UUserWidget {
 public:
  QB_CLASS(UWBP_TaskSpacer, UUserWidget)
};

// The window: a press that checks out is sent as a claim; any other answer is
// shown. The player's stock is listed beside the tasks.
class UWBP_DeliveryTasks : public UIslandDeliveryTasksWidget {
 public:
  QB_CLASS(UWBP_DeliveryTasks, UIslandDeliveryTasksWidget)
  UWBP_DeliveryTasks();
  TObjectPtr<UButton> CloseButton;
  TObjectPtr<UTextBlock> ClaimResultText;
  TObjectPtr<UTextBlock> StockText;
  std::map<std::string, int32> Stock;

  void OnClaimTaskResult(const FGuid& TaskId, EClaimTaskResult ClaimTaskResult) override;
  void OnResourceCountUpdate(const FResourceCount& ResourceCount) override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
};

// ---- tutorial ---------------------------------------------------------------------

class UWBP_TutorialKnob : public UTutorialImageSelectionKnob {
 public:
  QB_CLASS(UWBP_TutorialKnob, UTutorialImageSelectionKnob)
  TObjectPtr<UImage> KnobImage;

 protected:
  void BindWidgets() override;
  void NativeTick(float DeltaTime) override;
};

// The picture book: arrows page, the close button closes, and the shown
// picture follows the page.
class UWBP_Tutorial : public UTutorialWidget {
 public:
  QB_CLASS(UWBP_Tutorial, UTutorialWidget)
  UWBP_Tutorial();
  TObjectPtr<UButton> LeftButton;
  TObjectPtr<UButton> RightButton;
  TObjectPtr<UButton> CloseButton;
  void ShowCurrentPage();

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
};
