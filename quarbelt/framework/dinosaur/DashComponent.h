#pragma once
// A short forward dash with a fixed cool-down for any character, a pull back
// to the ground while dashing high, and the push a dasher gives on contact.
#include "engine/gameframework/Character.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FOnDash);

class UDashComponent : public UActorComponent {
 public:
  QB_CLASS(UDashComponent, UActorComponent)
  static constexpr float CoolDownSeconds = 2.f;
  static constexpr float MaxDashHeight = 100.f;
  // How far apart two capsules may be for a contact to count.
  static constexpr float ContactSlack = 20.f;

  UDashComponent();
  void TickComponent(float DeltaTime) override;

  void ExecuteDash();
  virtual void ExecuteDash_Implementation();
  void ColidImpuls(TObjectPtr<AActor> selfActor, TObjectPtr<AActor> otherActor);
  virtual void ColidImpuls_Implementation(TObjectPtr<AActor> selfActor, TObjectPtr<AActor> otherActor);

  float GetHeightAboveGround();
  bool GetHaveDash() const { return HaveDash; }
  bool GetCanDash() const { return CanDash; }

  FOnDash OnDash;
  bool CanDash = false;
  bool HaveDash = false;
  float DashCoolDown = 0.f;
  float DashForce = 0.f;
  float ImpulsPower = 0.f;
  FHitResult GroundTraceHit;

 protected:
  void ResetCanDash() { CanDash = true; }
};
