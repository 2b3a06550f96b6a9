#pragma once
// The harvesting quick-time event: a user widget on the harvesting player's
// own screen, made, started and fed input by its owner (the island
// controller), reporting each unit of progress and, once, its result. It
// sends nothing over the network; the owner does.
//
// Owner's road: Create, bind OnQTEFinish and OnQTEStep, InitQTE at once;
// after the tool's start delay AddToViewport(0) and StartQTE; forward input
// through the Forward* calls (or BindQTEInput), which drop it unless the
// event is running. Taking the widget off the screen (or CancelQTE) before
// its finish cancels the event: no step and no finish is reported after that,
// so a forgotten event can never end a newer harvest.
#include <functional>

#include "engine/assets/SoundBase.h"
#include "engine/input/InputComponent.h"
#include "engine/ui/Widgets.h"
#include "engine/world/TimerManager.h"
#include "quarbelt/framework/QuarbeltModule.h"

enum class EQTEResult : uint8 { qteSuccess = 0, qteFailed = 1 };
QB_DECLARE_ENUM(EQTEResult)

QB_DYNAMIC_MULTICAST_DELEGATE(FOnQTEStep);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnQTEFinish, EQTEResult);

class UQTEWidget : public UUserWidget {
 public:
  QB_CLASS(UQTEWidget, UUserWidget)
  bool IsStarted = false;
  bool isEnding = false;
  FTimerHandle EndQTETimer;
  EQTEResult QTEResult = EQTEResult::qteFailed;
  float EndingTime = 1.f;
  TObjectPtr<USoundBase> SuccessEndSound;
  FOnQTEFinish OnQTEFinish;
  FOnQTEStep OnQTEStep;

  virtual void InitQTE() {}
  virtual void StartQTE();
  // Called by the ending timer; reports the result once.
  virtual void EndQTE();
  virtual void TickQTE(float DeltaTime) {}
  virtual void HandleMainActionInput(EInputEvent InputEvent) {}
  virtual void HandleHorizontalAxisInput(float Value) {}
  virtual void HandleSecondaryAction1Input() {}
  virtual void HandleSecondaryAction2Input() {}

  // Content events.
  virtual void OnStart() {}
  virtual void OnStartEnding() {}
  virtual void OnEnd() {}
  virtual void OnMainActionInput(EInputEvent InputEvent) {}
  virtual void OnHorizontalAxisInput(float Value) {}
  virtual void OnVerticalAxisInput(float Value) {}
  virtual void OnSecondaryAction1Input() {}
  virtual void OnSecondaryAction2Input() {}

  // Ends the event without a result: the ending timer goes, nothing ticks,
  // no input is taken and no step or finish is reported from now on.
  void CancelQTE();
  bool IsCancelled() const { return bCancelled; }
  bool IsFinished() const { return bFinished; }
  // Started, not ending, not cancelled: the owner's input reaches it only then.
  bool IsRunning() const { return IsValid(this) && IsStarted && !isEnding && !bCancelled; }

  // The owner's input forwarding: while running, the native operation, then
  // the content event.
  void ForwardSecondaryAction1();
  void ForwardSecondaryAction2();
  void ForwardMainAction(EInputEvent InputEvent);
  void ForwardHorizontalAxis(float Value);

  void RemoveFromParent() override;

 protected:
  void NativeTick(float DeltaTime) override;
  void StartEnding();
  void TerminateQTE(EQTEResult Result);
  // A step, unless the event was cancelled meanwhile.
  void BroadcastStep();

 private:
  bool bCancelled = false;
  bool bFinished = false;
  // Counts endings and cancels: a timer armed for an earlier one finishes nothing.
  uint32 EndingSerial = 0;
};

// The input names the owner forwards.
namespace QTEInputNames {
inline const FName Mashing1{"QTEMashing1"};
inline const FName Mashing2{"QTEMashing2"};
inline const FName Pressure{"QTEPressure"};
inline const FName GaugeAxis{"QTEGaugeAxis"};
}  // namespace QTEInputNames

// Binds the five QTE inputs on Input for Owner, forwarding each to whatever
// widget Current answers at that moment (null or not running: dropped).
void BindQTEInput(UInputComponent& Input, const UObject* Owner, std::function<UQTEWidget*()> Current);
