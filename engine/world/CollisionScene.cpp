/*
 * Keeps primitives in a hash grid of cubic cells and answers line, sweep and overlap queries
 * against them. Link files a component's slot under each cell its bounds touch, or in the Large
 * list, and Unlink undoes this. Queries run in two steps: Gather picks candidates by bounds, then
 * CollisionGeometry tests the exact shapes. The traces share Trace and differ in the response test
 * they pass. UpdateOverlaps gathers with the stored bounds, so Update must run first after a move.
 */
#include "engine/world/CollisionScene.h"

#include <algorithm>
#include <cmath>

#include "engine/world/Actor.h"

namespace {
constexpr int32 MaxCellsPerEntry = 64;
constexpr int64 MaxCellsPerQuery = 1024;
// Shifts a clamped cell index into 1..2^21-1, so each axis fits 21 bits of the key without a sign.
constexpr int32 CellBias = 1 << 20;

// Rounds down rather than toward zero, so -1 falls in cell -1 and 300 in cell 1. Positions beyond
// the clamp share the outermost cell, where the bounds test in Gather still tells them apart.
int32 CellOf(float V) {
  return FMath::Clamp(FMath::FloorToInt(V / FCollisionScene::CellSize), -CellBias + 1, CellBias - 1);
}
// Packs three 21-bit fields: Z in bits 0-20, Y in 21-41, X in 42-62. The clamp in CellOf keeps the
// fields from spilling into each other, so different cells get different keys.
int64 CellKey(int32 X, int32 Y, int32 Z) {
  return (int64(X + CellBias) << 42) | (int64(Y + CellBias) << 21) | int64(Z + CellBias);
}
struct FCellRange {
  int32 Lo[3], Hi[3];
  // Both ends are inclusive, so Lo 0 and Hi 1 on each axis give 2*2*2 = 8 cells. Widened to 64
  // bits because the product can far exceed 32.
  int64 Count() const {
    return int64(Hi[0] - Lo[0] + 1) * int64(Hi[1] - Lo[1] + 1) * int64(Hi[2] - Lo[2] + 1);
  }
};
FCellRange RangeOf(const FCollisionBounds& B) {
  FCellRange R;
  for (int i = 0; i < 3; ++i) {
    R.Lo[i] = CellOf(B.Min[i]);
    R.Hi[i] = CellOf(B.Max[i]);
  }
  return R;
}
// The extra 0.01 makes the bounds a little larger than the shape, so the coarse test leans toward
// keeping a candidate that just touches.
FCollisionBounds ShapeBounds(const FCollisionShape& S, const FVector& At) {
  FVector Ext = S.CoreExtent() + FVector(S.CoreRadius() + 0.01f);
  return {At - Ext, At + Ext};
}
// For a sweep, the union of the start and end bounds also holds everything between them. A long
// diagonal therefore gathers many candidates off the path, which the exact sweep rejects.
FCollisionBounds Union(const FCollisionBounds& a, const FCollisionBounds& b) {
  return {FVector(FMath::Min(a.Min.X, b.Min.X), FMath::Min(a.Min.Y, b.Min.Y), FMath::Min(a.Min.Z, b.Min.Z)),
          FVector(FMath::Max(a.Max.X, b.Max.X), FMath::Max(a.Max.Y, b.Max.Y), FMath::Max(a.Max.Z, b.Max.Z))};
}
// Depends on the enum order Ignore < Overlap < Block; reordering it would change every mutual
// response.
ECollisionResponse Weaker(ECollisionResponse a, ECollisionResponse b) { return a < b ? a : b; }
// Each side is asked about the other's object type. A Pawn that blocks WorldDynamic against a
// Trigger that overlaps everything solid gives Overlap.
ECollisionResponse Mutual(const UPrimitiveComponent* A, const UPrimitiveComponent* B) {
  return Weaker(A->GetCollisionResponseToChannel(B->GetCollisionObjectType()),
                B->GetCollisionResponseToChannel(A->GetCollisionObjectType()));
}
// Keeps the relation symmetric but does not look for duplicates, so the caller must check that the
// pair is new.
void AddPair(UPrimitiveComponent* A, UPrimitiveComponent* B) {
  A->Overlapping.emplace_back(B);
  B->Overlapping.emplace_back(A);
}
// Also drops links whose target has died, so calling it with a null B just purges those.
void RemoveFrom(UPrimitiveComponent* A, const UPrimitiveComponent* B) {
  std::erase_if(A->Overlapping, [B](const TWeakObjectPtr<UPrimitiveComponent>& W) {
    return !W.IsValid() || W.Get() == B;
  });
}
}  // namespace

// Either list is enough to exclude a component. A null Owner matches nothing as long as the actors
// were added through AddIgnoredActor, which drops nulls.
bool FCollisionQueryParams::Ignores(const UPrimitiveComponent* C, const AActor* Owner) const {
  return std::find(IgnoredActors.begin(), IgnoredActors.end(), Owner) != IgnoredActors.end() ||
         std::find(IgnoredComponents.begin(), IgnoredComponents.end(), C) != IgnoredComponents.end();
}

FCollisionBounds FCollisionScene::BoundsOf(const UPrimitiveComponent* C) {
  return ShapeBounds(C->GetCollisionShape(), C->GetComponentLocation());
}

// SceneSlot doubles as the registered flag, so a second Add does nothing. Freed slots are reused
// before Entries grows, which keeps the indices held by other components valid.
void FCollisionScene::Add(UPrimitiveComponent* C) {
  if (!C || C->SceneSlot >= 0) return;
  int32 Slot;
  if (!FreeSlots.empty()) {
    Slot = FreeSlots.back();
    FreeSlots.pop_back();
  } else {
    Slot = int32(Entries.size());
    Entries.emplace_back();
  }
  // Taken only after the possible emplace_back, which can move the whole vector.
  FEntry& E = Entries[Slot];
  E = FEntry();
  E.Comp = C;
  E.Weak = FWeakObjectPtr(C);
  C->SceneSlot = Slot;
  ++NumLive;
  Link(Slot);
  // Raised last, so a listener that queries the scene already finds C.
  OnChanged.Broadcast(C, false);
}

// Does not touch overlaps; LeaveScene ends those first. The check against Comp stops a stale slot
// number from removing whichever component now holds that slot.
void FCollisionScene::Remove(UPrimitiveComponent* C) {
  if (!C || C->SceneSlot < 0 || C->SceneSlot >= int32(Entries.size()) || Entries[C->SceneSlot].Comp != C) return;
  // Raised before unlinking, so listeners can still query C in place.
  OnChanged.Broadcast(C, true);
  int32 Slot = C->SceneSlot;
  Unlink(Slot);
  // Clearing Comp is what makes the full scan in Gather skip a free slot.
  Entries[Slot] = FEntry();
  FreeSlots.push_back(Slot);
  C->SceneSlot = -1;
  --NumLive;
}

void FCollisionScene::Update(UPrimitiveComponent* C) {
  if (!C || C->SceneSlot < 0 || Entries[C->SceneSlot].Comp != C) return;
  FEntry& E = Entries[C->SceneSlot];
  FCollisionBounds New = BoundsOf(C);
  FCellRange Old = RangeOf(E.Bounds), Now = RangeOf(New);
  // A small move usually stays in the same cells, and then only the bounds need replacing. An
  // equal range also means an equal cell count, so bLarge cannot change here.
  bool bSameCells = std::equal(Old.Lo, Old.Lo + 3, Now.Lo) && std::equal(Old.Hi, Old.Hi + 3, Now.Hi);
  if (bSameCells) {
    E.Bounds = New;
  } else {
    // Unlink works from the recorded cells, which Link clears and refills, so this order matters.
    Unlink(C->SceneSlot);
    Link(C->SceneSlot);
  }
  // Raised even when the bounds did not change, because a new response or object type also comes
  // through here.
  OnChanged.Broadcast(C, false);
}

// The slot must not be linked already: clearing Cells here would lose the keys Unlink needs and
// leave stale slots in the grid.
void FCollisionScene::Link(int32 Slot) {
  FEntry& E = Entries[Slot];
  E.Bounds = BoundsOf(E.Comp);
  FCellRange R = RangeOf(E.Bounds);
  E.Cells.clear();
  // A range of 4*4*4 = 64 cells still goes into the grid; 5*4*4 = 80 goes to Large.
  E.bLarge = R.Count() > MaxCellsPerEntry;
  if (E.bLarge) {
    Large.push_back(Slot);
    return;
  }
  for (int32 x = R.Lo[0]; x <= R.Hi[0]; ++x)
    for (int32 y = R.Lo[1]; y <= R.Hi[1]; ++y)
      for (int32 z = R.Lo[2]; z <= R.Hi[2]; ++z) {
        int64 K = CellKey(x, y, z);
        Grid[K].push_back(Slot);
        E.Cells.push_back(K);
      }
}

// Uses the recorded keys rather than the current bounds, so it works after the component has
// already moved.
void FCollisionScene::Unlink(int32 Slot) {
  FEntry& E = Entries[Slot];
  if (E.bLarge) std::erase(Large, Slot);
  for (int64 K : E.Cells) {
    auto It = Grid.find(K);
    if (It == Grid.end()) continue;
    auto& V = It->second;
    if (auto P = std::find(V.begin(), V.end(), Slot); P != V.end()) {
      *P = V.back();
      // The last slot has been copied over the removed one, so removal shifts nothing, but order
      // within a cell is not kept.
      V.pop_back();
    }
    // Dropping empty cells keeps Grid.size() equal to the number of occupied cells, which Gather
    // uses to choose its method.
    if (V.empty()) Grid.erase(It);
  }
  E.Cells.clear();
  E.bLarge = false;
}

// Appends to Out without clearing it. Although const, it writes QueryStamp and the entry stamps,
// so two calls must not run on one scene at the same time.
void FCollisionScene::Gather(const FCollisionBounds& B, std::vector<UPrimitiveComponent*>& Out) const {
  ++QueryStamp;
  auto Visit = [&](int32 Slot) {
    const FEntry& E = Entries[Slot];
    // An entry spanning 8 cells can be met 8 times; the stamp lets just the first visit through.
    if (E.Stamp == QueryStamp || !E.Comp) return;
    E.Stamp = QueryStamp;
    // Comp is a raw pointer, so the weak pointer must confirm the object is alive before it is
    // handed out.
    if (!E.Weak.IsValid() || !E.Bounds.Intersects(B)) return;
    Out.push_back(E.Comp);
  };
  FCellRange R = RangeOf(B);
  // Scans all entries when probing cells would cost more. With 10 occupied cells, a query over 41
  // cells already takes this path. The scan includes large entries, so the Large list is not
  // needed here.
  if (R.Count() > MaxCellsPerQuery || R.Count() > int64(Grid.size()) * 4) {
    for (int32 i = 0; i < int32(Entries.size()); ++i) Visit(i);
    return;
  }
  // Large entries are in no cell, so the grid walk below would miss them.
  for (int32 Slot : Large) Visit(Slot);
  for (int32 x = R.Lo[0]; x <= R.Hi[0]; ++x)
    for (int32 y = R.Lo[1]; y <= R.Hi[1]; ++y)
      for (int32 z = R.Lo[2]; z <= R.Hi[2]; ++z) {
        auto It = Grid.find(CellKey(x, y, z));
        if (It == Grid.end()) continue;
        for (int32 Slot : It->second) Visit(Slot);
      }
}

// Compares the pairs touching now with those recorded in Overlapping and raises events for the
// difference. Handlers may move or destroy either side, so the lists are copied and the state is
// checked again between events.
void FCollisionScene::UpdateOverlaps(UPrimitiveComponent* C) {
  if (!IsValid(C) || C->SceneSlot < 0) return;
  // Switching off events or collision ends the existing overlaps instead of leaving them recorded.
  if (!C->GetGenerateOverlapEvents() || !C->IsCollisionEnabled()) {
    ClearOverlaps(C);
    return;
  }
  std::vector<UPrimitiveComponent*> Near;
  Gather(Entries[C->SceneSlot].Bounds, Near);
  const AActor* Owner = C->GetOwner();
  const auto Self = CollisionGeometry::MakeRounded(C->GetCollisionShape(), C->GetComponentLocation());
  std::vector<TWeakObjectPtr<UPrimitiveComponent>> Now;
  for (UPrimitiveComponent* O : Near) {
    // Components of the same actor never overlap each other; two components without an owner also
    // count as the same.
    if (O == C || !O->GetGenerateOverlapEvents() || !O->IsCollisionEnabled() || O->GetOwner() == Owner) continue;
    // Must be exactly Overlap: a pair that blocks both ways raises no overlap events even while
    // touching.
    if (Mutual(C, O) != ECollisionResponse::Overlap) continue;
    if (CollisionGeometry::Overlaps(Self, CollisionGeometry::MakeRounded(O->GetCollisionShape(), O->GetComponentLocation())))
      Now.emplace_back(O);
  }
  // With A and B recorded and B and D touching now, Ended becomes {A} and Now becomes {D}; B stays
  // without an event.
  auto Ended = C->Overlapping;
  std::erase_if(Ended, [&](const auto& W) { return std::find(Now.begin(), Now.end(), W) != Now.end(); });
  std::erase_if(Now, [&](const auto& W) {
    return std::find(C->Overlapping.begin(), C->Overlapping.end(), W) != C->Overlapping.end();
  });
  // Membership changes before each event, so a handler that moves things sees the current state.
  for (auto& W : Ended) {
    UPrimitiveComponent* O = W.Get();
    // Runs before the null check so that a link to a dead component is purged too, without an
    // event.
    RemoveFrom(C, O);
    if (!O) continue;
    RemoveFrom(O, C);
    C->OnComponentEndOverlap.Broadcast(C, O->GetOwner(), O);
    // The first broadcast may have destroyed either side.
    if (IsValid(O) && IsValid(C)) O->OnComponentEndOverlap.Broadcast(O, C->GetOwner(), C);
  }
  for (auto& W : Now) {
    UPrimitiveComponent* O = W.Get();
    // A handler that moved something may already have recorded this pair through a nested call;
    // adding it again would double the link and the event.
    if (!O || !IsValid(C) || C->IsOverlappingComponent(O)) continue;
    // A handler of an earlier event may have moved one of the two apart.
    if (C->SceneSlot < 0 || O->SceneSlot < 0 ||
        !CollisionGeometry::Overlaps(CollisionGeometry::MakeRounded(C->GetCollisionShape(), C->GetComponentLocation()),
                                     CollisionGeometry::MakeRounded(O->GetCollisionShape(), O->GetComponentLocation())))
      continue;
    AddPair(C, O);
    C->OnComponentBeginOverlap.Broadcast(C, O->GetOwner(), O);
    if (IsValid(O) && IsValid(C)) O->OnComponentBeginOverlap.Broadcast(O, C->GetOwner(), C);
  }
}

// Clears C's list before the first event, so handlers see C overlapping nothing. Dead partners are
// skipped without an event.
void FCollisionScene::ClearOverlaps(UPrimitiveComponent* C) {
  if (!C) return;
  auto Old = C->Overlapping;
  C->Overlapping.clear();
  for (auto& W : Old) {
    UPrimitiveComponent* O = W.Get();
    if (!O) continue;
    RemoveFrom(O, C);
    C->OnComponentEndOverlap.Broadcast(C, O->GetOwner(), O);
    if (IsValid(O)) O->OnComponentEndOverlap.Broadcast(O, C->GetOwner(), C);
  }
}

// Multi and Single are alternatives: the callers here pass one and leave the other null. Returns
// whether something blocked, so a multi trace can return false and still deliver touches.
bool FCollisionScene::Trace(std::vector<FHitResult>* Multi, FHitResult* Single, const FVector& Start,
                            const FVector& End, const FCollisionShape& Shape, const FResponseTest& Response,
                            const FCollisionQueryParams& Params) const {
  if (Start.ContainsNaN() || End.ContainsNaN()) return false;
  const FVector Delta = End - Start;
  std::vector<UPrimitiveComponent*> Near;
  Gather(Union(ShapeBounds(Shape, Start), ShapeBounds(Shape, End)), Near);
  const auto Moving = CollisionGeometry::MakeRounded(Shape, Start);
  const bool bLine = Shape.Kind == FCollisionShape::EKind::Line;
  FHitResult Best;
  bool bBlocked = false;
  std::vector<FHitResult> Touches;
  for (UPrimitiveComponent* O : Near) {
    if (!O->IsCollisionEnabled() || Params.Ignores(O, O->GetOwner())) continue;
    ECollisionResponse R = Response(O);
    if (R == ECollisionResponse::Ignore) continue;
    FHitResult H;
    if (!CollisionGeometry::Sweep(Moving, Delta, CollisionGeometry::MakeRounded(O->GetCollisionShape(), O->GetComponentLocation()), H))
      continue;
    // A line starting inside something does not hit it (a camera inside a trigger).
    if (bLine && H.bStartPenetrating) continue;
    H.HitActor = O->GetOwner();
    H.Component = O;
    if (R == ECollisionResponse::Block) {
      // The strict comparison keeps the first gathered hit when two block at the same Time.
      if (!bBlocked || H.Time < Best.Time) Best = H;
      bBlocked = true;
    } else if (Multi) {
      H.bBlockingHit = false;
      Touches.push_back(H);
    }
  }
  // Written only on a block, so callers reset their result first.
  if (Single && bBlocked) *Single = Best;
  if (Multi) {
    // With touches at 0.2, 0.5 and 0.8 and a block at 0.5, the touch at 0.8 goes. The block is
    // appended last and the sort is stable, so it follows the touch at 0.5.
    std::erase_if(Touches, [&](const FHitResult& H) { return bBlocked && H.Time > Best.Time; });
    if (bBlocked) Touches.push_back(Best);
    std::stable_sort(Touches.begin(), Touches.end(), [](const FHitResult& a, const FHitResult& b) { return a.Time < b.Time; });
    *Multi = std::move(Touches);
  }
  return bBlocked;
}

bool FCollisionScene::LineTraceSingleByChannel(FHitResult& Out, const FVector& Start, const FVector& End,
                                               ECollisionChannel Channel, const FCollisionQueryParams& Params) const {
  Out = FHitResult();
  return Trace(nullptr, &Out, Start, End, FCollisionShape::MakeLine(),
               [Channel](const UPrimitiveComponent* O) { return O->GetCollisionResponseToChannel(Channel); }, Params);
}

bool FCollisionScene::LineTraceMultiByChannel(std::vector<FHitResult>& Out, const FVector& Start, const FVector& End,
                                              ECollisionChannel Channel, const FCollisionQueryParams& Params) const {
  // Trace returns early on NaN input without writing Multi, so old hits must be cleared here.
  Out.clear();
  return Trace(&Out, nullptr, Start, End, FCollisionShape::MakeLine(),
               [Channel](const UPrimitiveComponent* O) { return O->GetCollisionResponseToChannel(Channel); }, Params);
}

// Traces as if an object with this profile were moving. An unknown or NoCollision profile hits
// nothing.
bool FCollisionScene::LineTraceSingleByProfile(FHitResult& Out, const FVector& Start, const FVector& End, FName Profile,
                                               const FCollisionQueryParams& Params) const {
  Out = FHitResult();
  const FCollisionProfile* P = FCollisionProfile::Find(Profile);
  if (!P || P->Enabled == ECollisionEnabled::NoCollision) return false;
  return Trace(nullptr, &Out, Start, End, FCollisionShape::MakeLine(),
               [P](const UPrimitiveComponent* O) {
                 // Capturing P is fine because it points into the static profile table. A Pawn
                 // profile against a Trigger component gives Overlap, which a single trace passes
                 // over.
                 return Weaker(P->Responses.Get(O->GetCollisionObjectType()),
                               O->GetCollisionResponseToChannel(P->ObjectType));
               },
               Params);
}

bool FCollisionScene::SweepSingleByChannel(FHitResult& Out, const FVector& Start, const FVector& End,
                                           ECollisionChannel Channel, const FCollisionShape& Shape,
                                           const FCollisionQueryParams& Params) const {
  Out = FHitResult();
  return Trace(nullptr, &Out, Start, End, Shape,
               [Channel](const UPrimitiveComponent* O) { return O->GetCollisionResponseToChannel(Channel); }, Params);
}

bool FCollisionScene::OverlapAnyByChannel(const FVector& Pos, ECollisionChannel Channel, const FCollisionShape& Shape,
                                          const FCollisionQueryParams& Params) const {
  std::vector<UPrimitiveComponent*> Near;
  Gather(ShapeBounds(Shape, Pos), Near);
  const auto Self = CollisionGeometry::MakeRounded(Shape, Pos);
  for (UPrimitiveComponent* O : Near) {
    if (!O->IsCollisionEnabled() || Params.Ignores(O, O->GetOwner())) continue;
    // Overlap counts as well as Block here, unlike in the single traces.
    if (O->GetCollisionResponseToChannel(Channel) == ECollisionResponse::Ignore) continue;
    if (CollisionGeometry::Overlaps(Self, CollisionGeometry::MakeRounded(O->GetCollisionShape(), O->GetComponentLocation())))
      return true;
  }
  return false;
}

bool FCollisionScene::SweepComponent(const UPrimitiveComponent* C, const FVector& Start, const FVector& Delta,
                                     FHitResult& Out, const FCollisionQueryParams& Params) const {
  Out = FHitResult();
  const AActor* Owner = C->GetOwner();
  return Trace(nullptr, &Out, Start, Start + Delta, C->GetCollisionShape(),
               [C, Owner](const UPrimitiveComponent* O) {
                 // C is normally in the scene itself and would otherwise be found at its own
                 // position.
                 if (O == C || O->GetOwner() == Owner) return ECollisionResponse::Ignore;
                 return Mutual(C, O);
               },
               Params);
}
