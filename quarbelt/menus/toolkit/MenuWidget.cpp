/*
 * Feeds directional, validate and cancel input into a navigation grid that the menu owns, and
 * holds the helpers with which menu owners pick the active menu and pace a held stick. The grid is
 * created when the widget is initialised; each direction method then moves one step from the
 * grid's current indexes, and the grid does the selecting. Validate activates the selected widget
 * before it tells content.
 */
#include "quarbelt/menus/toolkit/MenuWidget.h"

#include "quarbelt/menus/MenuHUD.h"

void UMenuWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // Virtual, so a subclass can fill the grid here; that has to happen before the default widget is
  // looked up.
  InitNavigationGrid();
  if (UNavigationGrid* G = NavigationGrid.Get(); IsValid(G)) G->SelectDefaultWidget();
}

UNavigationGrid* UMenuWidget::CreateNavigationGrid() {
  // An old grid would otherwise keep relaying pointer queries from the same
  // widgets and select them behind the new grid's back.
  if (UNavigationGrid* Old = NavigationGrid.Get()) {
    Old->Release();
    Old->MarkAsGarbage();
  }
  NavigationGrid = NewObject<UNavigationGrid>(this);
  return NavigationGrid.Get();
}

void UMenuWidget::InitNavigationGrid() { CreateNavigationGrid(); }

void UMenuWidget::NavigateUp() {
  UNavigationGrid* G = NavigationGrid.Get();
  if (!IsValid(G)) return;
  // A negative column means nothing is selected, as after the pointer has left a widget; the first
  // press then goes to the default widget.
  if (G->CurrentColumnIndex < 0) G->SelectDefaultWidget();
  else G->SetCurrentRow(G->CurrentRowIndex - 1);
}

void UMenuWidget::NavigateDown() {
  UNavigationGrid* G = NavigationGrid.Get();
  if (!IsValid(G)) return;
  if (G->CurrentColumnIndex < 0) G->SelectDefaultWidget();
  else G->SetCurrentRow(G->CurrentRowIndex + 1);
}

void UMenuWidget::NavigateLeft() {
  UNavigationGrid* G = NavigationGrid.Get();
  if (!IsValid(G)) return;
  if (G->CurrentColumnIndex < 0) G->SelectDefaultWidget();
  else G->SetCurrentColumn(G->CurrentColumnIndex - 1);
}

void UMenuWidget::NavigateRight() {
  UNavigationGrid* G = NavigationGrid.Get();
  if (!IsValid(G)) return;
  if (G->CurrentColumnIndex < 0) G->SelectDefaultWidget();
  else G->SetCurrentColumn(G->CurrentColumnIndex + 1);
}

void UMenuWidget::Validate() {
  UNavigationGrid* G = NavigationGrid.Get();
  if (!IsValid(G) || !IsValid(G->CachedSelectedWidget.Get())) return;
  G->CachedSelectedWidget->Activate();
  OnValidate();
}

void UMenuWidget::Cancel() { OnCancel(); }

AMenuHUD* UMenuWidget::GetMenuHUD() const {
  APlayerController* PC = GetOwningPlayer();
  return IsValid(PC) ? Cast<AMenuHUD>(PC->GetHUD()) : nullptr;
}

UMenuWidget* TopMenuOf(const TObjectPtr<UMenuWidget>& Main, const std::vector<TObjectPtr<UMenuWidget>>& Modals) {
  return Modals.empty() ? Main.Get() : Modals.back().Get();
}

int32 StickStep(float Value, float Sensitivity) { return Value > Sensitivity ? 1 : (Value < -Sensitivity ? -1 : 0); }

void FAxisNavigationPacing::Tick(float DeltaSeconds) {
  // The tick that brings Timer to zero still blocks. With a delay of 0.5 and ticks of 0.25, the
  // third tick sets bCanNavigate.
  if (Timer > 0.f) {
    Timer -= DeltaSeconds;
    bCanNavigate = false;
  } else {
    bCanNavigate = true;
  }
}

int32 FAxisNavigationPacing::Sample(float Value, float Sensitivity, float Delay) {
  if (!bCanNavigate) return 0;
  // bCanNavigate stays true until the next Tick, so a second axis can still be sampled in the same
  // frame.
  Timer = Delay;
  return StickStep(Value, Sensitivity);
}

QB_IMPLEMENT_CLASS(UMenuWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("NavigationGrid", &ThisClass::NavigationGrid, CPF_None);
  C.Function("OnCancel", EFunctionKind::Event);
  C.Function("OnValidate", EFunctionKind::Event);
  C.Function("InitNavigationGrid").Callable();
  C.Function("NavigateUp").Callable();
  C.Function("NavigateDown").Callable();
  C.Function("NavigateLeft").Callable();
  C.Function("NavigateRight").Callable();
  C.Function("Validate").Callable();
  C.Function("Cancel").Callable();
  C.Function("GetMenuHUD").Pure();
}
