/*
 * Bounds the numbers a navigation mesh build starts from and publishes them as editable,
 * config-backed properties of the actor. Sanitized copies the settings field by field through
 * Checked, and GetBuildSettings on the actor returns that copy, so the raw values stay as they
 * were set.
 */
#include "engine/navigation/RecastNavMesh.h"

#include <cmath>

namespace {
// Keeps V when finite and inside [Lo, Hi]; else the default (not finite) or the nearer bound.
float Checked(const char* Name, float V, float Default, float Lo, float Hi) {
  float Out = V;
  if (!std::isfinite(V))
    Out = Default;
  else if (V < Lo)
    Out = Lo;
  else if (V > Hi)
    Out = Hi;
  // NaN compares unequal to everything, itself included, so a non-finite setting also reaches this
  // warning.
  if (Out != V) QB_LOG(Navigation, Warning, "navigation setting {} = {} is out of range; using {}", Name, V, Out);
  return Out;
}
}  // namespace

// The cell sizes come first because later limits are computed from the checked values in S, not
// from the raw input. With CellSize 20, AgentRadius may reach 2000 and TileSizeUU runs from 320 to
// 20480. D holds the initialisers in the struct, not values from the config.
FNavMeshBuildSettings FNavMeshBuildSettings::Sanitized() const {
  const FNavMeshBuildSettings D;
  FNavMeshBuildSettings S;
  S.CellSize = Checked("CellSize", CellSize, D.CellSize, 1.f, 1000.f);
  S.CellHeight = Checked("CellHeight", CellHeight, D.CellHeight, 1.f, 1000.f);
  S.AgentRadius = Checked("AgentRadius", AgentRadius, D.AgentRadius, 0.f, 100.f * S.CellSize);
  S.AgentHeight = Checked("AgentHeight", AgentHeight, D.AgentHeight, S.CellHeight, 1000.f * S.CellHeight);
  S.AgentMaxStepHeight = Checked("AgentMaxStepHeight", AgentMaxStepHeight, D.AgentMaxStepHeight, 0.f, S.AgentHeight);
  S.AgentMaxSlope = Checked("AgentMaxSlope", AgentMaxSlope, D.AgentMaxSlope, 0.f, 89.f);
  // A tile of 16 to 1024 cells a side.
  S.TileSizeUU = Checked("TileSizeUU", TileSizeUU, D.TileSizeUU, 16.f * S.CellSize, 1024.f * S.CellSize);
  S.DefaultQueryExtent.X = Checked("DefaultQueryExtent.X", DefaultQueryExtent.X, D.DefaultQueryExtent.X, 1.f, 1.e6f);
  S.DefaultQueryExtent.Y = Checked("DefaultQueryExtent.Y", DefaultQueryExtent.Y, D.DefaultQueryExtent.Y, 1.f, 1.e6f);
  S.DefaultQueryExtent.Z = Checked("DefaultQueryExtent.Z", DefaultQueryExtent.Z, D.DefaultQueryExtent.Z, 1.f, 1.e6f);
  return S;
}

QB_IMPLEMENT_CLASS(ARecastNavMesh, QB_PACKAGE_NAVIGATION, CLASS_Config) {
  C.GetClass()->ConfigName = "Engine";
  auto Setting = [&C](const char* Name, auto FNavMeshBuildSettings::*Member) {
    using M = std::remove_reference_t<decltype(std::declval<FNavMeshBuildSettings&>().*Member)>;
    // The members belong to the settings base, so the cast turns each pointer into one on the
    // actor class being registered.
    C.Property(Name, static_cast<M ThisClass::*>(Member), CPF_Edit | CPF_Config | CPF_BlueprintVisible);
  };
  Setting("AgentRadius", &FNavMeshBuildSettings::AgentRadius);
  Setting("AgentHeight", &FNavMeshBuildSettings::AgentHeight);
  Setting("AgentMaxStepHeight", &FNavMeshBuildSettings::AgentMaxStepHeight);
  Setting("AgentMaxSlope", &FNavMeshBuildSettings::AgentMaxSlope);
  Setting("CellSize", &FNavMeshBuildSettings::CellSize);
  Setting("CellHeight", &FNavMeshBuildSettings::CellHeight);
  Setting("TileSizeUU", &FNavMeshBuildSettings::TileSizeUU);
  Setting("DefaultQueryExtent", &FNavMeshBuildSettings::DefaultQueryExtent);
}
