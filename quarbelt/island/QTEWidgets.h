#pragma once
// The three kinds of harvesting quick-time event. Each reads its gauges from
// its layout: the widgets named as members below, each gauge piece directly
// in a canvas panel (positions and sizes are its canvas slot's, X across).
// A layout without a piece a kind needs leaves that piece still, so the event
// cannot succeed; content ends such an event with its own failure rule.
#include "quarbelt/island/QTEWidget.h"

// Alternate the two mashing buttons, the first one first, to fill a bar that drains.
class UButtonMashingQTEWidget : public UQTEWidget {
 public:
  QB_CLASS(UButtonMashingQTEWidget, UQTEWidget)
  bool firstAction = true;
  float ProgressPercentByAction = 0.1f;
  float ProgressReductionSpeed = 0.1f;
  TObjectPtr<UProgressBar> MashingProgressBar;

  void InitQTE() override;
  void TickQTE(float DeltaTime) override;
  void HandleSecondaryAction1Input() override;
  void HandleSecondaryAction2Input() override;

 protected:
  void BindWidgets() override;
  void AddPress();
};

// Keep the cursor on a target that wanders along a track to fill a bar.
class UMovingGaugeQTEWidget : public UQTEWidget {
 public:
  QB_CLASS(UMovingGaugeQTEWidget, UQTEWidget)
  float SpeedChangeTime = 0.f;
  float TargetSpeed = 0.f;
  float AxisValue = 0.f;
  float CursorGoalX = 0.f;
  TObjectPtr<UImage> PlayerCursorImage;
  TObjectPtr<UImage> TargetImage;
  TObjectPtr<UBorder> GaugeBorder;
  TObjectPtr<UProgressBar> GasCollectProgressBar;
  float PlayerScoreOffset = 0.1f;
  float MaximumSpeed = 0.1f;
  float MinimumSpeed = 0.05f;
  float ChangeSpeedRotationTime = 1.5f;
  float PlayerSliderMoveSpeed = 0.02f;
  float PlayerScoreIncrementSpeed = 0.1f;
  float PlayerSliderLerpSpeed = 0.5f;  // 0 or less: the cursor jumps to its goal
  float GaugeWidth = 0.f;

  void InitQTE() override;
  void TickQTE(float DeltaTime) override;
  void HandleHorizontalAxisInput(float Value) override;

 protected:
  void BindWidgets() override;
  void MoveTarget(float DeltaTime);
};

// Hold the main action to grow a gauge; release with its end inside the
// target to score. Three hits fill the bar with the defaults.
class UPressureGaugeQTEWidget : public UQTEWidget {
 public:
  QB_CLASS(UPressureGaugeQTEWidget, UQTEWidget)
  bool IsPressing = false;
  float MinTargetPosX = 100.f;
  float PlayerScoreOffset = 0.5f;
  float PressureSpeed = 0.2f;
  float QTEScoreStep = 0.34f;
  TObjectPtr<UImage> TargetImage;
  TObjectPtr<UProgressBar> QTEProgressBar;
  TObjectPtr<UImage> PressureGaugeImage;
  TObjectPtr<UBorder> PressureBorder;
  float QTEAreaWidth = 0.f;
  TObjectPtr<UCanvasPanelSlot> PressureGaugeImageSlot;
  TObjectPtr<UCanvasPanelSlot> TargetImageSlot;
  TObjectPtr<UCanvasPanelSlot> PressureBorderSlot;
  FVector2D TargetImageBazePosition{0.f, 0.f};
  FVector2D PressureGaugeImageBaseSize{0.f, 0.f};

  void InitQTE() override;
  void StartQTE() override;
  void TickQTE(float DeltaTime) override;
  void HandleMainActionInput(EInputEvent InputEvent) override;

 protected:
  void BindWidgets() override;
  void PlaceTarget();
};
