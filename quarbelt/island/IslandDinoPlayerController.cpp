/*
 * Turns the player's input into movement, camera turns, interaction and a networked harvest, and
 * opens the island's windows. A harvest is a relay: the server checks the target and marks the
 * harvest, spawns a companion, has the client play the event, then takes the client's result and
 * lets EndHarvest clear the state. The server sets and clears bIsHarvesting, and replication
 * brings it to the client, where it blocks moving, rolling and consumables. A bump, a stun or the
 * day's end makes the client drop the event and report a failure.
 */
#include "quarbelt/island/IslandDinoPlayerController.h"

#include <cmath>

#include "engine/gameframework/HUD.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/island/DeliveryTaskWidgets.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/IslandHarvestable.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/QRBCompanionPawn.h"
#include "quarbelt/island/TutorialWidgets.h"

// Unknown is the answer while either the game state or the player state has not arrived.
EClaimTaskResult AIslandDinoPlayerController::CheckClaimTask(const FGuid& TaskId) {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  auto* PS = GetPlayerState<AIslandPlayerState>();
  return GS && PS ? GS->CheckClaimTask(TaskId, PS) : EClaimTaskResult::Unknown;
}

void AIslandDinoPlayerController::ClaimTask(const FGuid& TaskId) {
  if (auto* PS = GetPlayerState<AIslandPlayerState>()) ServerTryToClaimTask(TaskId, PS);
}

void AIslandDinoPlayerController::ServerTryToClaimTask(const FGuid& TaskId, AIslandPlayerState* PS) {
  QB_REMOTE(ServerTryToClaimTask, TaskId, PS);
}

void AIslandDinoPlayerController::ServerTryToClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> PS) {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  // Only for this player's own state: a client cannot claim on someone else's account.
  if (!GS || !PS || PS.Get() != GetPlayerState<AIslandPlayerState>()) return;
  GS->ServerClaimTask(TaskId, PS.Get());
}

// --- start and possession ---------------------------------------------------

void AIslandDinoPlayerController::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  // Only the server follows the match state; it cancels through a client call, so clients need no
  // binding of their own.
  if (HasAuthority() && W)
    if (auto* GS = Cast<AIslandGameState>(W->GetGameState()); IsValid(GS))
      GS->OnMatchState.AddUniqueDynamic(this, &ThisClass::OnMatchStateChanged);
  // Begins in game input even if the screen before this one left the cursor showing.
  RestoreGameInput();
  SetupNavTrailTimeline();
}

// The engine calls this on the server, so the bump and stun handlers are bound there. AddUnique
// covers possessing the same dinosaur again.
void AIslandDinoPlayerController::OnPossess(APawn* InPawn) {
  Super::OnPossess(InPawn);
  if (auto* Dino = Cast<AIslandDinoCharacter>(InPawn); IsValid(Dino)) {
    Dino->OnDinoBumped.AddUniqueDynamic(this, &ThisClass::OnIslandDinoBumped);
    Dino->OnDinoStuned.AddUniqueDynamic(this, &ThisClass::OnIslandDinoStuned);
  }
}

void AIslandDinoPlayerController::PreClientTravel(const std::string& PendingURL, bool bIsSeamlessTravel) {
  Super::PreClientTravel(PendingURL, bIsSeamlessTravel);
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  // The next minigame's explanation shows while the travel runs.
  if (AIslandDinoHUD* HUD = GetIslandHUD(); HUD && GS) HUD->CreateWidgetTutoMiniGame(GS->GetMiniGameDataAsset());
}

// --- input --------------------------------------------------------------------

void AIslandDinoPlayerController::SetupInputComponent() {
  Super::SetupInputComponent();
  UInputComponent* IC = InputComponent.Get();
  if (!IC) return;
  // Axis handlers run every frame, with 0 while the stick or key is idle, so they must accept
  // zero; action handlers run once per press or release.
  IC->BindAxis("MoveForward", this, &ThisClass::MoveForward);
  IC->BindAxis("MoveRight", this, &ThisClass::MoveRight);
  IC->BindAction("PrimaryAction", IE_Pressed, this, &ThisClass::PrimaryAction);
  IC->BindAxis("TurnX", this, &ThisClass::TurnX);
  IC->BindAction("DebugOpenTasks", IE_Pressed, this, &ThisClass::OpenTasksUI);
  // Press and release are both bound because the roll lasts as long as the key is held.
  IC->BindAction("AcceleratingAbility", IE_Pressed, this, &ThisClass::InputAcceleratingPressed);
  IC->BindAction("AcceleratingAbility", IE_Released, this, &ThisClass::InputAcceleratingReleased);
  IC->BindAction("UseConsumable", IE_Pressed, this, &ThisClass::UseConsumable);
  IC->BindAction("MenuBack", IE_Pressed, this, &ThisClass::CancelQTE);
  IC->BindAction(QTEInputNames::Mashing1, IE_Pressed, this, &ThisClass::QTEMashing1);
  IC->BindAction(QTEInputNames::Mashing2, IE_Pressed, this, &ThisClass::QTEMashing2);
  IC->BindAction(QTEInputNames::Pressure, IE_Pressed, this, &ThisClass::QTEPressurePressed);
  IC->BindAction(QTEInputNames::Pressure, IE_Released, this, &ThisClass::QTEPressureReleased);
  IC->BindAxis(QTEInputNames::GaugeAxis, this, &ThisClass::QTEGaugeAxis);
  BindTrailAndDebugInput(*IC);
}

// Null stands for no pawn, a pawn of another type or one being destroyed, so the input handlers
// need only this one check.
AIslandDinoCharacter* AIslandDinoPlayerController::GetIslandPawn() const {
  auto* P = Cast<AIslandDinoCharacter>(GetPawn());
  return IsValid(P) ? P : nullptr;
}

void AIslandDinoPlayerController::MoveForward(float Value) { MoveAlongCamera(Value, true); }
void AIslandDinoPlayerController::MoveRight(float Value) { MoveAlongCamera(Value, false); }

void AIslandDinoPlayerController::MoveAlongCamera(float Value, bool bForward) {
  AIslandDinoCharacter* P = GetIslandPawn();
  // The replicated harvest flag stops movement on the client too, and an idle axis ends here
  // without adding input.
  if (!P || bIsHarvesting || !P->GetController() || Value == 0.f) return;
  UCameraComponent* Cam = P->GetCameraComp();
  if (!Cam) return;
  FVector Dir = bForward ? Cam->GetForwardVector() : Cam->GetRightVector();
  Dir.Z = 0.f;
  // Flattening a steep view leaves a short vector: at a pitch of -89 degrees its ground length is
  // about 0.017. The factor of 100 raises that to about 1.7, so a full press still gives at least
  // one unit of input.
  P->AddMovementInput(Dir, Value * 100.f, false);
}

void AIslandDinoPlayerController::TurnX(float Value) {
  AIslandDinoCharacter* P = GetIslandPawn();
  UWorld* W = GetWorld();
  if (!P || !W) return;
  // Only the target moves here; the character's UpdateCamera eases the current yaw after it. The
  // frame time makes the turn independent of the frame rate.
  P->TargetCameraYaw += Value * P->GetCameraMoveSpeed() * W->GetDeltaSeconds();
  // Both yaws shift by a full turn together, which keeps the gap that the easing works on: a
  // target of 361 and a current yaw of 350 become 1 and -10, still 11 apart. Wrapping the target
  // alone would send the camera almost a full turn backwards.
  if (P->TargetCameraYaw >= 360.f) {
    P->TargetCameraYaw -= 360.f;
    P->CurrentCameraYaw -= 360.f;
  } else if (P->TargetCameraYaw <= -360.f) {
    P->TargetCameraYaw += 360.f;
    P->CurrentCameraYaw += 360.f;
  }
}

void AIslandDinoPlayerController::PrimaryAction() {
  AIslandDinoCharacter* P = GetIslandPawn();
  UIslandInteractorComponent* I = P ? P->GetInteractorComp() : nullptr;
  // Held back during a harvest, so the key cannot begin another interaction while the event plays.
  if (I && !bIsHarvesting) I->InteractWithNearestInteractible();
  // The same key skips the cinematic, harvesting or not.
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  if (GS && GS->CanSkipCinematic)
    if (auto* GI = GetGameInstance<UQuarbeltGameInstance>()) GI->EndSessionBP();
}

void AIslandDinoPlayerController::UseConsumable() {
  AIslandDinoCharacter* P = GetIslandPawn();
  if (P && !bIsHarvesting) P->UseConsumable();
}

void AIslandDinoPlayerController::InputAcceleratingPressed() { SetAccelerating(true); }
void AIslandDinoPlayerController::InputAcceleratingReleased() { SetAccelerating(false); }

void AIslandDinoPlayerController::SetAccelerating(bool bAccelerating) {
  AIslandDinoCharacter* P = GetIslandPawn();
  // Null covers a missing pawn, a missing movement component and a harvest under way, so no roll
  // starts during the event.
  UAcceleratingAbilityMC* MC = P && !bIsHarvesting ? P->GetAcceleratingMovement() : nullptr;
  if (!MC) return;
  MC->InputAccelerating = bAccelerating;
  if (bAccelerating)
    MC->StartAcceleratingServer();
  else
    MC->StopAcceleratingServer();
}

// The widget is held from the moment it is created but started only after the tool's delay, so
// keys pressed in between are not forwarded.
UQTEWidget* AIslandDinoPlayerController::RunningQTE() const {
  UQTEWidget* W = GetValid(CurrentQTEWdget);
  return W && W->IsRunning() ? W : nullptr;
}

void AIslandDinoPlayerController::QTEMashing1() {
  if (UQTEWidget* W = RunningQTE()) W->ForwardSecondaryAction1();
}
void AIslandDinoPlayerController::QTEMashing2() {
  if (UQTEWidget* W = RunningQTE()) W->ForwardSecondaryAction2();
}
void AIslandDinoPlayerController::QTEPressurePressed() {
  if (UQTEWidget* W = RunningQTE()) W->ForwardMainAction(IE_Pressed);
}
void AIslandDinoPlayerController::QTEPressureReleased() {
  if (UQTEWidget* W = RunningQTE()) W->ForwardMainAction(IE_Released);
}
void AIslandDinoPlayerController::QTEGaugeAxis(float Value) {
  if (UQTEWidget* W = RunningQTE()) W->ForwardHorizontalAxis(Value);
}

void AIslandDinoPlayerController::CancelQTE() {
  // A client function called on the owning client runs there directly, so the menu key takes the
  // same path as a cancel sent by the server.
  if (IsValid(CurrentQTEWdget.Get())) ClientCancelQTE();
}

// --- the harvest ------------------------------------------------------------------

AIslandHarvestable* AIslandDinoPlayerController::GetCurrentHarvestingHarvestable() const {
  return GetValid(CurrentHarvestingHarvestable);
}
AQRBCompanionPawn* AIslandDinoPlayerController::GetCurrentCompanion() const { return GetValid(CurrentCompanion); }

// Asked twice for one request, by the validator registered below and again in the body of
// ServerStartHarvesting. It does not look at the stun or at a running harvest; the body tests
// those.
bool AIslandDinoPlayerController::CanHarvest(AIslandHarvestable* H) const {
  AIslandDinoCharacter* P = GetIslandPawn();
  UIslandInteractorComponent* I = P ? P->GetInteractorComp() : nullptr;
  return I && IsValid(H) && H->HasHarvestLeft() && I->IsInReach(H);
}

// Called on the server once the companion is there and on the client when the event arrives, so
// the pawn stops on both sides.
void AIslandDinoPlayerController::StopPawnMovement() const {
  AIslandDinoCharacter* P = GetIslandPawn();
  if (UCharacterMovementComponent* M = P ? P->GetCharacterMovement() : nullptr) M->StopActiveMovement();
}

void AIslandDinoPlayerController::ServerStartHarvesting(AIslandHarvestable* H) { QB_REMOTE(ServerStartHarvesting, H); }

void AIslandDinoPlayerController::ServerStartHarvesting_Implementation(TObjectPtr<AIslandHarvestable> H) {
  AIslandDinoCharacter* P = GetIslandPawn();
  // A refusal is silent: nothing is sent back and the client simply sees no event.
  if (!P || P->IsStuned() || bIsHarvesting || !CanHarvest(H.Get())) return;
  CurrentHarvestingHarvestable = H;
  bCompanionSpawnedForHarvest = false;
  AcceptedQTESteps = 0;
  // Before the event is asked for: a harvest that cannot be shown ends inside that call.
  bIsHarvesting = true;
  // Infinity means that no success counts yet; the real time is set once the companion exists and
  // the event can be shown.
  SuccessAllowedFrom = std::numeric_limits<float>::infinity();
  ServerStartHarvestingQTE(H->GetHarvestQTEWidgetClass(), H.Get());
}

void AIslandDinoPlayerController::ServerStartHarvestingQTE(UClass* QTEWidgetClass, AIslandHarvestable* H) {
  QB_REMOTE(ServerStartHarvestingQTE, TSubclassOf<UQTEWidget>(QTEWidgetClass), H);
}

// The class argument is unnamed and unused. The widget class is read again from the target, so the
// caller's value does not decide what is shown.
void AIslandDinoPlayerController::ServerStartHarvestingQTE_Implementation(TSubclassOf<UQTEWidget>,
                                                                          TObjectPtr<AIslandHarvestable> H) {
  AIslandDinoCharacter* P = GetIslandPawn();
  AIslandHarvestable* Target = GetValid(H);
  // For the harvest under way only, and one companion per harvest.
  if (!P || !Target || !bIsHarvesting || Target != GetCurrentHarvestingHarvestable() || bCompanionSpawnedForHarvest)
    return;
  // Set before the spawn, so a spawn that fails also uses up this harvest's one attempt.
  bCompanionSpawnedForHarvest = true;
  UWorld* W = GetWorld();
  const USceneComponent* Root = Target->GetRootComponent();
  UClass* CompanionClass = QRBCompanionClass.Get();
  // The companion appears at the harvestable's root transform. Any condition that fails here gives
  // null, which the test further down turns into a failed harvest.
  CurrentCompanion = W && CompanionClass && CompanionClass->IsChildOf(AQRBCompanionPawn::StaticClass())
                         ? W->SpawnActor<AQRBCompanionPawn>(CompanionClass,
                                                            Root ? Root->GetComponentLocation() : FVector(),
                                                            Root ? Root->GetComponentRotation() : FRotator())
                         : nullptr;
  AQRBCompanionPawn* Companion = GetCurrentCompanion();
  UHarvestTool* Tool = Target->GetHarvestTool();
  UClass* QTEClass = Target->GetHarvestQTEWidgetClass();
  const bool bShowable = QTEClass && QTEClass->IsChildOf(UQTEWidget::StaticClass()) && Tool;
  if (Companion) {
    StopPawnMovement();
    Companion->ServerSetHarvestTool(Tool);
  }
  // Without a companion or a showable event the client would have no result to report, and
  // bIsHarvesting would keep the player standing still.
  if (!Companion || !bShowable) {
    EndHarvest(EQTEResult::qteFailed);
    return;
  }
  // At server time 100 with a start delay of 1.5 s, steps and success count from 101.5 on. The
  // client waits the same delay before it starts the event.
  SuccessAllowedFrom = W ? W->GetTimeSeconds() + UHarvestTool::StartDelayOf(Tool) : 0.f;
  ClientStartHarvestingQTE(QTEClass, Target);
}

void AIslandDinoPlayerController::ClientStartHarvestingQTE(UClass* QTEWidgetClass, AIslandHarvestable* H) {
  QB_REMOTE(ClientStartHarvestingQTE, TSubclassOf<UQTEWidget>(QTEWidgetClass), H);
}

void AIslandDinoPlayerController::ClientStartHarvestingQTE_Implementation(TSubclassOf<UQTEWidget> QTEWidgetClass,
                                                                          TObjectPtr<AIslandHarvestable> H) {
  StopPawnMovement();
  // A widget still held belongs to an event in progress, so a second one is not laid over it.
  if (IsValid(CurrentQTEWdget.Get())) return;
  UClass* Class = QTEWidgetClass.Get();
  auto* W = Class && Class->IsChildOf(UQTEWidget::StaticClass())
                ? Cast<UQTEWidget>(UUserWidget::CreateWidgetInstance(static_cast<APlayerController&>(*this), Class))
                : nullptr;
  if (!W) {
    // Nothing to play: the harvest ends here rather than never.
    CurrentQTEWdget = nullptr;
    ServerEndQTE(EQTEResult::qteFailed);
    return;
  }
  CurrentQTEWdget = W;
  // Both events are bound before the widget is initialised or started, so no step or result can
  // come too early to be heard.
  W->OnQTEFinish.AddUniqueDynamic(this, &ThisClass::OnCurrentQTEFinish);
  W->OnQTEStep.AddUniqueDynamic(this, &ThisClass::OnCurrentQTEStep);
  W->InitQTE();
  // The harvestable may arrive as null, and the delay is then worked out for a null tool.
  const float Delay = UHarvestTool::StartDelayOf(H ? H->GetHarvestTool() : nullptr);
  // A timer needs a positive delay; none at all starts the event now.
  if (UWorld* World = GetWorld(); World && Delay > 0.f)
    World->GetTimerManager().SetTimer(StartHarvestingTimer, this, &ThisClass::OnServerStartHarvestingQTE, Delay, false);
  else
    OnServerStartHarvestingQTE();
}

// Despite its name this runs on the client, from the timer or straight from
// ClientStartHarvestingQTE. The widget is looked up again because it may be gone when the timer
// fires.
void AIslandDinoPlayerController::OnServerStartHarvestingQTE() {
  UQTEWidget* W = GetValid(CurrentQTEWdget);
  if (!W) return;
  W->AddToViewport(0);
  W->StartQTE();
}

void AIslandDinoPlayerController::OnCurrentQTEStep() { ServerQTEStep(); }

void AIslandDinoPlayerController::OnCurrentQTEFinish(EQTEResult QTEResult) {
  if (UQTEWidget* W = CurrentQTEWdget.Get()) {
    // Cleared before the widget leaves the screen, so anything that calls back meanwhile finds no
    // event left to cancel.
    CurrentQTEWdget = nullptr;
    W->RemoveFromParent();
  }
  ServerEndQTE(QTEResult);
}

void AIslandDinoPlayerController::ServerQTEStep() { QB_REMOTE(ServerQTEStep); }
// A step outside a harvest or before the start time is dropped without ending anything. While the
// allowed time is infinity the comparison fails, so nothing is counted yet.
void AIslandDinoPlayerController::ServerQTEStep_Implementation() {
  UWorld* W = GetWorld();
  if (bIsHarvesting && GetCurrentHarvestingHarvestable() && W && W->GetTimeSeconds() >= SuccessAllowedFrom)
    ++AcceptedQTESteps;
}

void AIslandDinoPlayerController::ServerEndQTE(EQTEResult Result) { QB_REMOTE(ServerEndQTE, Result); }
void AIslandDinoPlayerController::ServerEndQTE_Implementation(EQTEResult Result) {
  // No harvest under way: nothing to end. A success before the event could
  // have started is no success: the harvest goes on.
  if (!bIsHarvesting) return;
  UWorld* W = GetWorld();
  // Only a success has to wait for the start time. A failure is taken at once, so a cancel during
  // the delay still ends the harvest.
  if (Result == EQTEResult::qteSuccess && !(W && W->GetTimeSeconds() >= SuccessAllowedFrom)) return;
  // Every value other than success is turned into a failure, whatever number the client sent.
  EndHarvest(Result == EQTEResult::qteSuccess ? EQTEResult::qteSuccess : EQTEResult::qteFailed);
}

void AIslandDinoPlayerController::EndHarvest(EQTEResult Result) {
  // The companion is told to finish after a success and a failure alike. CurrentCompanion is not
  // cleared here, so the flag keeps a harvest that ended before its own spawn from reaching an
  // earlier one's companion.
  if (AQRBCompanionPawn* C = GetCurrentCompanion(); C && bCompanionSpawnedForHarvest) C->ServerFinishHarvest();
  AIslandHarvestable* H = GetCurrentHarvestingHarvestable();
  // The state is cleared before the resource is taken, with the harvestable kept in a local, so
  // whatever the taking sets off finds the harvest already over.
  CurrentHarvestingHarvestable = nullptr;
  bIsHarvesting = false;
  SuccessAllowedFrom = std::numeric_limits<float>::infinity();
  if (H && Result == EQTEResult::qteSuccess) H->ServerHarvestAResource();
}

void AIslandDinoPlayerController::ClientCancelQTE() { QB_REMOTE(ClientCancelQTE); }
void AIslandDinoPlayerController::ClientCancelQTE_Implementation() {
  UQTEWidget* W = GetValid(CurrentQTEWdget);
  if (!W) return;
  // Dropping the widget below does not go through OnCurrentQTEFinish, so the failure has to be
  // sent from here or the server's harvest would stay open.
  ServerEndQTE(EQTEResult::qteFailed);
  // Stops a start that is still waiting out the tool's delay.
  if (UWorld* World = GetWorld()) World->GetTimerManager().ClearTimer(StartHarvestingTimer);
  CurrentQTEWdget = nullptr;
  W->RemoveFromParent();
}

void AIslandDinoPlayerController::OnMatchStateChanged(const FName& MatchState) {
  if (MatchState == AIslandGameState::DayEnd) ClientCancelQTE();
}
// The server bound these handlers in OnPossess, so the cancel crosses to the owning client, whose
// failure report then comes back and ends the harvest.
void AIslandDinoPlayerController::OnIslandDinoBumped() { ClientCancelQTE(); }
void AIslandDinoPlayerController::OnIslandDinoStuned() { ClientCancelQTE(); }

AQRBCompanionController* AIslandDinoPlayerController::GetCompanionController() const {
  AQRBCompanionPawn* C = GetCurrentCompanion();
  auto* AI = C ? Cast<AQRBCompanionController>(C->GetController()) : nullptr;
  return IsValid(AI) ? AI : nullptr;
}

void AIslandDinoPlayerController::ServerDisableInput() { QB_REMOTE(ServerDisableInput); }
void AIslandDinoPlayerController::ServerDisableInput_Implementation() {
  // Input is disabled on the server's copy of the controller and, by the client call, on the one
  // that reads the keys.
  DisableInput(this);
  ClientDisableInput();
}
void AIslandDinoPlayerController::ClientDisableInput() { QB_REMOTE(ClientDisableInput); }
void AIslandDinoPlayerController::ClientDisableInput_Implementation() { DisableInput(this); }

// --- windows ------------------------------------------------------------------------

AIslandDinoHUD* AIslandDinoPlayerController::GetIslandHUD() const {
  auto* HUD = Cast<AIslandDinoHUD>(GetHUD());
  return IsValid(HUD) ? HUD : nullptr;
}

// The shared way back to play, used at the start and by the close handlers of both windows.
void AIslandDinoPlayerController::RestoreGameInput() {
  SetShowMouseCursor(false);
  SetInputMode(EInputMode::GameOnly);
}

void AIslandDinoPlayerController::OpenTasksUI() {
  AIslandDinoHUD* HUD = GetIslandHUD();
  if (!HUD) return;
  // OpenTasksWindow returns a newly made window, so a plain AddDynamic does not bind the same pair
  // twice.
  if (UIslandDeliveryTasksWidget* W = HUD->OpenTasksWindow(); IsValid(W))
    W->OnWidgetClosed.AddDynamic(this, &ThisClass::OnDeliveryTaskClosed);
  SetShowMouseCursor(true);
  SetInputMode(EInputMode::UIOnly);
}

// The broadcast reaches OnDeliveryTaskClosed, which hides the cursor and gives input back to the
// game.
void AIslandDinoPlayerController::CloseTaskUI() {
  AIslandDinoHUD* HUD = GetIslandHUD();
  UIslandDeliveryTasksWidget* W = HUD ? HUD->IslandDeliveryTasksWidget.Get() : nullptr;
  if (!IsValid(W)) return;
  W->RemoveFromParent();
  W->OnWidgetClosed.Broadcast();
}

void AIslandDinoPlayerController::OnDeliveryTaskClosed() { RestoreGameInput(); }

void AIslandDinoPlayerController::OpenTutorialWidget() {
  AIslandDinoHUD* HUD = GetIslandHUD();
  if (!HUD) return;
  UTutorialWidget* W = HUD->OpenTutorialWindow();
  if (IsValid(W)) W->OnClosed.AddDynamic(this, &ThisClass::OnTutorialWidgetClosed);
  SetInputMode(EInputMode::UIOnly);
  SetShowMouseCursor(true);
}

void AIslandDinoPlayerController::CloseTutorialWidget() {
  if (AIslandDinoHUD* HUD = GetIslandHUD()) HUD->OnTutorialWidgetClosed();
}

void AIslandDinoPlayerController::OnTutorialWidgetClosed() { RestoreGameInput(); }

QB_IMPLEMENT_CLASS(AIslandDinoPlayerController, QB_PACKAGE_GAME, CLASS_None) {
  // Replicated because the client's own input handlers test it before they move, roll or interact.
  C.Replicated("bIsHarvesting", &ThisClass::bIsHarvesting);
  // The widget lives on the client that plays the event, so this pointer is not replicated.
  C.Property("CurrentQTEWdget", &ThisClass::CurrentQTEWdget, CPF_None);
  C.Replicated("CurrentHarvestingHarvestable", &ThisClass::CurrentHarvestingHarvestable);
  C.Replicated("CurrentCompanion", &ThisClass::CurrentCompanion);
  C.Property("QRBCompanionClass", &ThisClass::QRBCompanionClass);
  C.Function("CheckClaimTask").Callable();
  C.Function("ClaimTask").Callable();
  C.Server("ServerTryToClaimTask", &ThisClass::ServerTryToClaimTask_Implementation);
  // A harvest starts only on a harvestable in this player's range (the server's own overlap list).
  C.Server("ServerStartHarvesting", &ThisClass::ServerStartHarvesting_Implementation)
      .Validate([](const ThisClass& PC, const TObjectPtr<AIslandHarvestable>& H) { return PC.CanHarvest(H.Get()); },
                "a harvestable with a harvest left, in this player's range");
  // The result is checked in the body against the harvest under way and its start delay.
  C.Server("ServerEndQTE", &ThisClass::ServerEndQTE_Implementation);
  // Asked by the server's own harvest start only.
  C.Server("ServerStartHarvestingQTE", &ThisClass::ServerStartHarvestingQTE_Implementation).ServerOnly();
  C.Client("ClientStartHarvestingQTE", &ThisClass::ClientStartHarvestingQTE_Implementation);
  // This call has no validator; the body itself drops steps that are early or belong to no
  // harvest.
  C.Server("ServerQTEStep", &ThisClass::ServerQTEStep_Implementation);
  C.Client("ClientCancelQTE", &ThisClass::ClientCancelQTE_Implementation);
  C.Client("ClientDisableInput", &ThisClass::ClientDisableInput_Implementation);
  C.Server("ServerDisableInput", &ThisClass::ServerDisableInput_Implementation);
  // The delegate handlers among these are reached through reflection, so a newly bound one has to
  // be added to the list.
  for (const char* Native :
       {"OnServerStartHarvestingQTE", "OnCurrentQTEStep", "OnCurrentQTEFinish", "OnMatchStateChanged",
        "OnIslandDinoBumped", "OnIslandDinoStuned", "OpenTasksUI", "CloseTaskUI", "OnDeliveryTaskClosed",
        "OpenTutorialWidget", "CloseTutorialWidget", "OnTutorialWidgetClosed", "MoveForward", "MoveRight", "TurnX",
        "PrimaryAction", "InputAcceleratingPressed", "InputAcceleratingReleased", "CancelQTE", "QTEMashing1",
        "QTEMashing2", "QTEPressurePressed", "QTEPressureReleased", "QTEGaugeAxis"})
    C.Function(Native);
  C.Function("GetCompanionController").Callable();
  C.Function("UseConsumable").Callable();
  DescribeTrailAndDebug(C);
}
