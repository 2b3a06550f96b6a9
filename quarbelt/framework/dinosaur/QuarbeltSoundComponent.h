#pragma once
// Fixed places for the dinosaur's step and roll sounds: content picks the
// sounds, and play hands each to its player.
#include "engine/audio/AudioComponent.h"
#include "engine/assets/SoundCue.h"
#include "engine/world/ActorComponent.h"

class UQuarbeltSoundComponent : public UActorComponent {
 public:
  QB_CLASS(UQuarbeltSoundComponent, UActorComponent)
  UQuarbeltSoundComponent();
  void BeginPlay() override;
  UAudioComponent* GetStepAudioComponent() const { return StepAudioComponent.Get(); }
  UAudioComponent* GetRollAudioComponent() const { return RollAudioComponent.Get(); }

 protected:
  TObjectPtr<UAudioComponent> StepAudioComponent;
  TObjectPtr<UAudioComponent> RollAudioComponent;
  TObjectPtr<USoundCue> StepSound;
  TObjectPtr<USoundCue> RollSound;
};
