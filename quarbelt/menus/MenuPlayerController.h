#pragma once
// A controller that shows its menus itself and binds its own navigation input
// (the test menu's). Its vertical stick is the mirror of the HUD's.
#include "engine/gameframework/PlayerController.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

class AMenuPlayerController : public APlayerController {
 public:
  QB_CLASS(AMenuPlayerController, APlayerController)
  AMenuPlayerController();

  TSubclassOf<UMenuWidget> StartWidgetClass;
  TObjectPtr<UMenuWidget> CurrentMainWidget;
  std::vector<TObjectPtr<UMenuWidget>> ModalWidgets;
  float NavigationAxisDelay = 0.1f;
  float NavigationAxisSensivity = 0.5f;

  void ChangeMenu(TSubclassOf<UMenuWidget> NewMenuClass);
  UMenuWidget* GetTopWidget() const;

  void OnNavigateUp();
  void OnNavigateDown();
  void OnNavigateLeft();
  void OnNavigateRight();
  void OnNavigateValidate();
  void OnNavigateCancel();
  void OnNavigationHorizontal(float AxisValue);
  void OnNavigationVertical(float AxisValue);

  void Tick(float DeltaSeconds) override;

 protected:
  void SetupInputComponent() override;
  float AxisNavigationTimer = 0.f;
  bool CanNavigateByAxis = true;
};
