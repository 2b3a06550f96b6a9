/*
 * Runs the life of a quick-time event: started, ending, then either finished or cancelled. Ticks
 * and forwarded input reach the subclass only between start and ending; TerminateQTE stores the
 * result, StartEnding waits out EndingTime, and EndQTE broadcasts the result. bCancelled and
 * bFinished are final and exclude each other. Content events run in the middle of these steps and
 * may cancel the widget, so the flags are tested again after them.
 */
#include "quarbelt/island/QTEWidget.h"

#include <cmath>

#include "engine/gameframework/GameplayStatics.h"
#include "engine/world/World.h"

void UQTEWidget::StartQTE() {
  if (!bCancelled) IsStarted = true;
}

void UQTEWidget::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  if (IsStarted && !isEnding && !bCancelled) TickQTE(DeltaTime);
}

void UQTEWidget::TerminateQTE(EQTEResult Result) {
  if (bCancelled || bFinished) return;
  // Stored before the ending starts, since EndQTE may run within StartEnding and broadcasts this
  // value.
  QTEResult = Result;
  if (Result == EQTEResult::qteSuccess && IsValid(SuccessEndSound.Get()))
    UGameplayStatics::PlaySound2D(this, SuccessEndSound.Get(), 1.f, 1.f, 0.f);
  StartEnding();
}

void UQTEWidget::StartEnding() {
  if (bCancelled || bFinished) return;
  OnStartEnding();
  if (bCancelled || bFinished) return;
  isEnding = true;
  // The callback keeps its own number. If this ending takes 1 and a cancel raises the counter to
  // 2, a late callback still holding 1 does nothing.
  const uint32 Serial = ++EndingSerial;
  UWorld* W = GetWorld();
  // The timer manager never fires a timer without a positive, finite delay:
  // such an ending finishes now rather than never.
  if (!W || !(EndingTime > 0.f) || !std::isfinite(EndingTime)) {
    // Reached without a world, or with an EndingTime of 0, -1, NaN or infinity. Testing
    // !(EndingTime > 0) also catches NaN, which fails every comparison.
    EndQTE();
    return;
  }
  W->GetTimerManager().SetTimer(EndQTETimer, this, [this, Serial] {
    if (Serial == EndingSerial) EndQTE();
  }, EndingTime, false);
}

void UQTEWidget::EndQTE() {
  if (bCancelled || bFinished) return;
  OnEnd();
  // EndQTE can also be called directly, with the timer still pending; clearing it prevents a
  // second call.
  if (EndQTETimer.IsValid()) {
    if (UWorld* W = GetWorld()) W->GetTimerManager().ClearTimer(EndQTETimer);
    EndQTETimer.Invalidate();
  }
  if (bCancelled || bFinished) return;
  // Finished before the broadcast: the owner removes the widget from inside it.
  bFinished = true;
  // An owner that removes the widget here reaches CancelQTE, which returns at once because
  // bFinished is set.
  OnQTEFinish.Broadcast(QTEResult);
}

void UQTEWidget::CancelQTE() {
  if (bCancelled || bFinished) return;
  bCancelled = true;
  ++EndingSerial;
  if (UWorld* W = GetWorld()) W->GetTimerManager().ClearTimer(EndQTETimer);
  EndQTETimer.Invalidate();
}

void UQTEWidget::RemoveFromParent() {
  Super::RemoveFromParent();
  // After a finish this changes nothing; before it, leaving the screen counts as a cancel.
  CancelQTE();
}

void UQTEWidget::BroadcastStep() {
  if (!bCancelled) OnQTEStep.Broadcast();
}

void UQTEWidget::ForwardSecondaryAction1() {
  // Tested once for both calls, so the content event still follows when the native handler has
  // just begun the ending.
  if (!IsRunning()) return;
  HandleSecondaryAction1Input();
  OnSecondaryAction1Input();
}

void UQTEWidget::ForwardSecondaryAction2() {
  if (!IsRunning()) return;
  HandleSecondaryAction2Input();
  OnSecondaryAction2Input();
}

void UQTEWidget::ForwardMainAction(EInputEvent InputEvent) {
  if (!IsRunning()) return;
  HandleMainActionInput(InputEvent);
  OnMainActionInput(InputEvent);
}

void UQTEWidget::ForwardHorizontalAxis(float Value) {
  if (!IsRunning()) return;
  HandleHorizontalAxisInput(Value);
  OnHorizontalAxisInput(Value);
}

void BindQTEInput(UInputComponent& Input, const UObject* Owner, std::function<UQTEWidget*()> Current) {
  // Wraps a widget call in a handler that asks Current at each key press, not at binding time. One
  // binding therefore serves a whole series of widgets.
  auto To = [Current](void (*Fn)(UQTEWidget&)) {
    return [Current, Fn] {
      if (UQTEWidget* W = Current ? Current() : nullptr; IsValid(W)) Fn(*W);
    };
  };
  Input.BindActionLambda(QTEInputNames::Mashing1, IE_Pressed, Owner,
                         To([](UQTEWidget& W) { W.ForwardSecondaryAction1(); }));
  Input.BindActionLambda(QTEInputNames::Mashing2, IE_Pressed, Owner,
                         To([](UQTEWidget& W) { W.ForwardSecondaryAction2(); }));
  Input.BindActionLambda(QTEInputNames::Pressure, IE_Pressed, Owner,
                         To([](UQTEWidget& W) { W.ForwardMainAction(IE_Pressed); }));
  Input.BindActionLambda(QTEInputNames::Pressure, IE_Released, Owner,
                         To([](UQTEWidget& W) { W.ForwardMainAction(IE_Released); }));
  // The axis handler needs its value, which To's handlers do not take, so it repeats the same
  // lookup.
  Input.BindAxisLambda(QTEInputNames::GaugeAxis, Owner, [Current](float Value) {
    if (UQTEWidget* W = Current ? Current() : nullptr; IsValid(W)) W->ForwardHorizontalAxis(Value);
  });
}

QB_IMPLEMENT_ENUM(EQTEResult, QB_PACKAGE_GAME, qteSuccess, qteFailed)
QB_IMPLEMENT_DELEGATE(FOnQTEStep, QB_PACKAGE_GAME)
QB_IMPLEMENT_DELEGATE(FOnQTEFinish, QB_PACKAGE_GAME, "QTEResult")

QB_IMPLEMENT_CLASS(UQTEWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("IsStarted", &ThisClass::IsStarted, CPF_None);
  C.Property("isEnding", &ThisClass::isEnding, CPF_None);
  C.Property("EndingTime", &ThisClass::EndingTime);
  C.Property("SuccessEndSound", &ThisClass::SuccessEndSound);
  C.Function("StartEnding").Callable();
  C.Function("TerminateQTE").Callable();
  for (const char* Event : {"OnStart", "OnStartEnding", "OnEnd", "OnMainActionInput", "OnHorizontalAxisInput",
                            "OnVerticalAxisInput", "OnSecondaryAction1Input", "OnSecondaryAction2Input"})
    C.Function(Event, EFunctionKind::Event);
}
