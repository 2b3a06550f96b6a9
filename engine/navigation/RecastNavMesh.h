#pragma once
// How the navigation mesh is built: the agent it is for and the voxel grid.
// A map sets them by placing one actor of this class (the first one counts);
// otherwise the class defaults hold, which the engine config may change in
// Engine.ini under [/Script/NavigationSystem.RecastNavMesh]. The defaults fit
// a dinosaur's capsule (radius 55, half height 80) and its walking limits.
#include "engine/navigation/NavigationTypes.h"
#include "engine/world/Actor.h"

// The settings a build uses, each brought into a range the builder accepts.
struct FNavMeshBuildSettings {
  float AgentRadius = 55.f;
  float AgentHeight = 160.f;
  float AgentMaxStepHeight = 45.f;
  float AgentMaxSlope = 44.f;  // degrees
  float CellSize = 20.f;
  float CellHeight = 10.f;
  float TileSizeUU = 1280.f;
  // How far from a query point the mesh is looked for (half extents).
  FVector DefaultQueryExtent{50.f, 50.f, 250.f};

  // Out-of-range or non-finite values fall back to the defaults or are clamped,
  // each with a warning.
  FNavMeshBuildSettings Sanitized() const;
  bool operator==(const FNavMeshBuildSettings&) const = default;
};

// Each setting is a property of the actor under its own name.
class ARecastNavMesh : public AActor, public FNavMeshBuildSettings {
 public:
  QB_CLASS(ARecastNavMesh, AActor)
  FNavMeshBuildSettings GetBuildSettings() const { return Sanitized(); }
};
