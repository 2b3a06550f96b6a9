#pragma once
// A player at the keys of a harvesting quick-time event: each frame it looks
// at the event on its screen and presses what a player would (the two mashing
// keys in turn, the pressure key held until the gauge's end is inside the
// target, the gauge keys towards the target), only through the input source.
#include "content/Blueprints/QTEContentClasses.h"
#include "engine/input/InputComponent.h"

namespace qbtest {
class FHarvestPlayer {
 public:
  explicit FHarvestPlayer(FScriptedInputSource& Keys) : Keys(Keys) {}

  // One frame's keys for the event Widget shows (none when it is not running).
  void Play(UQTEWidget* Widget) {
    if (!IsValid(Widget) || !Widget->IsRunning()) {
      Keys.ReleaseAll();
      return;
    }
    if (Cast<UButtonMashingQTEWidget>(Widget)) {
      // One press a frame: the key down now is the other one.
      Keys.SetKey("J", bFirst ? 1.f : 0.f);
      Keys.SetKey("K", bFirst ? 0.f : 1.f);
      bFirst = !bFirst;
    } else if (auto* P = Cast<UPressureGaugeQTEWidget>(Widget)) {
      const float W = SlotOf(P->PressureGaugeImage.Get()).Size.X;
      const FSlotBox T = SlotOf(P->TargetImage.Get());
      // Hold, and let go once the gauge's end is well inside the target.
      Keys.SetKey("SpaceBar", P->IsPressing && W >= T.Pos.X + T.Size.X * 0.4f && W < T.Pos.X + T.Size.X ? 0.f : 1.f);
    } else if (auto* G = Cast<UMovingGaugeQTEWidget>(Widget)) {
      const FSlotBox T = SlotOf(G->TargetImage.Get());
      const float Aim = T.Pos.X + T.Size.X * 0.5f - G->CursorGoalX;
      Keys.SetKey("Right", Aim > 10.f ? 1.f : 0.f);
      Keys.SetKey("Left", Aim < -10.f ? 1.f : 0.f);
    }
  }

 private:
  struct FSlotBox {
    FVector2D Pos{0.f, 0.f}, Size{0.f, 0.f};
  };
  static FSlotBox SlotOf(const UWidget* W) {
    auto* S = IsValid(W) ? Cast<UCanvasPanelSlot>(W->GetSlot()) : nullptr;
    return S ? FSlotBox{S->GetPosition(), S->GetSize()} : FSlotBox{};
  }
  FScriptedInputSource& Keys;
  bool bFirst = true;
};
}  // namespace qbtest
