/*
 * Ties a player's input, pawn and camera to the minigame's step. BeginPlay sets up the camera and
 * tries to bind to the game state; if that is not there yet, Tick tries again each frame until it
 * is. From then on OnGameStepChanged allows movement at IN_GAME, freezes the pawn at END_GAME and
 * shows the results camera at FINISH. The two debug actions go to the game mode instead.
 */
#include "quarbelt/minigames/QuarbeltMinigamePlayerController.h"

#include "engine/gameframework/Character.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"

AQuarbeltMinigamePlayerController::AQuarbeltMinigamePlayerController() { PrimaryActorTick.bCanEverTick = true; }

void AQuarbeltMinigamePlayerController::BeginPlay() {
  Super::BeginPlay();
  InitLevelCameraManager();
  SetShowMouseCursor(false);
  SetInputMode(EInputMode::GameAndUI);
  // Must come before the binding, which may already set it to true when play has begun.
  CanMove = false;
  BindToGameState();
}

void AQuarbeltMinigamePlayerController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  if (!bBoundToGameState) BindToGameState();
}

bool AQuarbeltMinigamePlayerController::BindToGameState() {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  if (!IsValid(GS)) return false;
  bBoundToGameState = true;
  GS->OnGameStepUpdate.AddUniqueDynamic(this, &ThisClass::OnGameStepChanged);
  // Steps announced before the binding were missed, so the current one is applied by hand. SETUP
  // (1) leaves CanMove false and IN_GAME (2) sets it; END_GAME (3) sets it too, but also freezes
  // the pawn.
  const EGameStep Step = GS->GetGameStep();
  CanMove = Step >= EGameStep::IN_GAME;
  if (Step >= EGameStep::END_GAME) FreezePawn();
  return true;
}

void AQuarbeltMinigamePlayerController::InitLevelCameraManager() {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(this, ALevelCameraManager::StaticClass(), Found);
  if (!Found.empty()) LevelCameraManager = Cast<ALevelCameraManager>(Found.front());
  ALevelCameraManager* M = LevelCameraManager.Get();
  if (!M) return;
  // With the level's cameras in use, the controller must stop choosing its own view target, or
  // possessing a pawn would take the view from them.
  bAutoManageActiveCameraTarget = !useLevelCameraManager;
  if (!useLevelCameraManager) return;
  SwitchCamera(M->GetCameraByIndex(0));
  M->OnCameraUpdated.AddUObject(this, &ThisClass::SwitchCamera);
}

void AQuarbeltMinigamePlayerController::SwitchCamera(AActor* Camera) {
  // A blend time of 0 makes it a straight cut; a null camera keeps the current view.
  if (Camera) SetViewTargetWithBlend(Camera, 0.f);
}

void AQuarbeltMinigamePlayerController::SetupInputComponent() {
  Super::SetupInputComponent();
  UInputComponent* IC = InputComponent.Get();
  IC->BindAction("DebugGame1", IE_Pressed, this, &ThisClass::DebugEndMiniGame);
  IC->BindAction("DebugStartMiniGame", IE_Pressed, this, &ThisClass::DebugStartMiniGame);
}

void AQuarbeltMinigamePlayerController::FreezePawn() {
  auto* Character = GetPawn<ACharacter>();
  UCharacterMovementComponent* Move = Character ? Character->GetCharacterMovement() : nullptr;
  // Without a character there is nothing to stop, and input stays enabled.
  if (!Move) return;
  Move->StopActiveMovement();
  StopMovement();
  DisableInput(this);
}

void AQuarbeltMinigamePlayerController::OnGameStepChanged(EGameStep Step) {
  switch (Step) {
    case EGameStep::IN_GAME:
      CanMove = true;
      break;
    case EGameStep::END_GAME:
      FreezePawn();
      break;
    case EGameStep::FINISH:
      if (ALevelCameraManager* M = LevelCameraManager.Get())
        if (AActor* Result = M->GetCameraByIndex(1)) SwitchCamera(Result);
      break;
    case EGameStep::WAITING:
    case EGameStep::SETUP:
      break;
  }
}

void AQuarbeltMinigamePlayerController::DebugEndMiniGame() {
  UWorld* W = GetWorld();
  // The game mode exists only on the server, so on a client the key does nothing. On the server it
  // takes the same path as the end of the play countdown.
  if (auto* GM = W ? Cast<AMiniGamesGameMode>(W->GetAuthGameMode()) : nullptr) GM->StopPlayer();
}

void AQuarbeltMinigamePlayerController::DebugStartMiniGame() {
  UWorld* W = GetWorld();
  if (auto* GM = W ? Cast<AMiniGamesGameMode>(W->GetAuthGameMode()) : nullptr) GM->DebugStartMiniGame();
}

QB_IMPLEMENT_CLASS(AQuarbeltMinigamePlayerController, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CanMove", &ThisClass::CanMove, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("useLevelCameraManager", &ThisClass::useLevelCameraManager, CPF_Edit | CPF_BlueprintVisible);
  C.Function("OnGameStepChanged");
  C.Function("SwitchCamera");
  C.Function("DebugEndMiniGame");
  C.Function("DebugStartMiniGame");
}
