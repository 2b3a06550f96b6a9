/*
 * Declares the dinosaur's remote calls, its local controls and the state behind them. Each remote
 * call is a pair: the plain name sends the request, and the virtual _Implementation does the work
 * on the receiving side, so a subclass overrides the latter. Emote and slide are replicated, while
 * the bump flag is kept by each machine through events. The component pointers are set in the
 * constructor and shared by the getters and forwarding methods.
 */
#pragma once
// The playable dinosaur of every networked mode: two skinned parts (body and
// head) with one accessory each, dressed by its skin component, moving with
// the rolling movement component.
#include "engine/audio/AudioComponent.h"
#include "engine/gameframework/Character.h"
#include "engine/world/TimerManager.h"
#include "quarbelt/framework/dinosaur/AcceleratingAbilityMC.h"
#include "quarbelt/framework/dinosaur/SkinActorComponent.h"

class APlayerState;

// The values travel over the network as part of CmdSetEmote and the replicated emoteState, so both
// ends must agree on the numbers.
enum class EEmote : uint8 { NONE = 0, WIN = 1, DEFEAT = 2, STUN = 3, TAUNT = 4 };
QB_DECLARE_ENUM(EEmote)

QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerState, const APlayerState*);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnStamina, float);

class AQuarbeltCharacter : public ACharacter {
 public:
  QB_CLASS(AQuarbeltCharacter, ACharacter)
  AQuarbeltCharacter();

  void BeginPlay() override;
  void PossessedBy(AController* NewController) override;
  void OnRep_PlayerState() override;

  void SetSkinMaterialIndex(int32 newIndex);
  virtual void SetSkinMaterialIndex_Implementation(int32 newIndex);
  void SetSkinPlayerDTO(const FSkinPlayerDTO& NewSkinDTO);
  virtual void SetSkinPlayerDTO_Implementation(const FSkinPlayerDTO& NewSkinDTO);
  void SetActualStamina(float value);
  virtual void SetActualStamina_Implementation(float value);
  void CmdSetEmote(EEmote _emoteState);
  virtual void CmdSetEmote_Implementation(EEmote _emoteState);
  void ResetBumped();
  virtual void ResetBumped_Implementation();
  void MulticastTeleporte(FVector NewPosition, FRotator NewRotator);
  virtual void MulticastTeleporte_Implementation(FVector NewPosition, FRotator NewRotator);
  virtual void ServerAddScore(float _valueToAdd);
  // Empty hook for subclasses, bound only on the server, when a roll hits something hard.
  virtual void OnRollHardHitCollision() {}

  void StartAccelerating();
  void StopAccelerating();
  void StartRollSound();
  void StopRollSound();
  void SetEmote(EEmote _emoteState);
  void SetIsSlide(bool _value);
  // Gives 0 when there is no movement component, which callers cannot tell from exhausted stamina.
  float GetActualStamina() const;
  EEmote GetEmoteActual() const { return emoteState; }
  bool GetIsSlide() const { return IsSlide; }
  bool IsBumped() const { return bIsBumped; }

  // Stat hooks: the stat manager scales walking and rolling through these.
  virtual float GetWalkSpeedFactor() const { return 1.f; }
  virtual float GetRollSpeedFactor() const { return 1.f; }

  USkeletalMeshComponent* GetHeadMesh() const { return headSK.Get(); }
  USkinActorComponent* GetSkinComponent() const { return skinActorComponent.Get(); }
  UAcceleratingAbilityMC* GetAcceleratingMovement() const { return acceleratingMovementComponent.Get(); }
  UAudioComponent* GetRollSoundComponent() const { return RollSoundComponent.Get(); }

  FOnPlayerState OnPlayerState;
  FOnStamina OnStamina;

 protected:
  void Mylanded(const FHitResult& Hit);
  void OnBumped();
  void ResetBumpedSpeed();

  // True from the bump until the landing is handled, not until walking is possible again.
  bool bIsBumped = false;
  EEmote emoteState = EEmote::NONE;
  // The same object that the base class holds as its character movement, kept here under its own
  // type to spare a cast.
  TObjectPtr<UAcceleratingAbilityMC> acceleratingMovementComponent;
  TObjectPtr<UAudioComponent> RollSoundComponent;
  TObjectPtr<USkeletalMeshComponent> headSK;
  TObjectPtr<UStaticMeshComponent> HeadAccessoryMesh;
  TObjectPtr<UStaticMeshComponent> BodyAccessoryMesh;
  bool IsSlide = false;
  TObjectPtr<USkinActorComponent> skinActorComponent;
  // One handle for all bumps, so at most one recovery timer is pending.
  FTimerHandle BumpResetTimerHandle;
};
