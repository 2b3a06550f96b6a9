/*
 * Implements three quick-time games on the base widget: alternating two buttons, following a
 * moving target, and releasing a growing gauge inside a target. InitQTE resets the bar and, for
 * the two gauges, measures the layout; the tick and input handlers then add progress, report steps
 * and end in success once the bar is full. None of them ends in failure here. The helpers accept
 * missing widgets, so an incomplete layout gives a game without progress instead of a null access.
 */
#include "quarbelt/island/QTEWidgets.h"

#include <algorithm>

#include "engine/core/Random.h"

namespace {
UCanvasPanelSlot* CanvasSlotOf(const UWidget* W) {
  // Null also when the widget sits in a panel that is not a canvas, because positions and sizes
  // are read from canvas slots only.
  UCanvasPanelSlot* S = IsValid(W) ? Cast<UCanvasPanelSlot>(W->GetSlot()) : nullptr;
  return IsValid(S) ? S : nullptr;
}

// Clamps into [Lo, Hi], or to Lo when a layout makes the range empty.
float ClampTo(float V, float Lo, float Hi) { return std::clamp(V, Lo, std::max(Lo, Hi)); }

void AddPercent(UProgressBar* Bar, float Amount) {
  if (IsValid(Bar)) Bar->SetPercent(Bar->GetPercent() + Amount);
}

// A missing bar is never full, so such a game cannot succeed.
bool IsFull(const UProgressBar* Bar) { return IsValid(Bar) && Bar->GetPercent() >= 1.f; }

void EmptyBar(UProgressBar* Bar) {
  if (IsValid(Bar)) Bar->SetPercent(0.f);
}
}  // namespace

// ---- Button mashing ---------------------------------------------------------

void UButtonMashingQTEWidget::BindWidgets() { BindWidget(MashingProgressBar, "MashingProgressBar"); }

void UButtonMashingQTEWidget::InitQTE() { EmptyBar(MashingProgressBar.Get()); }

void UButtonMashingQTEWidget::AddPress() {
  AddPercent(MashingProgressBar.Get(), ProgressPercentByAction);
  BroadcastStep();
  // Flipping the flag makes the other button the only one that counts next. Starting from true,
  // the presses 1, 1, 2 score twice: the repeated 1 is ignored.
  firstAction = !firstAction;
}

void UButtonMashingQTEWidget::HandleSecondaryAction1Input() {
  if (firstAction) AddPress();
}

void UButtonMashingQTEWidget::HandleSecondaryAction2Input() {
  if (!firstAction) AddPress();
}

void UButtonMashingQTEWidget::TickQTE(float DeltaTime) {
  UProgressBar* Bar = MashingProgressBar.Get();
  // Without a bar there is neither decay nor success. Success is found here, on the tick after the
  // filling press, not in the press itself.
  if (!IsValid(Bar)) return;
  const float P = Bar->GetPercent();
  // A press may have filled it past 1: success comes before any decay.
  if (P >= 1.f) {
    TerminateQTE(EQTEResult::qteSuccess);
    return;
  }
  // With a reduction speed of 0.2, a tick of 0.1 s takes 0.5 down to 0.48. The clamp stops the
  // loss at empty.
  if (P > 0.f) Bar->SetPercent(std::clamp(P - DeltaTime * ProgressReductionSpeed, 0.f, 1.f));
}

// ---- Moving gauge -----------------------------------------------------------

void UMovingGaugeQTEWidget::BindWidgets() {
  // Later uses of these four widgets go through a null test, directly or in the helpers.
  BindWidget(PlayerCursorImage, "PlayerCursorImage");
  BindWidget(TargetImage, "TargetImage");
  BindWidget(GaugeBorder, "GaugeBorder");
  BindWidget(GasCollectProgressBar, "GasCollectProgressBar");
}

void UMovingGaugeQTEWidget::InitQTE() {
  CursorGoalX = 0.5f;
  AxisValue = 0.5f;
  EmptyBar(GasCollectProgressBar.Get());
  // The first tick chooses a speed at once.
  SpeedChangeTime = ChangeSpeedRotationTime;
  // The track's width bounds both the target and the cursor goal, so it is measured before either
  // moves.
  if (UCanvasPanelSlot* S = CanvasSlotOf(GaugeBorder.Get())) GaugeWidth = S->GetSize().X;
  if (UCanvasPanelSlot* S = CanvasSlotOf(TargetImage.Get())) S->SetPosition({(S->GetSize().X + GaugeWidth) * 0.5f, 0.f});
}

void UMovingGaugeQTEWidget::HandleHorizontalAxisInput(float Value) { AxisValue = Value; }

void UMovingGaugeQTEWidget::MoveTarget(float DeltaTime) {
  // Time adds up even while the target has no slot; a speed is then chosen as soon as one is
  // found.
  SpeedChangeTime += DeltaTime;
  UCanvasPanelSlot* S = CanvasSlotOf(TargetImage.Get());
  if (!S) return;
  const float X = S->GetPosition().X;
  const float Width = S->GetSize().X;
  if (SpeedChangeTime >= ChangeSpeedRotationTime) {
    // Scales the draw into the speed range: with limits 50 and 150, a draw of 0.25 gives 75.
    const float Speed = FGameRandom::Draw() * (MaximumSpeed - MinimumSpeed) + MinimumSpeed;
    // At the left end it always turns right, at the right end always left,
    // elsewhere either way; the coin is drawn only off the left end.
    bool bLeft = false;
    if (X > 0.f) {
      const int32 Coin = FGameRandom::Index(2);
      // For a gauge of 400 and a target of 40 the right end is 360: there the target turns left
      // whatever the coin says, while at 200 the coin decides.
      bLeft = Coin == 0 || X >= GaugeWidth - Width;
    }
    TargetSpeed = bLeft ? -Speed : Speed;
    SpeedChangeTime = 0.f;
  }
  // At 355 with speed 100, a tick of 0.1 s would reach 365 and is held at 360. The target then
  // waits at that end until the next speed choice.
  S->SetPosition({ClampTo(X + DeltaTime * TargetSpeed, 0.f, GaugeWidth - Width), 0.f});
}

void UMovingGaugeQTEWidget::TickQTE(float DeltaTime) {
  MoveTarget(DeltaTime);
  // The goal may reach the track's full width, past it by the cursor's own.
  CursorGoalX = ClampTo(CursorGoalX + PlayerSliderMoveSpeed * AxisValue * DeltaTime, 0.f, GaugeWidth);
  UCanvasPanelSlot* Cursor = CanvasSlotOf(PlayerCursorImage.Get());
  // Without a cursor the tick stops here, before scoring and the success test.
  if (!Cursor) return;
  const float C = Cursor->GetPosition().X;
  // Covers a share of the remaining way each tick: from 100 towards 200 with lerp speed 5 and a
  // tick of 0.02 s it moves to 110. A lerp speed of 0 or less jumps straight to the goal.
  const float CursorX = PlayerSliderLerpSpeed > 0.f ? C + (CursorGoalX - C) * PlayerSliderLerpSpeed * DeltaTime
                                                    : CursorGoalX;
  Cursor->SetPosition({CursorX, 0.f});
  if (const UImage* Target = TargetImage.Get(); IsValid(Target)) {
    const FWidgetRect& T = Target->GetRect();
    // Both edges count: a target at 100 with width 40 accepts 100 to 140. The cursor's position is
    // tested, not its width.
    if (T.X <= CursorX && CursorX <= T.X + T.Width) {
      // Progress follows time, so a score speed of 0.25 fills the bar after 4 s on the target. A
      // step is reported on each such tick.
      AddPercent(GasCollectProgressBar.Get(), DeltaTime * PlayerScoreIncrementSpeed);
      BroadcastStep();
    }
  }
  if (IsFull(GasCollectProgressBar.Get())) TerminateQTE(EQTEResult::qteSuccess);
}

// ---- Pressure gauge ---------------------------------------------------------

void UPressureGaugeQTEWidget::BindWidgets() {
  BindWidget(TargetImage, "TargetImage");
  BindWidget(QTEProgressBar, "QTEProgressBar");
  BindWidget(PressureGaugeImage, "PressureGaugeImage");
  BindWidget(PressureBorder, "PressureBorder");
}

void UPressureGaugeQTEWidget::InitQTE() {
  EmptyBar(QTEProgressBar.Get());
  // The slots are kept for the rest of the game, so InitQTE must run before StartQTE, whose
  // PlaceTarget does nothing without them.
  TargetImageSlot = CanvasSlotOf(TargetImage.Get());
  PressureGaugeImageSlot = CanvasSlotOf(PressureGaugeImage.Get());
  PressureBorderSlot = CanvasSlotOf(PressureBorder.Get());
  // The gauge keeps its layout width until the first release.
  if (UCanvasPanelSlot* S = TargetImageSlot.Get()) TargetImageBazePosition = S->GetPosition();
  if (UCanvasPanelSlot* S = PressureGaugeImageSlot.Get()) PressureGaugeImageBaseSize = S->GetSize();
  if (UCanvasPanelSlot* S = PressureBorderSlot.Get()) QTEAreaWidth = S->GetSize().X;
}

void UPressureGaugeQTEWidget::StartQTE() {
  Super::StartQTE();
  // The base refuses to start a cancelled event; IsStarted then stays false and no target is
  // placed.
  if (IsStarted) PlaceTarget();
}

void UPressureGaugeQTEWidget::PlaceTarget() {
  UCanvasPanelSlot* S = TargetImageSlot.Get();
  if (!IsValid(S)) return;
  const float R = FGameRandom::Draw();
  // Keeps the whole target inside the area. With an area of 400, a target of 40 and a minimum of
  // 60, a draw of 0 gives 60, 0.5 gives 210, and 1 would give 360, where its right edge meets 400.
  // The height stays as laid out.
  S->SetPosition({R * (QTEAreaWidth - S->GetSize().X - MinTargetPosX) + MinTargetPosX, TargetImageBazePosition.Y});
}

void UPressureGaugeQTEWidget::TickQTE(float DeltaTime) {
  UCanvasPanelSlot* Gauge = PressureGaugeImageSlot.Get();
  // The gauge grows only while the button is held; the tick itself never scores.
  if (!IsPressing || !IsValid(Gauge)) return;
  float W = Gauge->GetSize().X + DeltaTime * PressureSpeed;
  // At 395 with speed 100, a tick of 0.1 s gives 405, which passes 400 and restarts at 0; the
  // surplus of 5 is dropped.
  if (W >= QTEAreaWidth) W = 0.f;  // wraps to empty and keeps growing
  Gauge->SetSize({W, PressureGaugeImageBaseSize.Y});
}

void UPressureGaugeQTEWidget::HandleMainActionInput(EInputEvent InputEvent) {
  if (InputEvent == IE_Pressed) {
    IsPressing = true;
    return;
  }
  // Input other than a press is taken as the release, which is the moment that scores.
  UCanvasPanelSlot* Gauge = PressureGaugeImageSlot.Get();
  UCanvasPanelSlot* Target = TargetImageSlot.Get();
  if (IsValid(Gauge) && IsValid(Target)) {
    const float W = Gauge->GetSize().X;
    const float T = Target->GetPosition().X;
    // The left edge counts and the right one does not: a target at 210 with width 40 accepts
    // widths from 210 up to, but not including, 250. A miss takes nothing off the bar.
    if (T <= W && W < T + Target->GetSize().X) {
      AddPercent(QTEProgressBar.Get(), QTEScoreStep);
      BroadcastStep();
    }
  }
  if (IsFull(QTEProgressBar.Get())) TerminateQTE(EQTEResult::qteSuccess);
  IsPressing = false;
  // Hit or miss, each release moves the target and empties the gauge, so the next attempt starts
  // from zero.
  PlaceTarget();
  if (IsValid(Gauge)) Gauge->SetSize({0.f, PressureGaugeImageBaseSize.Y});
}

QB_IMPLEMENT_CLASS(UButtonMashingQTEWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("firstAction", &ThisClass::firstAction, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("ProgressPercentByAction", &ThisClass::ProgressPercentByAction);
  C.Property("ProgressReductionSpeed", &ThisClass::ProgressReductionSpeed);
  C.Property("MashingProgressBar", &ThisClass::MashingProgressBar, CPF_None);
}

QB_IMPLEMENT_CLASS(UMovingGaugeQTEWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("PlayerCursorImage", &ThisClass::PlayerCursorImage, CPF_None);
  C.Property("TargetImage", &ThisClass::TargetImage, CPF_None);
  C.Property("GaugeBorder", &ThisClass::GaugeBorder, CPF_None);
  C.Property("GasCollectProgressBar", &ThisClass::GasCollectProgressBar, CPF_None);
  // The loop registers these through one pair type, so a member of another type needs its own
  // line.
  for (auto [Name, Member] : {std::pair{"PlayerScoreOffset", &ThisClass::PlayerScoreOffset},
                              {"MaximumSpeed", &ThisClass::MaximumSpeed},
                              {"MinimumSpeed", &ThisClass::MinimumSpeed},
                              {"ChangeSpeedRotationTime", &ThisClass::ChangeSpeedRotationTime},
                              {"PlayerSliderMoveSpeed", &ThisClass::PlayerSliderMoveSpeed},
                              {"PlayerScoreIncrementSpeed", &ThisClass::PlayerScoreIncrementSpeed},
                              {"PlayerSliderLerpSpeed", &ThisClass::PlayerSliderLerpSpeed}})
    C.Property(Name, Member);
  // Read-only for content, because InitQTE overwrites it with the measured width.
  C.Property("GaugeWidth", &ThisClass::GaugeWidth, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
}

QB_IMPLEMENT_CLASS(UPressureGaugeQTEWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MinTargetPosX", &ThisClass::MinTargetPosX);
  C.Property("PlayerScoreOffset", &ThisClass::PlayerScoreOffset);
  C.Property("PressureSpeed", &ThisClass::PressureSpeed);
  C.Property("QTEScoreStep", &ThisClass::QTEScoreStep);
  C.Property("TargetImage", &ThisClass::TargetImage, CPF_None);
  C.Property("QTEProgressBar", &ThisClass::QTEProgressBar, CPF_None);
  C.Property("PressureGaugeImage", &ThisClass::PressureGaugeImage, CPF_None);
  C.Property("PressureBorder", &ThisClass::PressureBorder, CPF_None);
  // This and the fields after it are filled by InitQTE from the layout; they are not tuning
  // values.
  C.Property("QTEAreaWidth", &ThisClass::QTEAreaWidth, CPF_None);
  C.Property("PressureGaugeImageSlot", &ThisClass::PressureGaugeImageSlot, CPF_None);
  C.Property("TargetImageSlot", &ThisClass::TargetImageSlot, CPF_None);
  C.Property("PressureBorderSlot", &ThisClass::PressureBorderSlot, CPF_None);
  C.Property("TargetImageBazePosition", &ThisClass::TargetImageBazePosition, CPF_None);
  C.Property("PressureGaugeImageBaseSize", &ThisClass::PressureGaugeImageBaseSize, CPF_None);
}
