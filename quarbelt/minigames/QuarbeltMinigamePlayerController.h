#pragma once
// Each player's controller in a minigame: the view from the level's cameras,
// whether the pawn may move (from play on), and the freeze when play stops.
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/modes/LevelCameraManager.h"
#include "quarbelt/minigames/MiniGameState.h"

class AQuarbeltMinigamePlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(AQuarbeltMinigamePlayerController, ACustomQuarbeltPlayerController)
  AQuarbeltMinigamePlayerController();
  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;
  void Destroyed() override { APlayerController::Destroyed(); }

  bool GetCanMove() const { return CanMove; }
  ALevelCameraManager* GetLevelCameraManager() const { return LevelCameraManager.Get(); }
  bool useLevelCameraManager = true;

 protected:
  void SetupInputComponent() override;
  void OnGameStepChanged(EGameStep _stepActual);
  void DebugEndMiniGame();
  void DebugStartMiniGame();
  void InitLevelCameraManager();
  // Binds to the game state once it is there and takes up its current step,
  // so a player who arrives during play may move at once.
  bool BindToGameState();
  // Movement stopped and input disabled for the rest of the map.
  void FreezePawn();

  bool CanMove = false;
  TObjectPtr<ALevelCameraManager> LevelCameraManager;
  bool bBoundToGameState = false;

 private:
  void SwitchCamera(AActor* _currentCamera);
};
