/*
 * Keeps one selected widget in a grid of columns and moves that selection by index or at a
 * widget's request. A pointer request travels from the widget through its column's relay to the
 * grid, which looks up the widget's position and sets the column, then the row. The index setters,
 * the default selection and the release all go through UpdateSelection, which changes isSelected
 * and sends the selection events. A column index of -1 stands for no selection.
 */
#include "quarbelt/menus/toolkit/NavigationGrid.h"

#include "engine/gameframework/GameplayStatics.h"

UNavigationColumn* UNavigationColumn::AddWidget(USelectableWidget* W) {
  // A null widget still takes a row, so the row numbers of later widgets match the order of the
  // calls.
  ColumnWidgets.push_back(W);
  if (IsValid(W)) {
    W->OnInternalSelectionQuery.AddDynamic(this, &UNavigationColumn::OnSelectedWidgetInternalSelectionQuery);
    W->OnInternalUnSelectionQuery.AddDynamic(this, &UNavigationColumn::OnSelectedWidgetInternalUnSelectionQuery);
  } else {
    QB_LOG(UI, Warning, "a navigation column was given no widget; the row stays empty");
  }
  return this;
}

void UNavigationColumn::OnSelectedWidgetInternalSelectionQuery(USelectableWidget* W) {
  OnWidgetSelectionQuery.Broadcast(W);
}

void UNavigationColumn::OnSelectedWidgetInternalUnSelectionQuery(USelectableWidget* W) {
  OnWidgetUnSelectionQuery.Broadcast(W);
}

void UNavigationColumn::ReleaseWidgets() {
  for (auto& W : ColumnWidgets)
    if (USelectableWidget* S = W.Get()) {
      S->OnInternalSelectionQuery.RemoveAll(this);
      S->OnInternalUnSelectionQuery.RemoveAll(this);
    }
  // Clearing the column's own delegates cuts the link to the grid as well as those to the widgets.
  OnWidgetSelectionQuery.Clear();
  OnWidgetUnSelectionQuery.Clear();
}

UNavigationColumn* UNavigationGrid::AddColumn() {
  auto* C = NewObject<UNavigationColumn>(GetTransientPackage());
  Grid.push_back(C);
  // Bound before the column is returned, so queries from widgets added later reach the grid.
  C->OnWidgetSelectionQuery.AddDynamic(this, &UNavigationGrid::OnColumnSelectableWidgetSelectionQuery);
  C->OnWidgetUnSelectionQuery.AddDynamic(this, &UNavigationGrid::OnColumnSelectableWidgetUnSelectionQuery);
  return C;
}

// Searches column by column, top to bottom, and returns the first match: {1, 2} is the third
// widget of the second column. A miss returns the default index, -1 in both fields.
FWidgetGridIndex UNavigationGrid::FindWidgetIndex(USelectableWidget* W) const {
  for (size_t c = 0; c < Grid.size(); ++c) {
    UNavigationColumn* Col = Grid[c].Get();
    if (!Col) continue;
    for (size_t r = 0; r < Col->ColumnWidgets.size(); ++r)
      if (Col->ColumnWidgets[r].Get() == W) return {int32(c), int32(r)};
  }
  return {};
}

void UNavigationGrid::SetCurrentColumn(int32 N) {
  int32 K = int32(Grid.size());
  // With three columns, a step right from 2 gives 3 and wraps to 0, and a step left from 0 gives
  // -1 and wraps to 2. Without wrapping, an index out of range leaves the column as it is.
  if (WrapColumnNavigation) {
    if (N >= K) N = 0;
    else if (N < 0) N = K - 1;
    CurrentColumnIndex = N;
  } else if (N >= 0 && N < K) {
    CurrentColumnIndex = N;
  }
  // The old row may not exist in the new column, so a column change starts at the top.
  CurrentRowIndex = 0;
  UpdateSelection();
}

void UNavigationGrid::SetCurrentRow(int32 N) {
  if (CurrentColumnIndex >= 0 && CurrentColumnIndex < int32(Grid.size())) {
    if (UNavigationColumn* Col = Grid[size_t(CurrentColumnIndex)].Get(); IsValid(Col)) {
      int32 K = int32(Col->ColumnWidgets.size());
      // In an empty column K is 0, so a wrapped step up gives -1; the range check in
      // UpdateSelection then selects nothing.
      if (WrapRowNavigation) {
        if (N >= K) N = 0;
        else if (N < 0) N = K - 1;
        CurrentRowIndex = N;
      } else if (N >= 0 && N < K) {
        CurrentRowIndex = N;
      }
    }
  }
  UpdateSelection();
}

void UNavigationGrid::UpdateSelection() {
  // The old widget is let go before the new one is taken. Handlers run before the flag changes:
  // OnUnselected still sees isSelected true, and OnSelected further down sees it false.
  if (USelectableWidget* Old = CachedSelectedWidget.Get(); IsValid(Old) && Old->isSelected) {
    Old->OnUnselected.Broadcast(Old);
    Old->NativeOnUnselected();
    Old->isSelected = false;
  }
  // Stays null on each early return below, which is how UMenuWidget::Validate knows there is
  // nothing to activate.
  CachedSelectedWidget = nullptr;
  if (CurrentColumnIndex < 0 || CurrentColumnIndex >= int32(Grid.size())) return;
  UNavigationColumn* Col = Grid[size_t(CurrentColumnIndex)].Get();
  if (!IsValid(Col)) return;
  if (CurrentRowIndex < 0 || CurrentRowIndex >= int32(Col->ColumnWidgets.size())) return;
  USelectableWidget* W = Col->ColumnWidgets[size_t(CurrentRowIndex)].Get();
  if (!IsValid(W)) return;
  CachedSelectedWidget = W;
  if (W->isSelected) return;
  W->OnSelected.Broadcast(W);
  W->NativeOnSelected();
  W->isSelected = true;
  if (IsValid(W->SelectedSound.Get())) UGameplayStatics::PlaySound2D(W, W->SelectedSound.Get(), 1.f, 1.f, 0.f);
}

void UNavigationGrid::SelectDefaultWidget() {
  // A default widget that is in no column gives -1 for both indexes, so nothing ends up selected.
  // Without a default, the top of the first column is taken.
  if (IsValid(DefaultSelectedWidget.Get())) {
    FWidgetGridIndex I = FindWidgetIndex(DefaultSelectedWidget.Get());
    CurrentColumnIndex = I.Column;
    CurrentRowIndex = I.Row;
  } else {
    CurrentColumnIndex = 0;
    CurrentRowIndex = 0;
  }
  UpdateSelection();
}

void UNavigationGrid::OnColumnSelectableWidgetSelectionQuery(USelectableWidget* W) {
  FWidgetGridIndex I = FindWidgetIndex(W);
  if (I.Column < 0 || I.Row < 0) return;
  // The column has to come first, because SetCurrentColumn puts the row back to 0.
  SetCurrentColumn(I.Column);
  SetCurrentRow(I.Row);
}

void UNavigationGrid::OnColumnSelectableWidgetUnSelectionQuery(USelectableWidget*) {
  // With the column at -1, the next direction press in UMenuWidget starts again from the default
  // widget.
  CurrentColumnIndex = -1;
  CurrentRowIndex = -1;
  UpdateSelection();
}

void UNavigationGrid::Release() {
  // Unselects the current widget, since one left with isSelected true would be passed over by the
  // next grid's UpdateSelection, without events or sound.
  CurrentColumnIndex = CurrentRowIndex = -1;
  UpdateSelection();
  for (auto& C : Grid)
    if (UNavigationColumn* Col = C.Get()) {
      Col->ReleaseWidgets();
      Col->MarkAsGarbage();
    }
  Grid.clear();
}

QB_IMPLEMENT_STRUCT(FWidgetGridIndex, QB_PACKAGE_GAME) {
  S.Property("Column", &FWidgetGridIndex::Column);
  S.Property("Row", &FWidgetGridIndex::Row);
}
QB_IMPLEMENT_CLASS(UNavigationColumn, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ColumnWidgets", &ThisClass::ColumnWidgets, CPF_None);
  C.Function("AddWidget").Callable();
  C.Function("OnSelectedWidgetInternalSelectionQuery");
  C.Function("OnSelectedWidgetInternalUnSelectionQuery");
}
QB_IMPLEMENT_CLASS(UNavigationGrid, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Grid", &ThisClass::Grid, CPF_None);
  C.Property("CurrentColumnIndex", &ThisClass::CurrentColumnIndex, CPF_None);
  C.Property("CurrentRowIndex", &ThisClass::CurrentRowIndex, CPF_None);
  C.Property("CachedSelectedWidget", &ThisClass::CachedSelectedWidget, CPF_None);
  C.Property("WrapColumnNavigation", &ThisClass::WrapColumnNavigation, CPF_None);
  C.Property("WrapRowNavigation", &ThisClass::WrapRowNavigation, CPF_None);
  C.Property("DefaultSelectedWidget", &ThisClass::DefaultSelectedWidget, CPF_None);
  C.Function("AddColumn").Callable();
  C.Function("FindWidgetIndex").Callable();
  C.Function("SetCurrentColumn").Callable();
  C.Function("SetCurrentRow").Callable();
  C.Function("UpdateSelection").Callable();
  C.Function("SelectDefaultWidget").Callable();
  C.Function("OnColumnSelectableWidgetSelectionQuery");
  C.Function("OnColumnSelectableWidgetUnSelectionQuery");
}
QB_IMPLEMENT_CLASS(UNavigationContainer, QB_PACKAGE_GAME, CLASS_None) {}
