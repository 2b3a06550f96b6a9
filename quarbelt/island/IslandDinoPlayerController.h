#pragma once
// The island's player controller. On the owning client it turns input into
// the island dinosaur's movement, camera turn, interaction and consumable
// use; it carries the claim road (the owning client asks, the server checks
// that the player state is its own and hands the claim to the island game
// state); the server's harvest flag blocks every other interaction.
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

class AIslandDinoPlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(AIslandDinoPlayerController, ACustomQuarbeltPlayerController)
  EClaimTaskResult CheckClaimTask(const FGuid& TaskId);
  void ClaimTask(const FGuid& TaskId);
  void ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* IslandPlayerState);
  virtual void ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> IslandPlayerState);
  void BeginPlay() override;

  // Input handlers (owning client).
  void MoveForward(float Value);
  void MoveRight(float Value);
  void TurnX(float Value);
  void PrimaryAction();
  void UseConsumable();

  // Set by the server from the start of a harvest to its end; replicated.
  bool bIsHarvesting = false;

 protected:
  void SetupInputComponent() override;
  // The possessed island dinosaur, when the pawn is one.
  AIslandDinoCharacter* GetIslandPawn() const;
  void MoveAlongCamera(float Value, bool bForward);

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
  TSubclassOf<UQTEWidget> DebugQTEWidgetClass;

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
