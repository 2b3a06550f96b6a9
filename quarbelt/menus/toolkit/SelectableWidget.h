#pragma once
// A widget that a menu's navigation grid can select and activate. Selection
// belongs to the grid; the widget only asks for it (pointer in) or for its
// end (pointer out), and is told when it happens.
#include "engine/assets/SoundBase.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/framework/QuarbeltModule.h"

class USelectableWidget;
QB_DYNAMIC_MULTICAST_DELEGATE(FOnSelectableWidgetInternalQuery, USelectableWidget*);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnNavigationChanged, USelectableWidget*);

class USelectableWidget : public UUserWidget {
 public:
  QB_CLASS(USelectableWidget, UUserWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FSelectableInternalQuery, USelectableWidget*);
  QB_DYNAMIC_MULTICAST_DELEGATE(FSelectableActivate, USelectableWidget*);

  bool isSelected = false;
  TObjectPtr<USoundBase> SelectedSound;
  TObjectPtr<USoundBase> ActivateSound;
  FSelectableInternalQuery OnInternalSelectionQuery;
  FSelectableInternalQuery OnInternalUnSelectionQuery;
  FSelectableInternalQuery OnSelected;
  FSelectableInternalQuery OnUnselected;
  FSelectableActivate OnActivate;

  virtual void NativeOnSelected() {}
  virtual void NativeOnUnselected() {}
  // Plays the activate sound, then tells OnActivate.
  virtual void Activate();

 protected:
  // The pointer rule shared by the concrete selectable widgets.
  void SelectablePointerEnter();
  void SelectablePointerLeave();
  FReply SelectablePointerDown();
};

// Base classes for content; no behaviour of their own.
class UCustomButton : public UUserWidget {
 public:
  QB_CLASS(UCustomButton, UUserWidget)
};

// A labelled, tinted menu entry. Layout children: "ButtonBorder" (Border),
// "ButtonTextBlock" (TextBlock), optional "ButtonIcon" (Image).
class UMenuButton : public USelectableWidget {
 public:
  QB_CLASS(UMenuButton, USelectableWidget)
  TObjectPtr<UBorder> ButtonBorder;
  TObjectPtr<UTextBlock> ButtonTextBlock;
  FLinearColor SelectedTin = FLinearColor(1, 1, 1, 1);
  FSlateBrush Background;
  FText ButtonTextValue;
  FLinearColor FontColor = FLinearColor(1, 1, 1, 1);
  FSlateFontInfo ButtonFont;
  bool EnableIcon = false;
  TObjectPtr<UImage> ButtonIcon;
  FSlateBrush IconImageBrush;
  FLinearColor BaseTint;

  void SynchronizeProperties() override;
  void NativeOnMouseEnter() override;
  void NativeOnMouseLeave() override;
  FReply NativeOnMouseButtonDown() override;
  FReply NativeOnMouseButtonUp() override;

 protected:
  void BindWidgets() override;
  void NativeTick(float DeltaTime) override;
};
