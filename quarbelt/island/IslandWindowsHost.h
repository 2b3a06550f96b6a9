#pragma once
// What the island controller asks of the HUD that shows the island's windows:
// the delivery-task window, the tutorial window and the coming minigame's
// explanation. The island HUD implements it; the controller finds it on its
// HUD and does the input side (cursor, input mode, the closing handlers).
class UIslandDeliveryTasksWidget;
class UTutorialWidget;
class UMiniGameDataAsset;

class IIslandWindowsHost {
 public:
  virtual ~IIslandWindowsHost() = default;
  // The window shown, or null when it could not be made.
  virtual UIslandDeliveryTasksWidget* OpenTasksWindow() = 0;
  virtual UIslandDeliveryTasksWidget* GetIslandDeliveryTasksWidget() const = 0;
  virtual UTutorialWidget* OpenTutorialWindow() = 0;
  // Takes the tutorial window away.
  virtual void OnTutorialWidgetClosed() = 0;
  virtual void CreateWidgetTutoMiniGame(UMiniGameDataAsset* MiniGameDataAsset) = 0;
};
