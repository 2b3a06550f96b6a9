/*
 * Creates one audio player for steps and one for rolling, then gives them their sounds when play
 * begins. Construction only makes the players.
 */
#include "quarbelt/framework/dinosaur/QuarbeltSoundComponent.h"

UQuarbeltSoundComponent::UQuarbeltSoundComponent() {
  PrimaryComponentTick.bCanEverTick = true;
  // Players owned by this component, not placed in the actor's hierarchy.
  StepAudioComponent = NewObject<UAudioComponent>(this, UAudioComponent::StaticClass(), FName("StepAudioComponent"));
  RollAudioComponent = NewObject<UAudioComponent>(this, UAudioComponent::StaticClass(), FName("RollAudioComponent"));
}

void UQuarbeltSoundComponent::BeginPlay() {
  Super::BeginPlay();
  // The sounds are assigned here rather than in the constructor because property values set by
  // content are not yet there during construction.
  if (StepAudioComponent) StepAudioComponent->Sound = StepSound.Get();
  if (RollAudioComponent) RollAudioComponent->Sound = RollSound.Get();
}

QB_IMPLEMENT_CLASS(UQuarbeltSoundComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StepAudioComponent", &ThisClass::StepAudioComponent);
  C.Property("RollAudioComponent", &ThisClass::RollAudioComponent);
  C.Property("StepSound", &ThisClass::StepSound);
  C.Property("RollSound", &ThisClass::RollSound);
}
