/*
 * Keeps the configured widget class apart from the instance created from it.
 */
#pragma once
// A HUD that shows one widget chosen by content.
#include "engine/gameframework/HUD.h"
#include "engine/ui/UserWidget.h"
#include "quarbelt/framework/QuarbeltModule.h"

class ACustomHUD : public AHUD {
 public:
  QB_CLASS(ACustomHUD, AHUD)
  void BeginPlay() override;
  void Destroyed() override { Super::Destroyed(); }
  UUserWidget* GetDisplayedWidget() const { return DisplayedWidget.Get(); }
  // DisplayedWidget is not registered as a property, so it is reported by hand here to let the
  // collector see this reference.
  void AddReferencedObjects(FReferenceCollector& Collector) const override {
    Super::AddReferencedObjects(Collector);
    Collector.AddReferencedObject(DisplayedWidget);
  }

  TSubclassOf<UUserWidget> widgetToDisplay;

 protected:
  TObjectPtr<UUserWidget> DisplayedWidget;
};
