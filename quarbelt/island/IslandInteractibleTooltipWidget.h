#pragma once
// The text shown over an interactible while it is the local player's nearest.
#include "engine/ui/UserWidget.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UIslandInteractibleTooltipWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandInteractibleTooltipWidget, UUserWidget)
  TObjectPtr<UTextBlock> InteractibleToolTipText;

 protected:
  void BindWidgets() override;
};
