/*
 * Sets up the classes a dodo catch match runs with and turns two input axes into pawn movement.
 * The game mode's constructor only fills in defaults. The controller binds both axes to small
 * wrappers that meet in MoveAlongView, which checks that movement is allowed before it adds input
 * to the pawn.
 */
#include "content/Blueprints/MiniGameContentClasses.h"

#include "content/Blueprints/MiniGameHUDContentClasses.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

ABP_DodoCatchGameMode::ABP_DodoCatchGameMode() {
  GameStateClass = AMiniGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ABP_DodoCatchController::StaticClass();
  DefaultPawnClass = AQuarbeltCharacter::StaticClass();
  HUDClass = ABP_MiniGameHUD::StaticClass();
  PartyPlayerMax = 4;
  bScoresComputedOnServer = true;  // the dodo's catch zone scores on the server
}

void ABP_DodoCatchController::SetupInputComponent() {
  Super::SetupInputComponent();
  if (UInputComponent* IC = InputComponent.Get()) {
    IC->BindAxis("MoveForward", this, &ThisClass::MoveForward);
    IC->BindAxis("MoveRight", this, &ThisClass::MoveRight);
  }
}

void ABP_DodoCatchController::MoveAlongView(float Value, bool bForward) {
  APawn* P = GetPawn();
  if (!CanMove || !IsValid(P) || Value == 0.f) return;
  // The level's fixed camera when there is one; the world's axes otherwise.
  AActor* View = GetViewTarget();
  // Only the yaw is taken, so a camera tilted downwards still gives level movement. With a yaw of
  // 90, forward (1, 0, 0) becomes (0, 1, 0). A pawn that is its own view target counts as no
  // camera, or its turning would steer its own input.
  const float Yaw = IsValid(View) && View != P ? View->GetActorRotation().Yaw : 0.f;
  const FRotator Facing(0.f, Yaw, 0.f);
  P->AddMovementInput(Facing.RotateVector(bForward ? FVector(1.f, 0.f, 0.f) : FVector(0.f, 1.f, 0.f)), Value);
}

QB_IMPLEMENT_CLASS_NAMED(ABP_DodoCatchGameMode, "BP_DodoCatchGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DodoCatchController, "BP_DodoCatchController", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Function("MoveForward");
  C.Function("MoveRight");
}
