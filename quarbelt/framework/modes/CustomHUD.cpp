/*
 * Creates the configured widget for the owning player when play begins and adds it to the
 * viewport.
 */
#include "quarbelt/framework/modes/CustomHUD.h"

void ACustomHUD::BeginPlay() {
  Super::BeginPlay();
  APlayerController* PC = GetOwningPlayerController();
  // Without a widget class or an owning player, nothing is shown.
  if (!widgetToDisplay || !PC) return;
  DisplayedWidget = UUserWidget::CreateWidgetInstance(*PC, widgetToDisplay.Get());
  if (DisplayedWidget) DisplayedWidget->AddToViewport(0);
}

QB_IMPLEMENT_CLASS(ACustomHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("widgetToDisplay", &ThisClass::widgetToDisplay, CPF_Edit);
}
