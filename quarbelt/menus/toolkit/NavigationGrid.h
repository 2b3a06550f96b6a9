#pragma once
// Columns of selectable widgets, left to right, each top to bottom, and the
// one selected among them. The grid alone writes a widget's isSelected.
#include "quarbelt/menus/toolkit/SelectableWidget.h"

struct FWidgetGridIndex {
  QB_STRUCT(FWidgetGridIndex)
  int32 Column = -1;
  int32 Row = -1;
};

class UNavigationColumn : public UObject {
 public:
  QB_CLASS(UNavigationColumn, UObject)
  std::vector<TObjectPtr<USelectableWidget>> ColumnWidgets;
  FOnSelectableWidgetInternalQuery OnWidgetSelectionQuery;
  FOnSelectableWidgetInternalQuery OnWidgetUnSelectionQuery;

  // Appends the widget and relays its queries; returns this column to chain.
  UNavigationColumn* AddWidget(USelectableWidget* SelectableWidget);
  void OnSelectedWidgetInternalSelectionQuery(USelectableWidget* SelectableWidget);
  void OnSelectedWidgetInternalUnSelectionQuery(USelectableWidget* SelectableWidget);
  // Unbinds from every widget, so a dropped column relays nothing.
  void ReleaseWidgets();
};

class UNavigationGrid : public UObject {
 public:
  QB_CLASS(UNavigationGrid, UObject)
  std::vector<TObjectPtr<UNavigationColumn>> Grid;
  int32 CurrentColumnIndex = -1;
  int32 CurrentRowIndex = -1;
  TObjectPtr<USelectableWidget> CachedSelectedWidget;
  bool WrapColumnNavigation = false;
  bool WrapRowNavigation = false;
  TObjectPtr<USelectableWidget> DefaultSelectedWidget;

  UNavigationColumn* AddColumn();
  FWidgetGridIndex FindWidgetIndex(USelectableWidget* SelectableWidget) const;
  void SetCurrentColumn(int32 NewColumnIndex);
  void SetCurrentRow(int32 NewRowIndex);
  void UpdateSelection();
  void SelectDefaultWidget();
  void OnColumnSelectableWidgetSelectionQuery(USelectableWidget* SelectableWidget);
  void OnColumnSelectableWidgetUnSelectionQuery(USelectableWidget* SelectableWidget);

  // A grid being replaced: unselects its widget and cuts every binding.
  void Release();
};

// A canvas that content uses as the base of navigable containers.
class UNavigationContainer : public UCanvasPanel {
 public:
  QB_CLASS(UNavigationContainer, UCanvasPanel)
};
