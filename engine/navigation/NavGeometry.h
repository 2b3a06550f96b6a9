#pragma once
// What the navigation mesh is built from: the world's static blocking shapes
// (floors, walls, rocks: components of object type WorldStatic that block
// pawns) and the modifier volumes. Each is kept with what it was when last
// seen, so that a change names the part of the mesh it touched, before and
// after. Mobile things (characters, anything WorldDynamic) are not geometry.
#include <optional>
#include <unordered_map>

#include "engine/world/CollisionScene.h"

class UNavModifierComponent;
class UWorld;

struct FNavShape {
  FVector Center;
  FVector Core;        // half extent of the box core
  float Radius = 0.f;  // spheres and capsules: the core grown by this
  FCollisionBounds Bounds;
  bool operator==(const FNavShape& o) const {
    return Center == o.Center && Core == o.Core && Radius == o.Radius;
  }
};

struct FNavModifierVolume {
  FCollisionBounds Bounds;
  const UClass* AreaClass = nullptr;
  bool operator==(const FNavModifierVolume& o) const {
    return Bounds.Min == o.Bounds.Min && Bounds.Max == o.Bounds.Max && AreaClass == o.AreaClass;
  }
};

class FNavGeometry {
 public:
  static bool IsNavGeometry(const UPrimitiveComponent* C);

  // Forgets everything and reads the world afresh.
  void Gather(const UWorld* World);
  // Records C as it is now (gone when bLeaving); the bounds this changed,
  // before and after, are appended to Dirty.
  void UpdateShape(const UPrimitiveComponent* C, bool bLeaving, std::vector<FCollisionBounds>& Dirty);
  void UpdateModifier(const UNavModifierComponent* M, std::vector<FCollisionBounds>& Dirty);

  // Shapes and modifiers whose bounds touch Area on X and Y.
  void ShapesIn(const FCollisionBounds& Area, std::vector<const FNavShape*>& Out) const;
  void ModifiersIn(const FCollisionBounds& Area, std::vector<const FNavModifierVolume*>& Out) const;
  // Bounds of every shape; false when there is none.
  bool GetShapeBounds(FCollisionBounds& Out) const;
  int32 NumShapes() const { return int32(Shapes.size()); }
  int32 NumModifiers() const { return int32(Modifiers.size()); }

  // A closed triangle mesh of the shape, in the builder's Y-up frame
  // (x, y, z) = (X, Z, Y), every face wound outwards.
  static void Triangulate(const FNavShape& S, std::vector<float>& Verts, std::vector<int>& Tris);

 private:
  template <class T>
  struct FEntry {
    FWeakObjectPtr Who;
    T Value;
  };
  template <class T>
  static void Record(std::unordered_map<const UObject*, FEntry<T>>& Map, const UObject* Key, const T* Now,
                     std::vector<FCollisionBounds>& Dirty);
  std::unordered_map<const UObject*, FEntry<FNavShape>> Shapes;
  std::unordered_map<const UObject*, FEntry<FNavModifierVolume>> Modifiers;
};
