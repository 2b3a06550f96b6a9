#pragma once
// Particle components play an effect over time: activated, running, over
// when the effect's duration has passed (or deactivated), then optionally
// gone. Nothing is drawn; whether and how often an effect ran can be asked.
#include "engine/assets/ParticleSystem.h"
#include "engine/world/PrimitiveComponent.h"

class UFXSystemComponent : public UPrimitiveComponent {
 public:
  QB_CLASS(UFXSystemComponent, UPrimitiveComponent)
  UFXSystemComponent();

  void BeginPlay() override;
  void TickComponent(float DeltaTime) override;
  // Starts the effect; an active one starts over only with bReset.
  void Activate(bool bReset = false) override;
  void Deactivate() override;

  virtual UFXSystemAsset* GetFXSystemAsset() const { return nullptr; }
  // Seconds since the effect last started.
  float GetAge() const { return Age; }
  int32 GetNumActivations() const { return NumActivations; }

  // Raised when the effect is over by itself (not on Deactivate).
  TMulticastDelegate<UFXSystemComponent*> OnSystemFinished;
  // Gone once the effect is over by itself (with its actor, for a spawned emitter).
  bool bAutoDestroy = false;

 private:
  void Start();
  void Finish();
  float Age = 0.f;
  int32 NumActivations = 0;
  bool bRunning = false;
};

class UParticleSystemComponent : public UFXSystemComponent {
 public:
  QB_CLASS(UParticleSystemComponent, UFXSystemComponent)
  void SetTemplate(UParticleSystem* NewTemplate) { Template = NewTemplate; }
  UFXSystemAsset* GetFXSystemAsset() const override { return Template.Get(); }
  TObjectPtr<UParticleSystem> Template;
};

class UNiagaraComponent : public UFXSystemComponent {
 public:
  QB_CLASS(UNiagaraComponent, UFXSystemComponent)
  void SetAsset(UNiagaraSystem* NewAsset) { Asset = NewAsset; }
  UNiagaraSystem* GetAsset() const { return Asset.Get(); }
  UFXSystemAsset* GetFXSystemAsset() const override { return Asset.Get(); }
  TObjectPtr<UNiagaraSystem> Asset;
};

// The actor an effect spawned at a place lives in; it lives on this machine only.
class AEmitter : public AActor {
 public:
  QB_CLASS(AEmitter, AActor)
  AEmitter();
  UParticleSystemComponent* GetParticleSystemComponent() const { return ParticleSystemComponent.Get(); }

 private:
  TObjectPtr<UParticleSystemComponent> ParticleSystemComponent;
};
