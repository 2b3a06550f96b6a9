#pragma once
// A world's navigation: the mesh built from its static blocking geometry and
// modifier volumes, and the queries on it (paths, projection, random points).
//
// A server or standalone world gets its system on first use (the map loader
// asks for it once the map's actors have begun play); a client world only
// with bAllowClientSideNavigation, since paths, drops and AI run on the server.
// What changes after the build (static geometry or modifiers added, moved,
// reshaped or removed) is rebuilt, tile by tile, at the end of the frame;
// queries until then see the mesh as it was. A world without geometry has an
// empty mesh on which every query answers no.
#include <memory>

#include "engine/navigation/NavigationPath.h"
#include "engine/navigation/NavigationQueryFilter.h"
#include "engine/navigation/RecastNavMesh.h"
#include "engine/world/CollisionScene.h"
#include "engine/world/World.h"

class FNavGeometry;
class FNavMeshData;
class FNavAreaTable;
class UNavModifierComponent;

class UNavigationSystemV1 : public UObject {
 public:
  QB_CLASS(UNavigationSystemV1, UObject)
  UNavigationSystemV1();
  ~UNavigationSystemV1() override;

  // The context's world's system, made and built now if the world may have
  // one and has none yet; null otherwise.
  static UNavigationSystemV1* GetCurrent(const UObject* WorldContextObject);
  template <class T>
  static T* GetCurrent(const UObject* WorldContextObject) {
    return Cast<T>(GetCurrent(WorldContextObject));
  }
  static UNavigationSystemV1* GetNavigationSystem(const UObject* WorldContextObject) {
    return GetCurrent(WorldContextObject);
  }
  // The system the world already has, if any; never makes one.
  static UNavigationSystemV1* FindExisting(const UWorld* World);

  // A path from PathStart to PathEnd. Null when the world has no navigation
  // system or no mesh at all; otherwise a path object whose PathPoints are
  // empty when there is no way (an end off the mesh, or one that cannot be
  // reached). The mesh is the same for every agent, so the context picks
  // nothing; the filter class's default object adjusts the areas. The path
  // lives as long as a reference holds it: the reachability pass frees it after.
  static UNavigationPath* FindPathToLocationSynchronously(UObject* WorldContextObject, const FVector& PathStart,
                                                          const FVector& PathEnd,
                                                          AActor* PathfindingContext = nullptr,
                                                          TSubclassOf<UNavigationQueryFilter> FilterClass = nullptr);

  // A system of its own over World's static geometry as it is now, built at
  // once: the world does not use it and it does not follow later changes.
  // For local queries on a machine whose world has no system (a client).
  static UNavigationSystemV1* BuildDetached(UWorld* World);
  // FindPathToLocationSynchronously on this system's mesh.
  UNavigationPath* FindPath(const FVector& PathStart, const FVector& PathEnd,
                            TSubclassOf<UNavigationQueryFilter> FilterClass = nullptr);

  // A random navigable point within Radius of Origin (measured on X and Y), on
  // any part of the mesh there, connected to Origin or not, as long as it lies
  // within max(Radius, the query extent's height) of Origin's height. Draws
  // come from FGameRandom. False when there is none.
  bool GetRandomPointInNavigableRadius(const FVector& Origin, float Radius, FNavLocation& OutResult,
                                       TSubclassOf<UNavigationQueryFilter> FilterClass = nullptr) const;
  // The same, only on the part of the mesh that a walk from the polygon under
  // Origin reaches without leaving the circle.
  bool GetRandomReachablePointInRadius(const FVector& Origin, float Radius, FNavLocation& OutResult,
                                       TSubclassOf<UNavigationQueryFilter> FilterClass = nullptr) const;
  // The nearest mesh point within QueryExtent (half extents; zero means the
  // default query extent) of Point.
  bool ProjectPointToNavigation(const FVector& Point, FNavLocation& OutLocation,
                                const FVector& QueryExtent = FVector::ZeroVector(),
                                TSubclassOf<UNavigationQueryFilter> FilterClass = nullptr) const;

  // Reads the world afresh and builds the whole mesh now.
  void Build();
  // Rebuilds what changed since the last build; runs at the end of every frame.
  void RebuildDirtyAreas();
  bool IsNavigationDirty() const;
  // A mesh with at least one tile.
  bool HasNavigationData() const;
  int32 GetNumTiles() const;
  int32 GetNumPolys() const;
  // The settings of the current mesh: the map's first ARecastNavMesh, else the class defaults.
  const FNavMeshBuildSettings& GetBuildSettings() const;

  // Called by a modifier when it begins play, changes, moves or leaves.
  void OnNavModifierChanged(const UNavModifierComponent* Modifier);

  bool bAllowClientSideNavigation = false;

  void BeginDestroy() override;

 private:
  void Attach(UWorld* World);
  void OnPrimitiveChanged(UPrimitiveComponent* Component, bool bLeaving);
  void OnWorldPostTick(float DeltaSeconds);
  bool RandomPoint(const FVector& Origin, float Radius, bool bReachable, FNavLocation& Out,
                   TSubclassOf<UNavigationQueryFilter> FilterClass) const;
  FVector ExtentOr(const FVector& QueryExtent) const;

  std::unique_ptr<FNavGeometry> Geometry;
  std::unique_ptr<FNavMeshData> Mesh;
  std::unique_ptr<FNavAreaTable> Areas;
  std::vector<FCollisionBounds> DirtyAreas;
};
