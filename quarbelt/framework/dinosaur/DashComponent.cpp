/*
 * Gives a character a short horizontal dash, marks its owner as dashing while it moves fast, and
 * resolves contact with a dasher. ExecuteDash launches the owner, clears CanDash and starts the
 * timer that sets it again. TickComponent derives HaveDash from speed alone, not from ExecuteDash,
 * and ColidImpuls later reads that flag on the other actor's component. Both remote calls are
 * registered as unreliable server calls, so a lost one is not sent again.
 */
#include "quarbelt/framework/dinosaur/DashComponent.h"

#include "engine/world/TimerManager.h"

namespace {
FVector UpOf(AActor* A) { return A && A->GetRootComponent() ? A->GetRootComponent()->GetUpVector() : FVector(0, 0, 1); }
FVector ForwardOf(AActor* A) {
  return A && A->GetRootComponent() ? A->GetRootComponent()->GetForwardVector() : FVector(1, 0, 0);
}
// NaN and infinity become 0, so a bad tuning value gives no push instead of spoiling the velocity.
float Finite(float V) { return std::isfinite(V) ? V : 0.f; }
}  // namespace

UDashComponent::UDashComponent() { PrimaryComponentTick.bCanEverTick = true; }

// Traces up to 1000 units along the owner's down direction and returns the difference in Z only,
// measured from the actor's location rather than its feet. No world gives 0 and no hit gives -1,
// both of which compare as below MaxDashHeight.
float UDashComponent::GetHeightAboveGround() {
  UWorld* W = GetWorld();
  AActor* Owner = GetOwner();
  if (!W) return 0.f;
  const FVector Start = Owner ? Owner->GetActorLocation() : FVector();
  const FVector End = Start - UpOf(Owner) * 1000.f;
  if (!W->GetCollisionScene().LineTraceSingleByChannel(GroundTraceHit, Start, End, ECollisionChannel::Visibility,
                                                       FCollisionQueryParams(Owner)))
    return -1.f;
  return Start.Z - GroundTraceHit.Location.Z;
}

void UDashComponent::TickComponent(float Dt) {
  Super::TickComponent(Dt);
  auto* Owner = Cast<APawn>(GetOwner());
  // The negated comparison also takes the exit when either side is NaN. With a DashForce of 2000,
  // the owner counts as dashing above a speed of 1000.
  if (!Owner || !(Owner->GetVelocity().Size() > DashForce * 0.5f)) {
    HaveDash = false;
    return;
  }
  HaveDash = true;
  // The pull repeats on each tick spent at or above the height limit; a DashForce of 2000 gives
  // about 57 per tick.
  if (auto* Ch = Cast<ACharacter>(Owner); Ch && GetHeightAboveGround() >= MaxDashHeight)
    Ch->LaunchCharacter(-UpOf(Owner) * (Finite(DashForce) * 0.028571429f), false, false);
}

void UDashComponent::ExecuteDash() { QB_REMOTE(ExecuteDash); }
void UDashComponent::ExecuteDash_Implementation() {
  if (!CanDash) return;
  auto* Ch = Cast<ACharacter>(GetOwner());
  if (!Ch || !(GetHeightAboveGround() < MaxDashHeight)) return;
  const FVector F = ForwardOf(Ch);
  const float Force = Finite(DashForce);
  // The forward vector loses its Z without being normalised again, so a tilted owner dashes more
  // weakly: forward (0.6, 0, 0.8) with a force of 2000 launches at 1200.
  Ch->LaunchCharacter(FVector(F.X * Force, F.Y * Force, 0.f), false, false);
  OnDash.Broadcast();
  CanDash = false;
  UWorld* W = GetWorld();
  if (!W) return;
  // A fresh handle per dash: each dash's cool-down runs out on its own.
  FTimerHandle Handle;
  W->GetTimerManager().SetTimer(Handle, this, &ThisClass::ResetCanDash, CoolDownSeconds, false);
}

void UDashComponent::ColidImpuls(TObjectPtr<AActor> S, TObjectPtr<AActor> O) { QB_REMOTE(ColidImpuls, S, O); }
void UDashComponent::ColidImpuls_Implementation(TObjectPtr<AActor> SelfPtr, TObjectPtr<AActor> OtherPtr) {
  AActor* selfActor = SelfPtr.Get();
  AActor* otherActor = OtherPtr.Get();
  if (!IsValid(selfActor) || !IsValid(otherActor) || selfActor == otherActor) return;
  auto* Other = otherActor->FindComponentByClass<UDashComponent>();
  if (!Other || !Other->HaveDash) return;
  auto* Self = Cast<ACharacter>(selfActor);
  auto* Dasher = Cast<ACharacter>(otherActor);
  if (!Self || !Dasher) return;
  // The caller may only report a contact of its own character with a dasher
  // it is actually touching; anything else would let it throw others about.
  if (selfActor != GetOwner()) return;
  const UCapsuleComponent* A = Self->GetCapsuleComponent();
  const UCapsuleComponent* B = Dasher->GetCapsuleComponent();
  if (!A || !B) return;
  const FVector D = Self->GetActorLocation() - Dasher->GetActorLocation();
  // Horizontal and vertical gaps are tested separately. Two unscaled capsules of radius 55 and
  // half height 80 touch up to 130 apart sideways and 180 in height.
  if (D.Size2D() > A->GetScaledCapsuleRadius() + B->GetScaledCapsuleRadius() + ContactSlack ||
      FMath::Abs(D.Z) > A->GetScaledCapsuleHalfHeight() + B->GetScaledCapsuleHalfHeight() + ContactSlack)
    return;
  const FVector F = ForwardOf(Dasher);
  const float Power = Finite(ImpulsPower);
  const FVector DasherVelocity = Dasher->GetVelocity();
  Self->LaunchCharacter(FVector(F.X * Power, F.Y * Power, 0.f), false, false);
  // With both override flags false a launch adds to the current velocity, so the negated velocity
  // stops the dasher.
  Dasher->LaunchCharacter(-DasherVelocity, false, false);
}

QB_IMPLEMENT_DELEGATE(FOnDash, QB_PACKAGE_GAME)

QB_IMPLEMENT_CLASS(UDashComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnDash", &ThisClass::OnDash, CPF_Edit | CPF_BlueprintAssignable | CPF_BlueprintCallable);
  C.Property("CanDash", &ThisClass::CanDash, CPF_Edit | CPF_BlueprintVisible);
  C.Property("HaveDash", &ThisClass::HaveDash, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("DashCoolDown", &ThisClass::DashCoolDown);
  C.Property("DashForce", &ThisClass::DashForce);
  C.Property("ImpulsPower", &ThisClass::ImpulsPower);
  C.Server("ExecuteDash", &ThisClass::ExecuteDash_Implementation).Unreliable().Callable();
  C.Server("ColidImpuls", &ThisClass::ColidImpuls_Implementation).Unreliable().Callable();
}
