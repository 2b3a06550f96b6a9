#pragma once
// Lives only on the machine of its owning player controller.
#include "engine/gameframework/Info.h"

class APlayerController;

class AHUD : public AActor {
 public:
  QB_CLASS(AHUD, AActor)
  APlayerController* GetOwningPlayerController() const;
  // Whether the HUD draws; ShowHUD toggles it.
  bool bShowHUD = true;
  virtual void ShowHUD() { bShowHUD = !bShowHUD; }
};
