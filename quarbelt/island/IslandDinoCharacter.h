#pragma once
// The dinosaur a player controls on the island: an orbit camera at a fixed
// distance and height that eases around it, a field of view and motion blur
// that grow with the roll, the interactor and consumable components, the stun
// feedback, and the player's stats copied into the movement every frame. A
// hard hit while rolling stuns it for two seconds; bumps and stuns are
// announced to the player controller.
#include "engine/assets/SoundBase.h"
#include "engine/assets/StaticMesh.h"
#include "engine/gameframework/CameraComponent.h"
#include "engine/gameframework/ParticleComponents.h"
#include "engine/world/SplineComponent.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/IslandInteractorComponent.h"

class AIslandPlayerState;
class UResourceElement;

QB_DYNAMIC_MULTICAST_DELEGATE(FDinoBumped);
QB_DYNAMIC_MULTICAST_DELEGATE(FDinoStuned);

class AIslandDinoCharacter : public AQuarbeltCharacter {
 public:
  QB_CLASS(AIslandDinoCharacter, AQuarbeltCharacter)
  AIslandDinoCharacter();

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void OnRollHardHitCollision() override { OnRollHardHitCollision_Implementation(); }
  virtual void OnRollHardHitCollision_Implementation();

  virtual void ServerTemporaryStun_Implementation(float Duration);
  virtual void ServerAddTemporaryMovementSpeed_Implementation(float MovementSpeedBonus, float Duration);
  virtual void CollectResourceOnClient_Implementation(TObjectPtr<UResourceElement> ResourceElement);
  virtual void DepositOnClient_Implementation();
  virtual void FireDinoBumped_Implementation();
  virtual void FireDinoStuned_Implementation();
  void ServerTemporaryStun(float Duration);
  void ServerAddTemporaryMovementSpeed(float MovementSpeedBonus, float Duration);
  void CollectResourceOnClient(UResourceElement* ResourceElement);
  void DepositOnClient();
  void FireDinoBumped();
  void FireDinoStuned();

  bool IsStuned() const;
  void OnMovementBumped();
  void UseConsumable();

  // The roll's share of its extra speed, in [0, 1]: 0 at walking speed (or
  // below), 1 at the roll's top speed; 0 when the roll adds no speed.
  static float RollSpeedFactor(float Speed, float BaseMaximumSpeed, float RollSpeedMultiplier);
  // The camera never looks further down (or up) than this, so "forward" on
  // the ground stays away from the camera.
  static constexpr float MaxCameraPitch = 89.f;

  UCameraComponent* GetCameraComp() const { return CameraComp.Get(); }
  UIslandInteractorComponent* GetInteractorComp() const { return InteractorComp.Get(); }
  USphereComponent* GetHarvestTriggerZone() const { return HarvestTriggerZone.Get(); }
  UConsumableInteratorComponent* GetConsumableInteratorComponent() const { return ConsumableInteratorComponent.Get(); }
  UNiagaraComponent* GetStunFXComponent() const { return StunFXComponent.Get(); }
  UAudioComponent* GetStunAudio() const { return StunAudio.Get(); }
  float GetBaseFieldOfView() const { return BaseFieldOfView; }

  // Not reflected: the controller's camera turn reads and writes them.
  float CurrentCameraYaw = 0.f;
  float TargetCameraYaw = 0.f;
  float BaseFieldOfView = 90.f;
  float TargetFieldOfView = 90.f;
  FDinoBumped OnDinoBumped;
  FDinoStuned OnDinoStuned;

  // The navigation trail's points (the owner's machine fills it). Not
  // attached: the trail stays where it was laid while the dinosaur walks.
  TObjectPtr<USplineComponent> navigationSpline;
  TObjectPtr<UStaticMesh> NavTrailMesh;

 protected:
  void UpdateCamera(float DeltaSeconds);
  void UpdateFieldOfViewAndBlur(float DeltaSeconds);
  void CopyStatsIntoMovement();
  void UpdateStunFeedback();
  AIslandPlayerState* ValidIslandPlayerState() const;

  TObjectPtr<UCameraComponent> CameraComp;
  TObjectPtr<UIslandInteractorComponent> InteractorComp;
  TObjectPtr<USphereComponent> HarvestTriggerZone;
  float CameraTurnSpeed = 10.f;
  float CameraMoveSpeed = 2.f;
  float CameraPitchOffset = -25.f;
  float CameraDistance = 200.f;
  float CameraHeight = 600.f;
  float FOVLerpSpeed = 10.f;
  float FOVMultiplier = 0.1f;
  TObjectPtr<UParticleSystem> Ps;
  TObjectPtr<UNiagaraComponent> StunFXComponent;
  TObjectPtr<UAudioComponent> StunAudio;
  TObjectPtr<UConsumableInteratorComponent> ConsumableInteratorComponent;
  TObjectPtr<USoundBase> DespositSound;

 public:
  float GetCameraMoveSpeed() const { return CameraMoveSpeed; }
};
