#pragma once
// A menu: a user widget with a navigation grid, driven by the menu HUD's (or
// menu controller's) navigation input and by the pointer.
#include "quarbelt/menus/toolkit/NavigationGrid.h"

class AMenuHUD;

class UMenuWidget : public UUserWidget {
 public:
  QB_CLASS(UMenuWidget, UUserWidget)
  // Content events.
  virtual void OnCancel() {}
  virtual void OnValidate() {}

  virtual void InitNavigationGrid();
  virtual void NavigateUp();
  virtual void NavigateDown();
  virtual void NavigateLeft();
  virtual void NavigateRight();
  virtual void Validate();
  virtual void Cancel();

  AMenuHUD* GetMenuHUD() const;
  UNavigationGrid* GetNavigationGrid() const { return NavigationGrid.Get(); }

 protected:
  void NativeOnInitialized() override;
  // Replaces the grid by a new empty one; the old one keeps no bindings.
  UNavigationGrid* CreateNavigationGrid();
  TObjectPtr<UNavigationGrid> NavigationGrid;
};

// What a menu HUD and a menu controller share: the menu a player navigates is
// the top modal one, else the main one; a stick makes one step past the
// sensitivity (+1 forward, -1 back, 0 inside).
UMenuWidget* TopMenuOf(const TObjectPtr<UMenuWidget>& Main, const std::vector<TObjectPtr<UMenuWidget>>& Modals);
int32 StickStep(float Value, float Sensitivity);

// The menus' stick pacing: the axes are sampled at most once per delay (a
// sample inside the sensitivity restarts the wait too), so a held stick
// repeats a step every delay.
struct FAxisNavigationPacing {
  float Timer = 0.f;
  bool bCanNavigate = true;
  // After the owner's tick.
  void Tick(float DeltaSeconds);
  // The stick's step (+1, -1, 0) when the axes may act now, else 0.
  int32 Sample(float Value, float Sensitivity, float Delay);
};
