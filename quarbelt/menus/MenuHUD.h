#pragma once
// The front end's screen: one main menu widget and a stack of modal menu
// widgets over it, the top one receiving navigation input. The HUD's handlers
// are bound on its controller's input component by that controller; the menu
// controller does the same by itself.
#include "engine/gameframework/HUD.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

class AMenuHUD : public AHUD {
 public:
  QB_CLASS(AMenuHUD, AHUD)
  AMenuHUD();

  TSubclassOf<UMenuWidget> StartWidgetClass;
  TObjectPtr<UMenuWidget> CurrentMainWidget;
  std::vector<TObjectPtr<UMenuWidget>> ModalWidgets;

  virtual void StartMenu();
  void ChangeMenu(TSubclassOf<UMenuWidget> NewMenuClass);
  void PushModalWidget(TSubclassOf<UMenuWidget> ModalClass);
  void ClearModalWidgets();
  UMenuWidget* GetTopWidget() const;

  void OnNavigateUp();
  void OnNavigateDown();
  void OnNavigateLeft();
  void OnNavigateRight();
  void OnNavigateValidate();
  void OnNavigateCancel();
  void OnNavigationHorizontal(float AxisValue);
  void OnNavigationVertical(float AxisValue);
  void BindNavigationInputs(UInputComponent* InputComponent);

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  float GetNavigationAxisDelay() const { return NavigationAxisDelay; }
  float GetNavigationAxisSensitivity() const { return NavigationAxisSensitivity; }
  bool GetCanNavigateByAxis() const { return CanNavigateByAxis; }

 protected:
  float NavigationAxisDelay = 0.1f;
  float NavigationAxisSensitivity = 0.5f;
  float AxisNavigationTimer = 0.f;
  bool CanNavigateByAxis = true;
};
