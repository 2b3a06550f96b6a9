/*
 * Ties the layout's text block to its field by name, so an interactible can write its tooltip
 * text.
 */
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"

void UIslandInteractibleTooltipWidget::BindWidgets() { BindWidget(InteractibleToolTipText, "InteractibleToolTipText"); }

QB_IMPLEMENT_CLASS(UIslandInteractibleTooltipWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("InteractibleToolTipText", &ThisClass::InteractibleToolTipText, CPF_BlueprintVisible);
}
