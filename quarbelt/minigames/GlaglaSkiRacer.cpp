/*
 * Runs a race in which pins speed a racer up and obstacles slow and stun it. The racer's walk
 * speed is the shared state: overlapping a pin raises it as far as maxSpeed, and hitting an
 * obstacle lowers it no further than the speed held at BeginPlay. Pins hide and come back on a
 * timer, while an obstacle's end is requested through the server and its sound is sent to the
 * clients. The controller steers the pawn each tick, but only during the IN_GAME step and outside
 * a stun.
 */
#include "quarbelt/minigames/GlaglaSkiRacer.h"

#include <cmath>

#include "engine/gameframework/GameplayStatics.h"

namespace {
FTransform RootTransform(const AActor* A) {
  USceneComponent* R = A ? A->GetRootComponent() : nullptr;
  return R ? R->GetComponentTransform() : FTransform();
}
}  // namespace

// ---- the racer ------------------------------------------------------------------------

ABowlingCharacter::ABowlingCharacter() { PrimaryActorTick.bCanEverTick = true; }

void ABowlingCharacter::BeginPlay() {
  Super::BeginPlay();
  GetBowlingGameState();
  // The starting speed becomes the floor for OnCompHit, so it has to be read before a pin or an
  // obstacle changes it.
  minSpeed = GetWalkSpeed();
  // The Contains test keeps a repeated BeginPlay from binding twice, which would apply the
  // slowdown twice for one hit.
  if (UCapsuleComponent* Capsule = GetCapsuleComponent();
      Capsule && !Capsule->OnComponentHit.Contains(this, &ThisClass::OnCompHit))
    Capsule->OnComponentHit.AddUObject(this, &ThisClass::OnCompHit);
}

ABowling_GS* ABowlingCharacter::GetBowlingGameState() {
  // Looked up again on each call until it succeeds, so a game state that is missing at BeginPlay
  // is picked up later, for instance by the controller's Tick. A game state of another class gives
  // null.
  if (!BowlingGameState.IsValid())
    if (UWorld* W = GetWorld()) BowlingGameState = Cast<ABowling_GS>(W->GetGameState());
  return BowlingGameState.Get();
}

float ABowlingCharacter::GetWalkSpeed() const {
  const UCharacterMovementComponent* M = GetCharacterMovement();
  return M ? M->MaxWalkSpeed : 0.f;
}

void ABowlingCharacter::SetWalkSpeed(float Speed) {
  if (UCharacterMovementComponent* M = GetCharacterMovement()) M->MaxWalkSpeed = Speed;
}

void ABowlingCharacter::SpeedUp() {
  // With a speed of 950, a step of 100 and a maxSpeed of 1000, the sum of 1050 is cut to 1000.
  const float Faster = GetWalkSpeed() + stepIncreaseSpeed;
  SetWalkSpeed(Faster > maxSpeed ? maxSpeed : Faster);
}

void ABowlingCharacter::OnCompHit(UPrimitiveComponent*, AActor* OtherActor, UPrimitiveComponent*, const FHitResult&) {
  auto* Obstacle = Cast<AObstacleGlagla>(OtherActor);
  // One that is already going has been paid for.
  if (!IsValid(Obstacle) || Obstacle->IsActorBeingDestroyed()) return;
  if (UParticleSystem* Effect = GetValid(Ps)) {
    const FTransform At = RootTransform(Obstacle);
    UGameplayStatics::SpawnEmitterAtLocation(this, Effect, At.GetLocation(), At.Rotator(), At.GetScale3D(), true);
  }
  // With a speed of 650, a step of 100 and a minSpeed of 600, the result of 550 is raised to 600.
  const float Slower = GetWalkSpeed() - stepDownGradeSpeed;
  SetWalkSpeed(Slower < minSpeed ? minSpeed : Slower);
  if (UCharacterMovementComponent* M = GetCharacterMovement()) M->StopActiveMovement();
  // The effect, the slowdown and the stun apply on each machine that handles the hit; only the one
  // with authority asks for the obstacle's end.
  if (HasAuthority()) Obstacle->ServerStartDestroying();
  // A stun that would never end is no stun.
  UWorld* W = GetWorld();
  // The negated comparison also catches NaN. The slowdown above has been applied by now, with or
  // without a stun.
  if (!W || !(stunTime > 0.f) || !std::isfinite(stunTime)) return;
  isStun = true;
  FTimerHandle StunEnd;  // a handle of its own: the first hit's timer ends the stun
  // With a stunTime of 2, hits at 0 s and 1 s end the stun at 2 s; the second timer fires at 3 s
  // and finds isStun already false.
  W->GetTimerManager().SetTimer(StunEnd, this, [this] { isStun = false; }, stunTime);
}

// ---- pins -----------------------------------------------------------------------------

ASimpleQuille::ASimpleQuille() {
  PrimaryActorTick.bCanEverTick = true;
  // Spawned by the server's track; every machine shows it and reacts to it.
  bReplicates = true;
  // Keeps the pin replicated to clients whatever their distance from it.
  bAlwaysRelevant = true;
  // The root has to be set first, because the collider and the mesh attach to what
  // GetRootComponent returns.
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  SphereCollide = CreateDefaultSubobject<USphereComponent>("Collider");
  SphereCollide->SetupAttachment(GetRootComponent());
  mesh = CreateDefaultSubobject<USkeletalMeshComponent>("Mesh");
  mesh->SetupAttachment(GetRootComponent());
  // Bound on every copy, so each machine's pin speeds up its racers.
  if (!SphereCollide->OnComponentBeginOverlap.Contains(this, &ThisClass::OnPawnOverlapQuille))
    SphereCollide->OnComponentBeginOverlap.AddUObject(this, &ThisClass::OnPawnOverlapQuille);
}

void ASimpleQuille::OnPawnOverlapQuille(UPrimitiveComponent*, AActor* OtherActor, UPrimitiveComponent*) {
  auto* Racer = Cast<ABowlingCharacter>(OtherActor);
  // Noted even while the pin is down, and set to null by an actor that is not a racer;
  // LastPlayerState keeps its old value in that case.
  LastRacer = Racer;
  if (!Racer) return;
  auto* PS = Racer->GetPlayerState<ABowling_PS>();
  LastPlayerState = PS;
  // bDown allows one speed-up per fall. A racer without a player state leaves the pin standing.
  if (!PS || bDown) return;
  bDown = true;
  if (SphereCollide) SphereCollide->Activate(false);
  if (mesh) mesh->SetVisibility(false, true);
  Racer->SpeedUp();
  UWorld* W = GetWorld();
  // A zero, negative, NaN or infinite respawnTimer, or no world to time it, puts the pin back at
  // once; the racer keeps the speed-up.
  if (!W || !(respawnTimer > 0.f) || !std::isfinite(respawnTimer)) {
    StandUp();  // no time to stay down
    return;
  }
  FTimerHandle Up;  // a handle of its own
  W->GetTimerManager().SetTimer(Up, this, [this] { StandUp(); }, respawnTimer);
}

void ASimpleQuille::StandUp() {
  if (mesh) mesh->SetVisibility(true, true);
  if (SphereCollide) SphereCollide->Activate(true);
  // From here on an overlap counts again.
  bDown = false;
}

// ---- obstacles ------------------------------------------------------------------------

AObstacleGlagla::AObstacleGlagla() {
  PrimaryActorTick.bCanEverTick = true;
  bReplicates = true;
  bAlwaysRelevant = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
}

// Callers use this name; the body is in the _Implementation method, which the registration below
// ties to it as a server call.
void AObstacleGlagla::ServerStartDestroying() { QB_REMOTE(ServerStartDestroying); }

void AObstacleGlagla::ServerStartDestroying_Implementation() {
  // A second hit before the obstacle is gone would otherwise send the sound and raise the content
  // event again.
  if (bDestroying || IsActorBeingDestroyed()) return;
  bDestroying = true;
  // The sound goes out while the obstacle is still there to carry it: once
  // content has removed it, nothing would reach the clients.
  ClientsPlayDestroyedSound();
  // The removal is left to this content event; the method itself does not destroy the actor.
  OnServerStartDestroying();
}

void AObstacleGlagla::ClientsPlayDestroyedSound() { QB_REMOTE(ClientsPlayDestroyedSound); }

void AObstacleGlagla::ClientsPlayDestroyedSound_Implementation() {
  // An obstacle without a sound stays silent; the call is still sent, and each receiver makes this
  // check.
  USoundBase* Sound = GetValid(DestroyedSound);
  if (!Sound) return;
  USceneComponent* R = GetRootComponent();
  UGameplayStatics::PlaySoundAtLocation(this, Sound, R ? R->GetComponentLocation() : FVector(), 1.f, 1.f, 0.f);
}

// ---- the racer's controller -----------------------------------------------------------

void AGlaglaski_Controller::BeginPlay() { Super::BeginPlay(); }

void AGlaglaski_Controller::SetupInputComponent() {
  Super::SetupInputComponent();
  InputComponent->BindAxis("MoveRight", this, &ThisClass::MoveRight);
}

void AGlaglaski_Controller::MoveRight(float Value) {
  // std::clamp lets NaN through, and a NaN here would spoil the vector that Tick builds, so input
  // that is not finite counts as no steering.
  direction.Y = std::isfinite(Value) ? std::clamp(Value, -1.f, 1.f) : 0.f;
}

void AGlaglaski_Controller::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  auto* Racer = GetPawn<ABowlingCharacter>();
  if (!IsValid(Racer)) return;
  USceneComponent* Root = Racer->GetRootComponent();
  // Steering is added in world axes: a forward of (1, 0, 0) and a direction of (0, 1, 0) give (1,
  // 1, 0), scaled below to about (0.71, 0.71, 0), which is 45 degrees off forward.
  FVector V = (Root ? Root->GetForwardVector() : FVector(1.f, 0.f, 0.f)) + direction;
  // A forward of (0, -1, 0) and a direction of (0, 1, 0) cancel out; the threshold then avoids a
  // division by zero.
  if (const float S = V.SizeSquared(); S > 1.e-8f) V = V * (1.f / std::sqrt(S));
  ABowling_GS* GS = Racer->GetBowlingGameState();
  if (IsValid(GS) && GS->GetGameStep() == EGameStep::IN_GAME && !Racer->GetIsStun()) Racer->AddMovementInput(V, 1.f, false);
}

// ---- registration ---------------------------------------------------------------------

QB_IMPLEMENT_CLASS(ABowling_GS, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ABowling_PS, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(ABowlingCharacter, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 ReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("speed", &ThisClass::speed, CPF_Edit);
  C.Property("maxSpeed", &ThisClass::maxSpeed, CPF_Edit | ReadOnly);
  // Has no CPF_Edit, unlike maxSpeed, since BeginPlay overwrites it with the walk speed.
  C.Property("minSpeed", &ThisClass::minSpeed, ReadOnly);
  C.Property("stepIncreaseSpeed", &ThisClass::stepIncreaseSpeed, CPF_Edit);
  C.Property("stepDownGradeSpeed", &ThisClass::stepDownGradeSpeed, CPF_Edit);
  C.Property("isStun", &ThisClass::isStun, ReadOnly);
  C.Property("stunTime", &ThisClass::stunTime, CPF_Edit);
  C.Property("Ps", &ThisClass::Ps, CPF_Edit);
  C.Function("OnCompHit");
}

QB_IMPLEMENT_CLASS(ASimpleQuille, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 ReadWrite = CPF_Edit | CPF_BlueprintVisible;
  C.Property("score", &ThisClass::score, ReadWrite);
  // Editable, hence the range check before OnPawnOverlapQuille starts its timer.
  C.Property("respawnTimer", &ThisClass::respawnTimer, ReadWrite);
  C.Property("SphereCollide", &ThisClass::SphereCollide, CPF_BlueprintVisible);
  C.Property("mesh", &ThisClass::mesh, CPF_BlueprintVisible);
  C.Function("OnPawnOverlapQuille");
}

QB_IMPLEMENT_CLASS(AObstacleGlagla, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("DestroyedSound", &ThisClass::DestroyedSound, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  // Only the server's own hit check asks for it.
  C.Server("ServerStartDestroying", &ThisClass::ServerStartDestroying_Implementation).ServerOnly();
  C.Function("OnServerStartDestroying", EFunctionKind::Event);
  C.Multicast("ClientsPlayDestroyedSound", &ThisClass::ClientsPlayDestroyedSound_Implementation).Callable();
}

QB_IMPLEMENT_CLASS(AGlaglaski_Controller, QB_PACKAGE_GAME, CLASS_None) {
  // Writable by content. MoveRight refreshes only Y, so an X or Z set elsewhere stays and is added
  // on each Tick.
  C.Property("direction", &ThisClass::direction, CPF_BlueprintVisible);
  C.Function("MoveRight");
}
