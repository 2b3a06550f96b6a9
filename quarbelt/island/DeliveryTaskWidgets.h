#pragma once
// The delivery-task window opened at the task computer: a horizontal list of
// the day's tasks between two spacers, each entry with its name, cost,
// reward, claim state and the local player's claim check. A claim press is
// checked here and handed to content (OnClaimTaskResult); content sends the
// claim through the island controller, and the server's answer comes back as
// a change of the game state's claims, on which every entry refreshes.
#include <unordered_map>

#include "engine/assets/SoundCue.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/island/IslandGameState.h"

class UIslandTaskWidget;
class UIslandDeliveryTasksWidget;

// One resource of a task's cost.
class UIslandTaskCostWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandTaskCostWidget, UUserWidget)
  virtual void ResourceUpdated(std::string ResourceId, int32 ResourceCount) {}
};

// A task's reward.
class UIslandTaskRewardWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandTaskRewardWidget, UUserWidget)
  virtual void UpdateReward(const FReward& Reward) {}
};

// One task of the list.
class UIslandTaskWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandTaskWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FClaimButtonPressed, const FGuid&);
  UIslandTaskWidget();

  FDeliveryTaskInfo UsedTaskInfo;
  EClaimTaskResult CurrentClaimTaskResult = EClaimTaskResult::Unknown;
  FClaimButtonPressed OnClaimButtonPressed;
  TObjectPtr<UIslandTaskRewardWidget> TaskReward;
  TObjectPtr<UTextBlock> TaskName;
  TObjectPtr<UHorizontalBox> ResourceAskedBox;
  TSubclassOf<UIslandTaskCostWidget> ResourceAskedWidgetClass;
  TObjectPtr<USoundCue> SelectSound;

  void TaskUpdated(const FDeliveryTaskInfo& TaskInfo);
  void NativeOnFocusReceived() override;
  // Accept claims; the window takes the other keys (moving along, closing).
  FReply NativeOnKeyUp(FName Key) override;
  TWeakObjectPtr<UIslandDeliveryTasksWidget> Window;

 protected:
  void BindWidgets() override;
  // For content to bind to the entry's button.
  void OnClick();
};

class UIslandDeliveryTasksWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandDeliveryTasksWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FTaskWidgetClosed);
  UIslandDeliveryTasksWidget();

  // The entry made for each task id; only entries that were made are kept.
  std::unordered_map<FGuid, TWeakObjectPtr<UIslandTaskWidget>> TasksWidgets;
  FTaskWidgetClosed OnWidgetClosed;
  TObjectPtr<UScrollBox> TasksBox;
  TSubclassOf<UIslandTaskWidget> TaskWidgetClass;
  TSubclassOf<UUserWidget> InvisibleWidgetClass;
  TObjectPtr<USoundCue> ClaimSound;  // for content

  // Refreshes the existing entries from the game state.
  void UpdateTasks();
  // Off the screen, then tells OnWidgetClosed.
  void Quit();
  void OnClaimedTaskChanged();
  void OnTaskClaimed(const FGuid& TaskId, const std::string& PlayerId);
  void OnTaskClaimedButtonPressed(const FGuid& TaskId);
  // Keys: left and right move the focus along the entries, back closes.
  FReply NativeOnKeyUp(FName Key) override;
  // The entries in the list's order.
  std::vector<UIslandTaskWidget*> GetEntries() const;

  // Content events.
  virtual void OnClaimTaskResult(const FGuid& TaskId, EClaimTaskResult ClaimTaskResult) {}
  virtual void OnResourceCountUpdate(const FResourceCount& ResourceCount) {}

 protected:
  void BindWidgets() override;
  void NativeConstruct() override;
  void NativeDestruct() override;
  void CreateTasksWidgets();
  void CreateEmptyWidget(bool bFirst);
  void MoveFocus(int32 Step);
  AIslandGameState* GetIslandGameState() const;
};
