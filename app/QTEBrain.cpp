#include "app/QTEBrain.h"

#include <algorithm>

#include "engine/input/InputComponent.h"
#include "quarbelt/island/QTEWidgets.h"

namespace {
// The default input mappings of the event's actions.
const FName MashKeys[2] = {FName("J"), FName("K")}, PressureKey("SpaceBar"), GaugeStick("Gamepad_LeftX");
// A press every few frames: quick, and every one an edge of its own.
constexpr int64_t MashEveryFrames = 3;
// Let go this far into the target, so the frame the release is read still lands inside.
constexpr float ReleaseInto = 0.35f;
// Stick deflection per unit the cursor's goal is off the target's middle.
constexpr float GaugeStickGain = 0.05f;
}  // namespace

void FQTEBrain::Play(UQTEWidget& W, FScriptedInputSource& Input) {
  ++Frame;
  if (auto* Mash = Cast<UButtonMashingQTEWidget>(&W)) {
    // The next button the event wants, pressed on its own frame and let go after.
    if (Frame % MashEveryFrames == 0) Input.Press(MashKeys[Mash->firstAction ? 0 : 1]);
    return;
  }
  if (auto* Pressure = Cast<UPressureGaugeQTEWidget>(&W)) {
    UCanvasPanelSlot* Gauge = Pressure->PressureGaugeImageSlot.Get();
    UCanvasPanelSlot* Target = Pressure->TargetImageSlot.Get();
    if (!Gauge || !Target) return;
    const float Width = Gauge->GetSize().X, From = Target->GetPosition().X, Size = Target->GetSize().X;
    if (bHolding && Width >= From + Size * ReleaseInto && Width < From + Size) {
      bHolding = false;  // released this frame
      return;
    }
    bHolding = true;
    Input.Press(PressureKey);
    return;
  }
  if (auto* Gauge = Cast<UMovingGaugeQTEWidget>(&W)) {
    UCanvasPanelSlot* Target = Gauge->TargetImage ? Cast<UCanvasPanelSlot>(Gauge->TargetImage->GetSlot()) : nullptr;
    if (!Target) return;
    const float Middle = Target->GetPosition().X + Target->GetSize().X * 0.5f;
    Input.SetKey(GaugeStick, std::clamp((Middle - Gauge->CursorGoalX) * GaugeStickGain, -1.f, 1.f));
  }
}
