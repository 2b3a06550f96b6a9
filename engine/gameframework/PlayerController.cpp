#include "engine/gameframework/PlayerController.h"

#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/HUD.h"
#include "engine/world/World.h"

APlayerController::APlayerController() {
  bReplicates = true;
  bOnlyRelevantToOwner = true;
  RemoteRole = ENetRole::AutonomousProxy;
}

AHUD* APlayerController::GetHUD() const { return MyHUD.Get(); }

void APlayerController::ClientSetHUD(TSubclassOf<AHUD> NewHUDClass) { QB_REMOTE(ClientSetHUD, NewHUDClass); }

void APlayerController::ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) {
  // A HUD exists only where its player sits.
  if (!IsLocalController()) return;
  if (AHUD* Old = MyHUD.Get()) Old->Destroy();
  MyHUD = nullptr;
  UWorld* W = GetWorld();
  if (!W) return;
  FActorSpawnParameters P;
  P.Owner = this;
  // Its BeginPlay already finds it as this controller's HUD (in a world that
  // has begun play it runs inside the spawn), so what it shows can reach it.
  P.bDeferConstruction = true;
  UClass* Class = NewHUDClass ? NewHUDClass.Get() : AHUD::StaticClass();
  AHUD* H = Cast<AHUD>(W->SpawnActor(Class, FTransform(), P));
  if (H) H->SetReplicates(false);
  MyHUD = H;
  if (H) W->FinishSpawning(H);
}

void APlayerController::OnPossess(APawn* InPawn) {
  Super::OnPossess(InPawn);
  if (bAutoManageActiveCameraTarget) SetViewTarget(InPawn);
  ClientRestart(InPawn);
}

void APlayerController::OnUnPossess() {
  Super::OnUnPossess();
  if (ViewTarget.Get() == nullptr || ViewTarget.Get() == GetPawn()) SetViewTarget(this);
  AcknowledgedPawn = nullptr;
}

void APlayerController::ClientRestart(TObjectPtr<APawn> NewPawn) { QB_REMOTE(ClientRestart, NewPawn); }

void APlayerController::ClientRestart_Implementation(TObjectPtr<APawn> NewPawn) {
  APawn* P = NewPawn.Get();
  if (!IsValid(P)) return;
  if (!HasAuthority()) {
    Pawn = P;
    P->SetControllerFromNetwork(this);
    P->SetPlayerState(GetPlayerState());
  }
  if (bAutoManageActiveCameraTarget) SetViewTarget(P);
  if (AcknowledgedPawn.Get() != P) AcknowledgePossession(P);
}

void APlayerController::AcknowledgePossession(APawn* P) { AcknowledgedPawn = P; }

void APlayerController::SetViewTarget(AActor* NewViewTarget) { ViewTarget = NewViewTarget ? NewViewTarget : this; }

void APlayerController::SetViewTargetWithBlend(AActor* NewViewTarget, float) { SetViewTarget(NewViewTarget); }

AActor* APlayerController::GetViewTarget() const {
  AActor* V = ViewTarget.Get();
  return V ? V : const_cast<APlayerController*>(this);
}

void APlayerController::PreClientTravel(const std::string&, bool) {}

bool APlayerController::ClientTravel(const std::string& URL, ETravelType, bool) {
  if (!IsLocalController()) return false;
  UWorld* W = GetWorld();
  return W && FTravelRequests::ClientTravel(W->GetGameInstance(), URL);
}

void APlayerController::BeginPlay() {
  Super::BeginPlay();
  if (UWorld* W = GetWorld(); W && !InputTickHandle.IsValid())
    InputTickHandle = W->OnPreActorTick.AddUObject(this, &APlayerController::TickPlayerInput);
}

void APlayerController::SetupInputComponent() {
  if (!InputComponent) InputComponent = NewObject<UInputComponent>(this, nullptr, FName("PC_InputComponent0"));
}

UInputComponent* APlayerController::GetInputComponent() {
  if (!InputComponent) SetupInputComponent();
  return InputComponent.Get();
}

IInputSource* APlayerController::GetInputSource() const {
  if (InputSource) return InputSource.get();
  UGameInstance* GI = GetGameInstance();
  return GI ? GI->GetLocalInputSource() : nullptr;
}

void APlayerController::TickPlayerInput(float DeltaSeconds) {
  if (!IsLocalController() || IsActorBeingDestroyed() || !IsInputEnabled()) return;
  IInputSource* Source = GetInputSource();
  if (!Source) return;
  UInputComponent* IC = GetInputComponent();
  Source->Poll(DeltaSeconds);
  if (IC) IC->ProcessInput(*Source, *UInputSettings::Get());
}

void APlayerController::Destroyed() {
  if (UWorld* W = GetWorld(); W && InputTickHandle.IsValid()) W->OnPreActorTick.Remove(InputTickHandle);
  if (AHUD* H = MyHUD.Get()) H->Destroy();
  if (UWorld* W = GetWorld()) W->RemovePlayerController(this);
  Super::Destroyed();
}

QB_IMPLEMENT_CLASS(APlayerController, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Client("ClientSetHUD", &ThisClass::ClientSetHUD_Implementation);
  C.Client("ClientRestart", &ThisClass::ClientRestart_Implementation);
}
