/*
 * Runs a player's side of the game: the pawn it holds, what its view looks through, where it hears
 * from and where its keys go. Possession calls ClientRestart, whose body links the pawn on a
 * machine without authority and moves the view. The view is worked out on demand from ViewTarget,
 * the blend fields and world time, so no tick advances a blend, and the audio listener uses that
 * same view unless overridden. Input hangs on the world's pre-actor tick, hooked in BeginPlay and
 * unhooked in Destroyed; each read serves the bindings first and the widgets second.
 */
#include "engine/gameframework/PlayerController.h"

#include <algorithm>
#include <cmath>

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
  // Cleared before the world check, so a missing world leaves no pointer to the destroyed HUD.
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
  // Replication is switched off and MyHUD is filled while the spawn is still unfinished, because
  // FinishSpawning may run BeginPlay. A failed spawn leaves MyHUD null.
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
  // A pawn that is not valid here changes nothing: the earlier pawn, view and acknowledgement all
  // stay.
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

// A time that is not finite counts as a finished blend. At a quarter of the time with exponent 2,
// EaseIn gives 0.0625, EaseOut 0.4375 and EaseInOut 0.125; Cubic ignores the exponent and gives
// 0.15625. An exponent of 1 makes all three ease curves linear.
float FViewTargetTransitionParams::GetBlendAlpha(float TimePct) const {
  const float T = std::isfinite(TimePct) ? FMath::Clamp(TimePct, 0.f, 1.f) : 1.f;
  const float Exp = std::isfinite(BlendExp) ? BlendExp : 0.f;
  switch (BlendFunction) {
    case EViewTargetBlendFunction::VTBlend_Cubic:
      return T * T * (3.f - 2.f * T);
    case EViewTargetBlendFunction::VTBlend_EaseIn:
      return std::pow(T, Exp);
    case EViewTargetBlendFunction::VTBlend_EaseOut:
      return 1.f - std::pow(1.f - T, Exp);
    case EViewTargetBlendFunction::VTBlend_EaseInOut:
      return T < 0.5f ? 0.5f * std::pow(2.f * T, Exp) : 1.f - 0.5f * std::pow(2.f * (1.f - T), Exp);
    case EViewTargetBlendFunction::VTBlend_Linear:
      break;
  }
  return T;
}

void APlayerController::SetViewTarget(AActor* NewViewTarget) {
  AActor* New = NewViewTarget ? NewViewTarget : this;
  const bool bChanged = ViewTarget.Get() != New;
  ViewTarget = New;
  bBlending = false;
  ViewTransition = FViewTargetTransitionParams{};
  if (!bChanged) return;
  // The cut is stamped with its frame number, so IsCameraCutThisFrame turns false by itself once
  // the world's frame moves on; nothing has to reset the flag.
  bCameraCut = true;
  CameraCutFrame = GetWorld() ? GetWorld()->GetFrameNumber() : 0;
}

void APlayerController::SetViewTargetWithBlend(AActor* NewViewTarget, float BlendTime,
                                               EViewTargetBlendFunction BlendFunc, float BlendExp,
                                               bool bLockOutgoing) {
  UWorld* W = GetWorld();
  // Zero, negative, NaN and infinite times all become a cut, which keeps BlendTime above zero
  // wherever GetCameraView divides by it.
  if (!(BlendTime > 0.f) || !std::isfinite(BlendTime) || !W) return SetViewTarget(NewViewTarget);
  AActor* New = NewViewTarget ? NewViewTarget : this;
  if (New == ViewTarget.Get() && !bBlending) return;
  // Blending from where the player looks now, a running blend included.
  LockedOutgoingView = GetCameraView();
  // These writes must follow the capture above, since GetCameraView reads the same fields. The old
  // target is kept as well, so that an unlocked blend goes on following it as it moves.
  BlendFromTarget = ViewTarget.Get() ? ViewTarget.Get() : this;
  ViewTarget = New;
  ViewTransition = {BlendTime, BlendFunc, BlendExp, bLockOutgoing};
  BlendStartTime = W->GetTimeSeconds();
  bBlending = true;
}

// Running out of time does not clear bBlending; the clock comparison is what ends the blend. A
// blend of 2 seconds begun at world time 10 runs while the time is below 12.
bool APlayerController::IsBlendingViewTarget() const {
  const UWorld* W = GetWorld();
  return bBlending && W && W->GetTimeSeconds() - BlendStartTime < ViewTransition.BlendTime;
}

FMinimalViewInfo APlayerController::GetCameraView() const {
  FMinimalViewInfo To = CalcActorView(GetViewTarget());
  if (!IsBlendingViewTarget()) return To;
  AActor* From = BlendFromTarget.Get();
  // An outgoing target that has gone is held where it was last seen.
  const FMinimalViewInfo Out = ViewTransition.bLockOutgoing || !From ? LockedOutgoingView : CalcActorView(From);
  const float Alpha = ViewTransition.GetBlendAlpha((GetWorld()->GetTimeSeconds() - BlendStartTime) / ViewTransition.BlendTime);
  // Angles need more than a plain mix. Halfway from yaw 350 to yaw 10, the raw difference of -340
  // unwinds to 20, giving 360, the same heading as 0; mixing the raw values would point the view
  // at 180.
  FMinimalViewInfo V;
  V.Location = Out.Location + (To.Location - Out.Location) * Alpha;
  // The short way round each axis.
  V.Rotation = FRotator(Out.Rotation.Pitch + FMath::UnwindDegrees(To.Rotation.Pitch - Out.Rotation.Pitch) * Alpha,
                        Out.Rotation.Yaw + FMath::UnwindDegrees(To.Rotation.Yaw - Out.Rotation.Yaw) * Alpha,
                        Out.Rotation.Roll + FMath::UnwindDegrees(To.Rotation.Roll - Out.Rotation.Roll) * Alpha);
  V.FOV = FMath::Lerp(Out.FOV, To.FOV, Alpha);
  return V;
}

bool APlayerController::IsCameraCutThisFrame() const {
  const UWorld* W = GetWorld();
  return bCameraCut && W && CameraCutFrame == W->GetFrameNumber();
}

void APlayerController::SetAudioListenerOverride(USceneComponent* AttachToComponent, FVector Location,
                                                 FRotator Rotation) {
  bOverrideAudioListener = true;
  AudioListenerComponent = AttachToComponent;
  AudioListenerLocation = Location;
  AudioListenerRotation = Rotation;
}

void APlayerController::ClearAudioListenerOverride() {
  // The stored location and rotation can stay, because they are read only while this flag is set.
  bOverrideAudioListener = false;
  AudioListenerComponent = nullptr;
}

void APlayerController::GetAudioListenerPosition(FVector& OutLocation, FRotator& OutRotation) const {
  if (!bOverrideAudioListener) {
    const FMinimalViewInfo V = GetCameraView();
    OutLocation = V.Location;
    OutRotation = V.Rotation;
    return;
  }
  const FTransform Local(AudioListenerRotation, AudioListenerLocation);
  USceneComponent* C = AudioListenerComponent.Get();
  // The stored place is applied first and the component's transform after it, making it an offset
  // in the component's space. With an unrotated, unscaled component at (10, 0, 50), an offset of
  // (100, 0, 0) puts the listener at (110, 0, 50).
  const FTransform World = IsValid(C) ? Local * C->GetComponentTransform() : Local;
  OutLocation = World.Translation;
  OutRotation = World.Rotator();
}

// The weak pointer empties when its target goes, and the controller then stands in, so callers get
// an actor rather than null.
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
  // The handle check keeps a second BeginPlay from hooking the tick twice, which would poll the
  // input source twice a frame.
  if (UWorld* W = GetWorld(); W && !InputTickHandle.IsValid())
    InputTickHandle = W->OnPreActorTick.AddUObject(this, &APlayerController::TickPlayerInput);
}

void APlayerController::SetupInputComponent() {
  if (!InputComponent) InputComponent = NewObject<UInputComponent>(this, nullptr, FName("PC_InputComponent0"));
}

UInputComponent* APlayerController::GetInputComponent() {
  // SetupInputComponent is virtual, and an override might leave the component unset, so
  // TickPlayerInput still checks the result for null.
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
  // The keys of this read go one way: a binding that opens a window now
  // does not hand the same press to the window as well.
  const bool bForWidgets = InputMode == EInputMode::UIOnly;
  if (IC) {
    static const FRestingInputSource AtRest;
    IC->ProcessInput(bForWidgets ? static_cast<const IInputSource&>(AtRest) : *Source, *UInputSettings::Get());
  }
  // Runs in every input mode, because the record of held keys has to follow each read. Without it,
  // a key held across a switch to UI-only would look newly pressed, and a release owed to the
  // widgets could be missed.
  RouteKeysToWidgets(*Source, bForWidgets);
}

namespace {
APlayerController::FWidgetKeyRoute GWidgetKeyRoute = nullptr;
bool Holds(const std::vector<FName>& Keys, FName K) { return std::find(Keys.begin(), Keys.end(), K) != Keys.end(); }
}  // namespace

void APlayerController::SetWidgetKeyRoute(FWidgetKeyRoute Route) { GWidgetKeyRoute = Route; }

void APlayerController::RouteKeysToWidgets(const IInputSource& Source, bool bForWidgets) {
  std::vector<FName> Now = Source.GetKeysDown();
  // A key's release goes where its press went, whatever the mode is by then;
  // a key already down when the interface took the input is no press of its
  // own (the key that opened a window must not also act in it).
  std::vector<FName> Released;
  for (FName K : KeysDownInWidgets)
    if (!Holds(Now, K)) Released.push_back(K);
  std::erase_if(KeysDownInWidgets, [&](FName K) { return Holds(Released, K); });
  // A key pressed in game-only mode enters KeysDownBefore on that read. If the mode is UI-only at
  // the next read and the key is still down, it is found there and sends no press; let go and
  // pressed again, it does.
  std::vector<FName> Pressed;
  if (bForWidgets)
    for (FName K : Now)
      if (!Holds(KeysDownBefore, K)) Pressed.push_back(K);
  KeysDownInWidgets.insert(KeysDownInWidgets.end(), Pressed.begin(), Pressed.end());
  // Both key lists are brought up to date before any callback and even when no route is set, so a
  // route installed later starts from the right state.
  KeysDownBefore = std::move(Now);
  if (!GWidgetKeyRoute) return;
  // A routed key may destroy this controller, so the weak pointer is checked before each call. The
  // loops walk local lists, which outlive the members.
  TWeakObjectPtr<APlayerController> Self(this);
  for (FName K : Released)
    if (Self.IsValid()) GWidgetKeyRoute(*this, K, IE_Released);
  for (FName K : Pressed)
    if (Self.IsValid()) GWidgetKeyRoute(*this, K, IE_Pressed);
}

void APlayerController::Destroyed() {
  // Unhooked before the rest of the teardown, so the world's tick no longer calls into this
  // controller.
  if (UWorld* W = GetWorld(); W && InputTickHandle.IsValid()) W->OnPreActorTick.Remove(InputTickHandle);
  if (AHUD* H = MyHUD.Get()) H->Destroy();
  if (UWorld* W = GetWorld()) W->RemovePlayerController(this);
  Super::Destroyed();
}

QB_IMPLEMENT_ENUM(EViewTargetBlendFunction, QB_PACKAGE_ENGINE, VTBlend_Linear, VTBlend_Cubic, VTBlend_EaseIn,
                  VTBlend_EaseOut, VTBlend_EaseInOut)

QB_IMPLEMENT_CLASS(APlayerController, QB_PACKAGE_ENGINE, CLASS_None) {
  // Binds each remote name to the _Implementation body that runs for it; the name has to match the
  // one passed to QB_REMOTE.
  C.Client("ClientSetHUD", &ThisClass::ClientSetHUD_Implementation);
  C.Client("ClientRestart", &ThisClass::ClientRestart_Implementation);
}
