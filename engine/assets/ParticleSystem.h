#pragma once
// Particle effects as content: how long one play of the effect lasts. Nothing
// is drawn; a particle component plays the effect over time.
#include "engine/core/CoreMinimal.h"

class UFXSystemAsset : public UObject {
 public:
  QB_CLASS(UFXSystemAsset, UObject)
  // Seconds until the effect is over by itself; 0 keeps it running until it is deactivated.
  float Duration = 0.f;
};

// The older kind of effect (cascades of emitters).
class UParticleSystem : public UFXSystemAsset {
 public:
  QB_CLASS(UParticleSystem, UFXSystemAsset)
};

// The newer kind (systems of emitters).
class UNiagaraSystem : public UFXSystemAsset {
 public:
  QB_CLASS(UNiagaraSystem, UFXSystemAsset)
};
