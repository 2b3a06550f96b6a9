/*
 * Runs an effect as a timer: Start zeroes the age, each tick adds to it, and Finish ends the
 * effect once the asset's duration is reached. The active flag and bRunning are separate, since a
 * component can be active before its effect has started.
 */
#include "engine/gameframework/ParticleComponents.h"

UFXSystemComponent::UFXSystemComponent() {
  PrimaryComponentTick.bCanEverTick = true;
  SetCollisionProfileName(FName("NoCollision"));
}

void UFXSystemComponent::BeginPlay() {
  Super::BeginPlay();
  // Registration switched an auto-activating component on; its effect starts with play.
  if (IsActive() && !bRunning) Start();
}

void UFXSystemComponent::Start() {
  bIsActive = true;
  bRunning = true;
  Age = 0.f;
  ++NumActivations;
}

void UFXSystemComponent::Activate(bool bReset) {
  // Both flags are tested so that a component already active but not yet running still starts.
  if (IsActive() && bRunning && !bReset) return;
  Start();
}

void UFXSystemComponent::Deactivate() {
  bIsActive = false;
  bRunning = false;
}

void UFXSystemComponent::TickComponent(float DeltaTime) {
  Super::TickComponent(DeltaTime);
  // Written as a negated comparison so that a NaN step is refused as well.
  if (!bRunning || !(DeltaTime > 0.f)) return;
  Age += DeltaTime;
  const UFXSystemAsset* A = GetFXSystemAsset();
  // Without an asset or a positive duration the effect runs until Deactivate. With a duration of 2
  // and steps of 0.5, it finishes on the fourth tick.
  if (A && A->Duration > 0.f && Age >= A->Duration) Finish();
}

void UFXSystemComponent::Finish() {
  Deactivate();
  OnSystemFinished.Broadcast(this);
  // Listeners have just run and may have destroyed this component, hence the validity check.
  if (!bAutoDestroy || !IsValid(this)) return;
  // The whole actor goes only if it is an emitter with this component as root; an effect attached
  // to another actor removes just itself.
  if (auto* Emitter = Cast<AEmitter>(GetOwner()); Emitter && Emitter->GetRootComponent() == this)
    Emitter->Destroy();
  else
    DestroyComponent();
}

AEmitter::AEmitter() {
  ParticleSystemComponent = CreateDefaultSubobject<UParticleSystemComponent>("ParticleSystemComponent0");
  SetRootComponent(ParticleSystemComponent.Get());
}

QB_IMPLEMENT_CLASS(UFXSystemComponent, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Property("bAutoDestroy", &ThisClass::bAutoDestroy);
  C.Function("GetAge").Pure();
}
QB_IMPLEMENT_CLASS(UParticleSystemComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Template", &ThisClass::Template);
  C.Function("SetTemplate").Callable();
}
QB_IMPLEMENT_CLASS(UNiagaraComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Asset", &ThisClass::Asset);
  C.Function("SetAsset").Callable();
}
QB_IMPLEMENT_CLASS(AEmitter, QB_PACKAGE_ENGINE, CLASS_None) {}
