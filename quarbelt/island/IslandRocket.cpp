/*
 * Moves a rocket up along its own up axis on every tick while isLaunching is set, and leaves the
 * rest of the show to content events. Launching, Flying and FlyingSpace each raise that flag and
 * then call their event; Tick reads it and does the moving. Crash is separate and passes on its
 * first call only.
 */
#include "quarbelt/island/IslandRocket.h"

AIslandRocket::AIslandRocket() {
  PrimaryActorTick.bCanEverTick = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  SkeletalMesh = CreateDefaultSubobject<USkeletalMeshComponent>("SkeletalMesh");
  SkeletalMesh->SetupAttachment(GetRootComponent());
  RocketFireSound = CreateDefaultSubobject<UAudioComponent>("RocketFireSound");
  RocketFireSound->SetupAttachment(SkeletalMesh.Get());
  RocketFireSound->bAutoActivate = false;  // the engine lights at the launch
}

void AIslandRocket::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  if (!isLaunching) return;
  USceneComponent* Root = GetRootComponent();
  const FVector From = Root ? Root->GetComponentLocation() : GetActorLocation();
  const FVector Up = Root ? Root->GetUpVector() : FVector::UpVector();
  // The step is not scaled by DeltaSeconds: an actualSpeed of 5 climbs 5 units a tick, so 300
  // units a second at 60 frames. Without a sweep nothing in the way stops it.
  SetActorLocation(From + Up * actualSpeed, /*bSweep=*/false);
}

void AIslandRocket::Launching() {
  isLaunching = true;
  if (UAudioComponent* Fire = RocketFireSound.Get()) Fire->Activate();
  // Flag and sound come first, so the content event already finds GetIsLaunching true.
  StartTimeLine();
}

void AIslandRocket::Flying(USceneComponent* _offsetFlying) {
  if (!IsValid(_offsetFlying)) return;
  // The flying position's place and facing, turned about its own up axis.
  const FQuat Turn = FRotator(0.f, YawRotationFlying, 0.f).Quaternion();
  // Turn stands on the right of the product, so it applies in the marker's own frame: a level
  // marker at yaw 20 with the default 260 gives yaw 280, the same facing as -80.
  SetActorLocationAndRotation(_offsetFlying->GetComponentLocation(),
                              (_offsetFlying->GetComponentTransform().Rotation * Turn).Rotator());
  if (UAudioComponent* Fire = RocketFireSound.Get()) Fire->Activate();
  isLaunching = true;
  FlyingSpaceBp();
}

void AIslandRocket::FlyingSpace() {
  isLaunching = true;
  FlyingSpaceBp();
}

void AIslandRocket::Crash() {
  if (isCrashed) return;
  // Set before the event, so a Crash called from inside CrashBP returns at once.
  isCrashed = true;
  CrashBP();
}

QB_IMPLEMENT_CLASS(AIslandRocket, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("SkeletalMesh", &ThisClass::SkeletalMesh);
  C.Property("RocketFireSound", &ThisClass::RocketFireSound);
  C.Property("actualSpeed", &ThisClass::actualSpeed, CPF_BlueprintVisible);
  C.Property("YawRotationFlying", &ThisClass::YawRotationFlying, CPF_None);
  C.Function("Launching").Callable();
  for (const char* F : {"Flying", "FlyingSpace", "Crash"}) C.Function(F);
  C.Function("GetIsLaunching").Pure();
  for (const char* E : {"StartTimeLine", "FlyingSpaceBp", "CrashBP"}) C.Function(E, EFunctionKind::Event);
}
