#pragma once
// The island's heads-up display for the local player during a day: stored
// and carried resources, the inventory's size, the active consumable, the
// upgrades, the day's timer and the score board. It does not poll: its
// handlers are bound to the player state's and the game state's delegates
// (BindToPlayerState does what the HUD needs), InitWidget fills it once, and
// content draws what each event hands it.
#include "engine/ui/Widgets.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"
#include "quarbelt/island/IslandScoreWidgets.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

class AIslandPlayerState;

enum class UIslandInventorySlotType : uint8 { CenterSlot = 0, LeftSlot = 1, RightSlot = 2 };
QB_DECLARE_ENUM(UIslandInventorySlotType)

class UIslandMainWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandMainWidget, UUserWidget)
  // Layout widgets by these names; either may be absent, and its part is skipped.
  TObjectPtr<UIslandScoreBoardWidget> ScoreBoardWidget;
  TObjectPtr<UIslandUpgradesPanelWidget> UpgradesPanel;

  // Fills the widget from the player's current values (nothing for null).
  void InitWidget(AIslandPlayerState* PlayerState);
  // The HUD's binding: the player state's change delegates and the game
  // state's timer, each once.
  void BindToPlayerState(AIslandPlayerState* PlayerState);

  // Native handlers.
  void OnCarryingResourcesChanged(const std::vector<std::string>& _CarryiedResources);
  void OnInventorySizeChangedBase(int32 _newSize);
  void OnUpgradesChanged(const std::vector<FDinoUpgrade>& Upgrades);
  void OnPlayerStateAdded(APlayerState* PlayerState);
  void OnPlayerStateRemoved(APlayerState* PlayerState);

  // Content events.
  virtual void OnResourceCountUpdate(const FResourceCount& ResourceCount) {}
  virtual void OnCarryingResourcesElementsChanged(const std::vector<UResourceElement*>& _CarryiedResources) {}
  virtual void OnInventorySizeChanged(int32 _newSize) {}
  virtual void OnActiveConsumableChanged(std::string ConsumableId) {}
  virtual void OnMinigameTimerUpdated(float TimerValue) {}

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
};

// One slot of the carrying inventory.
class UIslandInventorySlotWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandInventorySlotWidget, UUserWidget)
  TObjectPtr<UResourceElement> ElementInSlot;
  UIslandInventorySlotType SlotType = UIslandInventorySlotType::CenterSlot;
  void ChangeResourceInSlot(UResourceElement* _NewElement);
  virtual void OnResourceInSlotChanged(UResourceElement* _NewElement) {}
};

// The icon and count of one kind of resource.
class UResourceElementWidget : public UUserWidget {
 public:
  QB_CLASS(UResourceElementWidget, UUserWidget)
  TObjectPtr<UResourceElement> ResourceElement;
  TObjectPtr<UImage> ResourceIcon;
  // Content event (content may call it too); the native code never does.
  virtual void UpdateResourceCount(int32 newCount) {}

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
};

