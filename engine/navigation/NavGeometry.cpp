/*
 * Keeps the static shapes and modifier volumes that a navigation mesh is built from, and reports
 * which bounds each change touched. Gather fills the two maps from a world; after that UpdateShape
 * and UpdateModifier turn one component into a value, or none, and Record compares it with the
 * stored entry. ShapesIn and ModifiersIn then pick what lies over an area, and Triangulate turns a
 * shape into triangles. The pointers these queries hand out lead into the maps, so they last only
 * until the entry is changed or removed.
 */
#include "engine/navigation/NavGeometry.h"

#include <cmath>

#include "engine/navigation/NavModifierComponent.h"
#include "engine/world/World.h"

namespace {
// Height is left out because a tile covers its whole column; bounds that just meet count as
// touching.
bool Touch2D(const FCollisionBounds& A, const FCollisionBounds& B) {
  return A.Min.X <= B.Max.X && A.Max.X >= B.Min.X && A.Min.Y <= B.Max.Y && A.Max.Y >= B.Min.Y;
}
bool Finite(const FVector& V) { return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z); }

std::optional<FNavShape> ShapeOf(const UPrimitiveComponent* C) {
  const FCollisionShape Shape = C->GetCollisionShape();
  if (Shape.Kind == FCollisionShape::EKind::Line) return std::nullopt;
  FNavShape S;
  S.Center = C->GetComponentLocation();
  S.Core = Shape.CoreExtent();
  S.Radius = Shape.CoreRadius();
  const FVector Reach = S.Core + FVector(S.Radius);
  // Reach is half the bounding box: a core of (0, 0, 50) with radius 30 reaches (30, 30, 80). No
  // width on X or Y is refused, but Z may be zero, so a flat floor still counts.
  if (!Finite(S.Center) || !Finite(Reach) || Reach.X <= 0.f || Reach.Y <= 0.f) return std::nullopt;
  S.Bounds = {S.Center - Reach, S.Center + Reach};
  return S;
}

std::optional<FNavModifierVolume> VolumeOf(const UNavModifierComponent* M) {
  if (!M->IsNavigationRelevant()) return std::nullopt;
  const FVector C = M->GetComponentLocation(), E = M->GetScaledBoxExtent();
  return FNavModifierVolume{{C - E, C + E}, M->GetAreaClass().Get()};
}

// Adds the triangle (a, b, c) so that it faces away from Inside.
void AddFace(std::vector<int>& Tris, const std::vector<float>& V, int a, int b, int c, const float* Inside) {
  auto P = [&](int i, int k) { return V[size_t(i) * 3 + k]; };
  float e0[3], e1[3], n[3];
  for (int k = 0; k < 3; ++k) {
    e0[k] = P(b, k) - P(a, k);
    e1[k] = P(c, k) - P(a, k);
  }
  // The cross product of two edges is the face's normal. Its dot product with the line from Inside
  // to a corner is negative when the face looks inwards, and swapping two corners turns it round.
  // This works because the shapes are convex and Inside is their centre.
  n[0] = e0[1] * e1[2] - e0[2] * e1[1];
  n[1] = e0[2] * e1[0] - e0[0] * e1[2];
  n[2] = e0[0] * e1[1] - e0[1] * e1[0];
  float Out = 0.f;
  for (int k = 0; k < 3; ++k) Out += n[k] * (P(a, k) - Inside[k]);
  if (Out < 0.f) std::swap(b, c);
  Tris.insert(Tris.end(), {a, b, c});
}
}  // namespace

bool FNavGeometry::IsNavGeometry(const UPrimitiveComponent* C) {
  if (!IsValid(C) || C->SceneSlot < 0 || !C->IsCollisionEnabled()) return false;
  if (C->GetCollisionObjectType() != ECollisionChannel::WorldStatic) return false;
  if (C->GetCollisionResponseToChannel(ECollisionChannel::Pawn) != ECollisionResponse::Block) return false;
  const AActor* Owner = C->GetOwner();
  return !Owner || !Owner->IsActorBeingDestroyed();
}

// Now is the object's present value, or null when it no longer counts. A new entry reports its
// bounds, a removed one its old bounds, and a changed one both. A wall moved from X 0 to X 500
// thus marks both places, so the ground it left is rebuilt as well.
template <class T>
void FNavGeometry::Record(std::unordered_map<const UObject*, FEntry<T>>& Map, const UObject* Key, const T* Now,
                          std::vector<FCollisionBounds>& Dirty) {
  // The key is an address, which a new object may reuse once the old one is gone, so the entry's
  // weak pointer is compared too.
  auto It = Map.find(Key);
  if (It != Map.end()) {
    // Same object and nothing changed: the mesh stays as it is.
    if (Now && It->second.Who.GetEvenIfGarbage() == Key && It->second.Value == *Now) return;
    Dirty.push_back(It->second.Value.Bounds);
    if (!Now) {
      Map.erase(It);
      return;
    }
  }
  if (!Now) return;
  Dirty.push_back(Now->Bounds);
  Map[Key] = FEntry<T>{FWeakObjectPtr(Key), *Now};
}

void FNavGeometry::UpdateShape(const UPrimitiveComponent* C, bool bLeaving, std::vector<FCollisionBounds>& Dirty) {
  std::optional<FNavShape> Now;
  // A component that is leaving or no longer qualifies leaves Now empty, which Record takes as
  // removal.
  if (!bLeaving && IsNavGeometry(C)) Now = ShapeOf(C);
  Record(Shapes, C, Now ? &*Now : nullptr, Dirty);
}

void FNavGeometry::UpdateModifier(const UNavModifierComponent* M, std::vector<FCollisionBounds>& Dirty) {
  std::optional<FNavModifierVolume> Now;
  if (M) Now = VolumeOf(M);
  Record(Modifiers, M, Now ? &*Now : nullptr, Dirty);
}

void FNavGeometry::Gather(const UWorld* World) {
  Shapes.clear();
  Modifiers.clear();
  if (!World) return;
  // A fresh read has no earlier state to compare with, so the bounds Record reports are dropped.
  std::vector<FCollisionBounds> Ignored;
  for (const auto& A : World->GetActors()) {
    if (!IsValid(A.Get()) || A->IsActorBeingDestroyed()) continue;
    for (const auto& Comp : A->GetComponents()) {
      if (const auto* P = Cast<UPrimitiveComponent>(Comp.Get()))
        UpdateShape(P, false, Ignored);
      else if (const auto* M = Cast<UNavModifierComponent>(Comp.Get()))
        UpdateModifier(M, Ignored);
    }
  }
}

void FNavGeometry::ShapesIn(const FCollisionBounds& Area, std::vector<const FNavShape*>& Out) const {
  for (const auto& [Key, E] : Shapes)
    if (Touch2D(E.Value.Bounds, Area)) Out.push_back(&E.Value);
}

void FNavGeometry::ModifiersIn(const FCollisionBounds& Area, std::vector<const FNavModifierVolume*>& Out) const {
  for (const auto& [Key, E] : Modifiers)
    if (Touch2D(E.Value.Bounds, Area)) Out.push_back(&E.Value);
}

bool FNavGeometry::GetShapeBounds(FCollisionBounds& Out) const {
  bool bAny = false;
  for (const auto& [Key, E] : Shapes) {
    const FCollisionBounds& B = E.Value.Bounds;
    // The first shape seeds Out, whose earlier contents are ignored; with no shapes Out is left
    // untouched.
    if (!bAny) {
      Out = B;
      bAny = true;
      continue;
    }
    Out.Min = FVector(FMath::Min(Out.Min.X, B.Min.X), FMath::Min(Out.Min.Y, B.Min.Y), FMath::Min(Out.Min.Z, B.Min.Z));
    Out.Max = FVector(FMath::Max(Out.Max.X, B.Max.X), FMath::Max(Out.Max.Y, B.Max.Y), FMath::Max(Out.Max.Z, B.Max.Z));
  }
  return bAny;
}

void FNavGeometry::Triangulate(const FNavShape& S, std::vector<float>& Verts, std::vector<int>& Tris) {
  // Verts may already hold other shapes, so indices start after them: 24 floats give a Base of 8.
  const int Base = int(Verts.size() / 3);
  auto Vert = [&](float X, float Y, float Z) {
    Verts.insert(Verts.end(), {X, Z, Y});
    return int(Verts.size() / 3) - 1;
  };
  const float Inside[3] = {S.Center.X, S.Center.Z, S.Center.Y};
  if (S.Radius <= 0.f) {
    // A box: eight corners, two triangles a side.
    for (int i = 0; i < 8; ++i)
      Vert(S.Center.X + ((i & 1) ? S.Core.X : -S.Core.X), S.Center.Y + ((i & 2) ? S.Core.Y : -S.Core.Y),
           S.Center.Z + ((i & 4) ? S.Core.Z : -S.Core.Z));
    // Bit 0 of a corner's index picks the X side, bit 1 Y and bit 2 Z, so corner 5 is +X, -Y, +Z.
    // Each row goes round one side; its direction does not matter, as AddFace sets the winding.
    static const int Quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& Q : Quads) {
      AddFace(Tris, Verts, Base + Q[0], Base + Q[1], Base + Q[2], Inside);
      AddFace(Tris, Verts, Base + Q[0], Base + Q[2], Base + Q[3], Inside);
    }
    return;
  }
  // A sphere or an upright capsule: rings of latitude, the upper half raised
  // by the core's half height and the lower half lowered by it.
  constexpr int Slices = 12, HalfRings = 3;
  const int Top = Vert(S.Center.X, S.Center.Y, S.Center.Z + S.Core.Z + S.Radius);
  const int Bottom = Vert(S.Center.X, S.Center.Y, S.Center.Z - S.Core.Z - S.Radius);
  std::vector<int> Rings;  // first vertex of each ring, top to bottom
  // r runs 2, 1, 0, 0, -1, -2, giving six rings of twelve vertices between the two poles.
  for (int r = HalfRings - 1; r >= -(HalfRings - 1); --r) {
    const bool bUpper = r >= 0;
    // Two rings at the equator, one per half, so the core's height is walled.
    for (int Copy = 0; Copy < (r == 0 ? 2 : 1); ++Copy) {
      const float Lat = FMath::Pi * 0.5f * float(r) / float(HalfRings);
      // With radius 30 and a core half height of 50, r = 1 is a latitude of 30 degrees: the ring
      // lies 65 above the centre and has a radius of about 26.
      const float Z = S.Center.Z + ((bUpper && Copy == 0) ? S.Core.Z : -S.Core.Z) + S.Radius * std::sin(Lat);
      const float Ring = S.Radius * std::cos(Lat);
      Rings.push_back(int(Verts.size() / 3));
      for (int s = 0; s < Slices; ++s) {
        const float Lon = 2.f * FMath::Pi * float(s) / float(Slices);
        Vert(S.Center.X + Ring * std::cos(Lon), S.Center.Y + Ring * std::sin(Lon), Z);
      }
    }
  }
  for (int s = 0; s < Slices; ++s) {
    const int n = (s + 1) % Slices;
    AddFace(Tris, Verts, Top, Rings.front() + s, Rings.front() + n, Inside);
    AddFace(Tris, Verts, Bottom, Rings.back() + s, Rings.back() + n, Inside);
    // When Core.Z is 0 the two equator rings coincide, and the band between them has no area.
    for (size_t r = 0; r + 1 < Rings.size(); ++r) {
      AddFace(Tris, Verts, Rings[r] + s, Rings[r] + n, Rings[r + 1] + n, Inside);
      AddFace(Tris, Verts, Rings[r] + s, Rings[r + 1] + n, Rings[r + 1] + s, Inside);
    }
  }
}
