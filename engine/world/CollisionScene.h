#pragma once
// The world's collision scene: every registered primitive in a uniform grid,
// so a query or a moving component only looks at what is near it. Things too
// big for the grid (a whole floor) sit in a short list every query checks.
#include <unordered_map>

#include "engine/world/PrimitiveComponent.h"

struct FCollisionBounds {
  FVector Min, Max;
  bool Intersects(const FCollisionBounds& o) const {
    return Min.X <= o.Max.X && Max.X >= o.Min.X && Min.Y <= o.Max.Y && Max.Y >= o.Min.Y && Min.Z <= o.Max.Z &&
           Max.Z >= o.Min.Z;
  }
};

namespace CollisionGeometry {
// A box core (half extent Core, centred at Center) grown by Radius.
struct FRounded {
  FVector Center;
  FVector Core;
  float Radius = 0.f;
};
FRounded MakeRounded(const FCollisionShape& S, const FVector& Center);
bool Overlaps(const FRounded& A, const FRounded& B);
// Sweeps A by Delta against B. Start-penetrating hits are reported with the
// direction and depth that push A out; a contact moving apart is no hit.
bool Sweep(const FRounded& A, const FVector& Delta, const FRounded& B, FHitResult& Out);
}  // namespace CollisionGeometry

class FCollisionScene {
 public:
  static constexpr float CellSize = 256.f;

  void Add(UPrimitiveComponent* C);
  void Remove(UPrimitiveComponent* C);
  // Re-reads bounds after a move or a shape change.
  void Update(UPrimitiveComponent* C);
  int32 Num() const { return NumLive; }

  // Raised after a component entered the scene or moved or changed its shape
  // or collision, and just before it leaves (true): navigation rebuilds from it.
  TMulticastDelegate<UPrimitiveComponent*, bool> OnChanged;

  // Recomputes C's overlaps and raises begin / end events on both sides.
  void UpdateOverlaps(UPrimitiveComponent* C);
  // Ends all of C's overlaps (it is leaving).
  void ClearOverlaps(UPrimitiveComponent* C);

  bool LineTraceSingleByChannel(FHitResult& Out, const FVector& Start, const FVector& End, ECollisionChannel Channel,
                                const FCollisionQueryParams& Params = {}) const;
  // Every overlap along the way up to and including the first block, nearest first.
  bool LineTraceMultiByChannel(std::vector<FHitResult>& Out, const FVector& Start, const FVector& End,
                               ECollisionChannel Channel, const FCollisionQueryParams& Params = {}) const;
  bool LineTraceSingleByProfile(FHitResult& Out, const FVector& Start, const FVector& End, FName Profile,
                                const FCollisionQueryParams& Params = {}) const;
  bool SweepSingleByChannel(FHitResult& Out, const FVector& Start, const FVector& End, ECollisionChannel Channel,
                            const FCollisionShape& Shape, const FCollisionQueryParams& Params = {}) const;
  bool OverlapAnyByChannel(const FVector& Pos, ECollisionChannel Channel, const FCollisionShape& Shape,
                           const FCollisionQueryParams& Params = {}) const;
  // The first thing that blocks C moving by Delta (both sides must block).
  bool SweepComponent(const UPrimitiveComponent* C, const FVector& Start, const FVector& Delta, FHitResult& Out,
                      const FCollisionQueryParams& Params) const;

  // Candidates whose bounds touch B; each at most once.
  void Gather(const FCollisionBounds& B, std::vector<UPrimitiveComponent*>& Out) const;

 private:
  struct FEntry {
    UPrimitiveComponent* Comp = nullptr;
    FWeakObjectPtr Weak;
    FCollisionBounds Bounds;
    std::vector<int64> Cells;
    bool bLarge = false;
    mutable uint32 Stamp = 0;
  };
  using FResponseTest = std::function<ECollisionResponse(const UPrimitiveComponent*)>;
  bool Trace(std::vector<FHitResult>* Multi, FHitResult* Single, const FVector& Start, const FVector& End,
             const FCollisionShape& Shape, const FResponseTest& Response, const FCollisionQueryParams& Params) const;
  void Link(int32 Slot);
  void Unlink(int32 Slot);
  static FCollisionBounds BoundsOf(const UPrimitiveComponent* C);
  std::vector<FEntry> Entries;
  std::vector<int32> FreeSlots;
  std::vector<int32> Large;
  std::unordered_map<int64, std::vector<int32>> Grid;
  mutable uint32 QueryStamp = 0;
  int32 NumLive = 0;
};
