#pragma once
// The navigation mesh itself: Recast builds it tile by tile from the geometry
// and Detour answers queries on it. Positions in and out are the game's (Z
// up); the library's Y-up frame stays inside. Tiles sit on a fixed grid from
// the world origin, so a change rebuilds only the tiles it touches.
#include <memory>

#include "engine/navigation/NavGeometry.h"
#include "engine/navigation/RecastNavMesh.h"

class UNavigationQueryFilter;

// Area ids of the area classes met so far: 0 is the null area, 63 the default
// one, 1..15 the others in the order first seen. Each id owns one polygon flag
// bit (the default area bit 0), so a query can shut any area out.
class FNavAreaTable {
 public:
  static constexpr uint8 NullArea = 0;
  static constexpr uint8 DefaultArea = 63;
  static constexpr int32 MaxCustomAreas = 15;

  // Gives a class without an id the next one; once they are used up, the
  // class counts as the default area (with a warning).
  uint8 IdFor(const UClass* AreaClass);
  static uint16 FlagsOf(uint8 AreaId);

  struct FCosts {
    float AreaCost[64];
    uint16 ExcludeFlags = 0;
  };
  // Each area's class cost, then what the filter (may be null) changes.
  FCosts CostsFor(const UNavigationQueryFilter* Filter) const;

 private:
  uint8 Find(const UClass* AreaClass) const;  // 0xFF when it has no id
  std::vector<const UClass*> Custom;          // id = index + 1
};

class FNavMeshData {
 public:
  FNavMeshData();
  ~FNavMeshData();

  // Drops every tile and builds them all.
  void BuildAll(const FNavGeometry& Geometry, const FNavMeshBuildSettings& Settings, FNavAreaTable& Areas);
  // Rebuilds the tiles the given bounds touch. False when only a full build
  // will do: nothing built yet, or more tiles than the mesh can hold.
  bool Rebuild(const std::vector<FCollisionBounds>& Dirty, const FNavGeometry& Geometry, FNavAreaTable& Areas);

  bool IsBuilt() const;
  int32 NumTiles() const;
  int32 NumPolys() const;
  const FNavMeshBuildSettings& GetSettings() const;

  // The nearest point on the mesh within Extent (half extents) of Point.
  bool Project(const FVector& Point, const FVector& Extent, const FNavAreaTable::FCosts& Costs,
               FNavLocation& Out) const;
  // Corners of the cheapest path, start and goal projected first; false when
  // either is off the mesh or the goal cannot be reached.
  bool FindPath(const FVector& Start, const FVector& Goal, const FVector& Extent, const FNavAreaTable::FCosts& Costs,
                std::vector<FVector>& Out) const;
  // A random point on the mesh no further than Radius from Origin on X and Y:
  // on any polygon within the radius and within VerticalReach of Origin's
  // height, or (bReachable) only on polygons connected to the one under Origin.
  // Up to 16 tries draw a point uniformly in the circle (distance
  // Radius * sqrt(draw), angle 2 pi * draw) and keep the first that lands on
  // such a polygon; after that the nearest such point to Origin is the answer.
  bool RandomPoint(const FVector& Origin, float Radius, float VerticalReach, bool bReachable, const FVector& Extent,
                   const FNavAreaTable::FCosts& Costs, FNavLocation& Out) const;

 private:
  struct FImpl;
  std::unique_ptr<FImpl> Impl;
};
