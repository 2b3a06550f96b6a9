#pragma once
// The navigation room's small vocabulary: a point on the mesh and the package
// its classes register in.
#include "engine/core/CoreMinimal.h"

inline constexpr const char* QB_PACKAGE_NAVIGATION = "/Script/NavigationSystem";

// Names one polygon of the mesh; stale once the tile it lies in is rebuilt.
using NavNodeRef = uint64;
inline constexpr NavNodeRef INVALID_NAVNODEREF = 0;

// A point on the navigation mesh and the polygon it lies on.
struct FNavLocation {
  FVector Location;
  NavNodeRef NodeRef = INVALID_NAVNODEREF;
  FNavLocation() = default;
  explicit FNavLocation(const FVector& InLocation, NavNodeRef InNodeRef = INVALID_NAVNODEREF)
      : Location(InLocation), NodeRef(InNodeRef) {}
  bool HasNodeRef() const { return NodeRef != INVALID_NAVNODEREF; }
};
