/*
 * Turns pointer events into selection requests and activations, and draws a menu button whose tint
 * follows its selection. The pointer entering or leaving broadcasts a query for the navigation
 * grid to answer; isSelected is only read here, since the grid writes it. UMenuButton forwards its
 * native pointer events to the shared methods, copies its configured values into its child widgets
 * and picks the border colour each tick.
 */
#include "quarbelt/menus/toolkit/SelectableWidget.h"

#include "engine/gameframework/GameplayStatics.h"

void USelectableWidget::Activate() {
  if (IsValid(ActivateSound.Get())) UGameplayStatics::PlaySound2D(this, ActivateSound.Get(), 1.f, 1.f, 0.f);
  OnActivate.Broadcast(this);
}

void USelectableWidget::SelectablePointerEnter() {
  // Names UUserWidget explicitly: UMenuButton's override calls this method, so a virtual call
  // would recurse without end.
  UUserWidget::NativeOnMouseEnter();
  if (!isSelected) OnInternalSelectionQuery.Broadcast(this);
}

void USelectableWidget::SelectablePointerLeave() {
  UUserWidget::NativeOnMouseLeave();
  // If the stick has moved the selection to another widget, the pointer leaving this one must not
  // end that selection.
  if (isSelected) OnInternalUnSelectionQuery.Broadcast(this);
}

FReply USelectableWidget::SelectablePointerDown() {
  // Activates whether or not the widget is selected, and without UMenuWidget::Validate, so this
  // path does not raise the menu's OnValidate.
  Activate();
  return UUserWidget::NativeOnMouseButtonDown();
}

void UMenuButton::BindWidgets() {
  BindWidget(ButtonBorder, "ButtonBorder");
  BindWidget(ButtonTextBlock, "ButtonTextBlock");
  BindWidget(ButtonIcon, "ButtonIcon", /*bOptional=*/true);
}

void UMenuButton::SynchronizeProperties() {
  Super::SynchronizeProperties();
  if (UBorder* B = ButtonBorder.Get()) {
    B->SetBrush(Background);
    // Kept as the colour that NativeTick gives back while the button is not selected.
    BaseTint = B->GetBrushColor();
  }
  if (UTextBlock* T = ButtonTextBlock.Get()) {
    T->SetText(ButtonTextValue);
    T->SetFont(ButtonFont);
    T->SetColorAndOpacity(FSlateColor(FontColor));
  }
  if (UImage* I = ButtonIcon.Get()) {
    I->SetBrush(IconImageBrush);
    // Collapsed also gives up the icon's space in the layout, which Hidden would keep.
    I->SetVisibility(EnableIcon ? ESlateVisibility::Visible : ESlateVisibility::Collapsed);
  }
}

void UMenuButton::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // Polling the flag needs no handler on the selection events; the colour catches up on the next
  // tick.
  if (UBorder* B = ButtonBorder.Get()) B->SetBrushColor(isSelected ? SelectedTin : BaseTint);
}

void UMenuButton::NativeOnMouseEnter() { SelectablePointerEnter(); }
void UMenuButton::NativeOnMouseLeave() { SelectablePointerLeave(); }
FReply UMenuButton::NativeOnMouseButtonDown() { return SelectablePointerDown(); }
// The press has already activated the widget, so the release keeps only the base behaviour.
FReply UMenuButton::NativeOnMouseButtonUp() { return UUserWidget::NativeOnMouseButtonUp(); }

QB_IMPLEMENT_DELEGATE(FOnSelectableWidgetInternalQuery, QB_PACKAGE_GAME, "SelectableWidget")
QB_IMPLEMENT_DELEGATE(FOnNavigationChanged, QB_PACKAGE_GAME, "SelectableWidget")
QB_IMPLEMENT_CLASS_DELEGATE(USelectableWidget, FSelectableInternalQuery, "SelectableWidget")
QB_IMPLEMENT_CLASS_DELEGATE(USelectableWidget, FSelectableActivate, "SelectableWidget")

QB_IMPLEMENT_CLASS(USelectableWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("isSelected", &ThisClass::isSelected, CPF_None);
  C.Property("SelectedSound", &ThisClass::SelectedSound);
  C.Property("ActivateSound", &ThisClass::ActivateSound);
  // Assignable, so content can listen beside the grid's columns, which bind to the two queries in
  // AddWidget.
  C.Property("OnInternalSelectionQuery", &ThisClass::OnInternalSelectionQuery, CPF_BlueprintAssignable);
  C.Property("OnInternalUnSelectionQuery", &ThisClass::OnInternalUnSelectionQuery, CPF_BlueprintAssignable);
  C.Property("OnSelected", &ThisClass::OnSelected, CPF_BlueprintAssignable);
  C.Property("OnUnselected", &ThisClass::OnUnselected, CPF_BlueprintAssignable);
  C.Property("OnActivate", &ThisClass::OnActivate, CPF_BlueprintAssignable);
  C.Function("NativeOnSelected");
  C.Function("NativeOnUnselected");
  C.Function("Activate").Callable();
}
QB_IMPLEMENT_CLASS(UCustomButton, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(UMenuButton, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ButtonBorder", &ThisClass::ButtonBorder, CPF_None);
  C.Property("ButtonTextBlock", &ThisClass::ButtonTextBlock, CPF_None);
  C.Property("SelectedTin", &ThisClass::SelectedTin);
  C.Property("Background", &ThisClass::Background);
  C.Property("ButtonTextValue", &ThisClass::ButtonTextValue);
  C.Property("FontColor", &ThisClass::FontColor);
  C.Property("ButtonFont", &ThisClass::ButtonFont);
  C.Property("EnableIcon", &ThisClass::EnableIcon);
  C.Property("ButtonIcon", &ThisClass::ButtonIcon, CPF_None);
  C.Property("IconImageBrush", &ThisClass::IconImageBrush);
  C.Property("BaseTint", &ThisClass::BaseTint, CPF_None);
}
