#pragma once
// The campaign's end, played by every machine on its own once its copy of
// the match state says the match has ended: a cut to the launch pad, the
// rockets of the players taking off, a race in which each player's count
// climbs to the player's energy and every rocket but the winner's crashes
// when its count gets there, then the credits with the winner in full
// screen. Nothing here is sent: the machines agree because the energies and
// player indices they read are replicated.
//
// Player index i (0 to 3) has rocket StartRockets[i], capture camera
// FlyingCamera[i], flying position RocketsFlyingPositions[i], picture
// RenderTargets[i] and count IncrementScoresPlayer[i]; whatever is missing
// for an index is skipped for that player, and higher indices get none.
#include "engine/assets/SoundBase.h"
#include "engine/gameframework/CameraComponent.h"
#include "engine/gameframework/SceneCapture.h"
#include "engine/ui/Widgets.h"
#include "quarbelt/island/IslandRocket.h"

class AIslandPlayerState;
class AIslandGameState;

enum class ECinematicEndStep : uint8 { NONE = 0, COUNTDOWN = 1, ROCKET_START = 2, ROCKET_FLY = 3, CREDIT = 4 };
QB_DECLARE_ENUM(ECinematicEndStep)

QB_DYNAMIC_MULTICAST_DELEGATE(FOnStepCinematic, ECinematicEndStep);

class ACinematicEndActor : public AActor {
 public:
  QB_CLASS(ACinematicEndActor, AActor)
  ACinematicEndActor();
  static constexpr int32 MaxRockets = 4;

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  float GetScoreByIndex(int32 _index) const;
  ECinematicEndStep GetActualStep() const { return ActualStep; }
  AIslandPlayerState* GetWinner() const { return Winner.Get(); }
  int32 GetWinnerID() const { return WinnerID; }
  float GetIncrementSpeed() const { return IncrementSpeed; }
  const std::vector<float>& GetIncrementScoresPlayer() const { return IncrementScoresPlayer; }
  const std::vector<TObjectPtr<UTextureRenderTarget2D>>& GetRenderTargets() const { return RenderTargets; }

  float CountDownTimer = 1.f;
  float RocketStartTimer = 5.f;
  float RocketFlyTimer = 9.f;
  std::vector<TObjectPtr<AIslandRocket>> StartRockets;
  FOnStepCinematic OnStepCinematic;
  float OffsetBetweenRockets = 5000.f;
  float FowardPositionRockets = 7500.f;
  float DownPositionRockets = -100.f;
  float FOVAngle = 25.f;
  TObjectPtr<USoundBase> EndMusicSound;
  TObjectPtr<USceneComponent> RootSceneComponent;
  TObjectPtr<USceneComponent> LaunchingComponent;
  TObjectPtr<UCameraComponent> LaunchingCamera;
  TObjectPtr<USceneComponent> FlyingComponent;
  std::vector<TObjectPtr<USceneCaptureComponent2D>> FlyingCamera;
  std::vector<TObjectPtr<USceneComponent>> RocketsFlyingPositions;

 protected:
  void SetActualStep(ECinematicEndStep _nextStep);
  void StepUpdated();
  void OnRep_Step();

  float Timer = 0.f;
  ECinematicEndStep ActualStep = ECinematicEndStep::NONE;
  ECinematicEndStep PreviousStep = ECinematicEndStep::NONE;
  std::vector<TObjectPtr<UTextureRenderTarget2D>> RenderTargets;
  TObjectPtr<AIslandPlayerState> Winner;
  int32 WinnerID = 0;
  std::vector<float> IncrementScoresPlayer;
  float IncrementSpeed = 0.f;

 private:
  void InitScore();
  void IncrementScore(float DeltaTime);
  void SetValue();

  void EnterCountdown();
  void EnterRocketStart();
  void EnterRocketFly();
  void EnterCredit();
  AIslandGameState* GetIslandGameState() const;
  // Entry I of Items when I is a player index the sequence serves and the entry is valid.
  template <class T>
  static T* ForPlayer(const std::vector<TObjectPtr<T>>& Items, int32 I);
  // A picture of that size, cleared to blue until a camera draws into it;
  // null when the machine cannot make it.
  UTextureRenderTarget2D* MakeRenderTarget(int32 Width, int32 Height);
};

// The end of the campaign on the local player's screen; content shows the
// actor's pictures, counts and winner.
class UEndGameCinematicWidget : public UUserWidget {
 public:
  QB_CLASS(UEndGameCinematicWidget, UUserWidget)
  ACinematicEndActor* GetCinematicEndActor() const { return cinematicEndActor.Get(); }

 protected:
  friend class AIslandDinoHUD;
  // Content events, raised once the actor is set: Refresh, then RegisterEvent.
  virtual void RegisterEvent() {}
  virtual void Refresh() {}

  TObjectPtr<ACinematicEndActor> cinematicEndActor;
};
