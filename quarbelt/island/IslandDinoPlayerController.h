#pragma once
// The island's player controller. On the owning client it turns input into
// the island dinosaur's movement, camera turn, interaction, roll and
// consumable use, shows the task and tutorial windows, and shows and feeds
// the harvesting quick-time event. On the server it runs a harvest: it
// records the harvestable, spawns the companion, and ends the harvest with
// the event's result. It carries the claim road too (the owning client asks,
// the server checks that the player state is its own and hands the claim to
// the island game state).
//
// The server decides a harvest alone: it starts one only for a harvestable in
// this player's range, spawns one companion for it, and takes a success only
// for the harvest under way once its tool's start delay has passed. A harvest
// that cannot be shown (no quick-time event, no tool, no companion) ends at
// once as a failure, so nobody is left harvesting.
#include "engine/world/TimerManager.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "engine/assets/CurveFloat.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/gameframework/Timeline.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/NavigationTrail.h"
#include "quarbelt/island/QTEWidget.h"

class AIslandPlayerState;
class AIslandDinoCharacter;
class AIslandHarvestable;
class AQRBCompanionPawn;
class AQRBCompanionController;
class AIslandDinoHUD;

class AIslandDinoPlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(AIslandDinoPlayerController, ACustomQuarbeltPlayerController)
  EClaimTaskResult CheckClaimTask(const FGuid& TaskId);
  void ClaimTask(const FGuid& TaskId);
  void ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* IslandPlayerState);

  void BeginPlay() override;
  void OnPossess(APawn* InPawn) override;
  void PreClientTravel(const std::string& PendingURL, bool bIsSeamlessTravel) override;

  // The harvest's remote calls (reliable).
  void ServerStartHarvesting(AIslandHarvestable* Harvestable);
  void ServerEndQTE(EQTEResult Result);
  void ServerStartHarvestingQTE(UClass* QTEWidgetClass, AIslandHarvestable* Harvestable);
  void ClientStartHarvestingQTE(UClass* QTEWidgetClass, AIslandHarvestable* Harvestable);
  void ServerQTEStep();
  void ClientCancelQTE();
  void ClientDisableInput();
  void ServerDisableInput();

  virtual void ServerStartHarvesting_Implementation(TObjectPtr<AIslandHarvestable> Harvestable);
  virtual void ServerEndQTE_Implementation(EQTEResult Result);
  virtual void ServerStartHarvestingQTE_Implementation(TSubclassOf<UQTEWidget> QTEWidgetClass,
                                                       TObjectPtr<AIslandHarvestable> Harvestable);
  virtual void ClientStartHarvestingQTE_Implementation(TSubclassOf<UQTEWidget> QTEWidgetClass,
                                                       TObjectPtr<AIslandHarvestable> Harvestable);
  virtual void ServerQTEStep_Implementation();
  virtual void ClientCancelQTE_Implementation();
  virtual void ClientDisableInput_Implementation();
  virtual void ServerDisableInput_Implementation();
  virtual void ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> IslandPlayerState);

  // The quick-time event's ends (owning client).
  void OnServerStartHarvestingQTE();
  void OnCurrentQTEStep();
  void OnCurrentQTEFinish(EQTEResult QTEResult);
  // Server: what cancels a running quick-time event.
  void OnMatchStateChanged(const FName& MatchState);
  void OnIslandDinoBumped();
  void OnIslandDinoStuned();
  AQRBCompanionController* GetCompanionController() const;

  // Windows (owning client).
  void OpenTasksUI();
  void CloseTaskUI();
  void OnDeliveryTaskClosed();
  void OpenTutorialWidget();
  void CloseTutorialWidget();
  void OnTutorialWidgetClosed();

  // Input handlers (owning client).
  void MoveForward(float Value);
  void MoveRight(float Value);
  void TurnX(float Value);
  void PrimaryAction();
  void UseConsumable();
  void InputAcceleratingPressed();
  void InputAcceleratingReleased();
  void CancelQTE();
  void QTEMashing1();
  void QTEMashing2();
  void QTEPressurePressed();
  void QTEPressureReleased();
  void QTEGaugeAxis(float Value);

  // Server: a harvest may start on Harvestable for this player (it has a
  // harvest left and this player's interactor has it in range now).
  bool CanHarvest(AIslandHarvestable* Harvestable) const;
  // Server: the steps taken from this player's quick-time event during the
  // harvest under way (none before its start delay).
  int32 GetAcceptedQTESteps() const { return AcceptedQTESteps; }
  UQTEWidget* GetCurrentQTEWidget() const { return GetValid(CurrentQTEWdget); }
  AIslandHarvestable* GetCurrentHarvestingHarvestable() const;
  AQRBCompanionPawn* GetCurrentCompanion() const;

  // Set by the server from the start of a harvest to its end; replicated.
  bool bIsHarvesting = false;
  TObjectPtr<UQTEWidget> CurrentQTEWdget;
  TObjectPtr<AIslandHarvestable> CurrentHarvestingHarvestable;
  TObjectPtr<AQRBCompanionPawn> CurrentCompanion;
  TSubclassOf<UQTEWidget> DebugQTEWidgetClass;
  TSubclassOf<AQRBCompanionPawn> QRBCompanionClass;
  FTimerHandle StartHarvestingTimer;

 protected:
  void SetupInputComponent() override;
  // The possessed island dinosaur, when the pawn is one.
  AIslandDinoCharacter* GetIslandPawn() const;
  void MoveAlongCamera(float Value, bool bForward);
  AIslandDinoHUD* GetIslandHUD() const;
  // The running quick-time event, when input may reach it.
  UQTEWidget* RunningQTE() const;
  void StopPawnMovement() const;
  void SetAccelerating(bool bAccelerating);
  // Server: the harvest under way is over; the companion leaves, the harvestable
  // gets its harvest on success.
  void EndHarvest(EQTEResult Result);
  void RestoreGameInput();

 private:
  // Server bookkeeping of the harvest under way.
  bool bCompanionSpawnedForHarvest = false;
  float SuccessAllowedFrom = 0.f;
  int32 AcceptedQTESteps = 0;

  // ---- Navigation trail and debug commands (IslandDinoPlayerControllerTrail.cpp) ----
 public:
  AIslandDinoPlayerController();
  void Tick(float DeltaSeconds) override;

  // Owning client: fills the character's spline with the server's path and
  // shows, switches or hides the trail.
  void GetPathNavTrail(const std::vector<FVector>& _pathPoints, AIslandDinoCharacter* _dinoChar,
                       eNavRefPoint _NewrefPoint);
  virtual void GetPathNavTrail_Implementation(std::vector<FVector> _pathPoints,
                                              TObjectPtr<AIslandDinoCharacter> _dinoChar, eNavRefPoint _NewrefPoint);
  // Server: finds the path to the landmark for this player.
  void methodeServ(eNavRefPoint _RefPoint);
  virtual void methodeServ_Implementation(eNavRefPoint _RefPoint);

  // Console commands: they run where typed and go through the player state's
  // granting calls, which the server refuses from a client unless the host
  // allows client debug commands.
  void DebugAddAllResource(int32 Count);
  void DebugAddConsumable(std::string ConsumableId);
  void DebugAddEnergy(int32 Count);
  void DebugAddResource(std::string ResourceId, int32 Count);
  void DebugAddUpgrade(std::string UpgradeId, EUpgradeTier tier);
  void DebugDisplayConsumableIds() {}
  void DebugDisplayResourceIds() {}
  void DebugDisplayUpgradesIds() {}
  // A test quick-time event on this player's screen; it harvests nothing.
  void DebugStartQTE();

  // Debug keys: on the host only (clients have no game mode).
  void DebugEndGame();
  void DebugGame1();
  void DebugGame2();
  void DebugGame3();
  void DebugGame4();

  bool IsNavTrailVisible() const { return IsVisible; }
  eNavRefPoint GetCurrentNavRefPoint() const { return CurrentNavRefPoint; }
  const std::vector<TObjectPtr<AActor>>& GetNavTrailSparkles() const { return NavTrailSparkles; }
  const FTimeline& GetNavTrailTimeline() const { return NavTrailTimeline; }
  UQTEWidget* GetDebugQTEWidget() const { return GetValid(DebugQTEWidget); }

  TObjectPtr<UCurveFloat> CurveFloat;
  TSubclassOf<ASparkleNavigation> SparkleNavigationCLass;

 private:
  void ShowNavigationTrail(eNavRefPoint _RefPoint);
  void GenerateNavSpline(eNavRefPoint _RefPoint);
  void GenerateNavPath(eNavRefPoint _NewrefPoint);
  void TimeLineProgress(float _Vlaue);
  // BeginPlay's part: the trail's float track, when there is a curve.
  void SetupNavTrailTimeline();
  // SetupInputComponent's part: the trail keys, the debug keys and the test
  // quick-time event's input.
  void BindTrailAndDebugInput(UInputComponent& IC);
  void DestroyNavTrailSparkles();
  void DebugPlayMiniGame(FName Row);
  void OnDebugQTEFinish(EQTEResult QTEResult);
  static void DescribeTrailAndDebug(FClassBuilder<AIslandDinoPlayerController>& C);

  std::vector<TObjectPtr<USplineMeshComponent>> navSplineMeshes;
  bool IsVisible = false;
  FVector StartLoc;
  FVector EndLoc;
  FTimeline NavTrailTimeline;
  eNavRefPoint CurrentNavRefPoint = eNavRefPoint::NONE;
  std::vector<TObjectPtr<AActor>> NavTrailSparkles;
  float NavTrailDuration = 2.5f;
  TObjectPtr<UQTEWidget> DebugQTEWidget;
};
