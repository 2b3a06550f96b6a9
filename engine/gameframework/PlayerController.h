#pragma once
// A player's controller. On the server there is one per player; each client
// has its own only (controllers replicate to their owner). It knows whether it
// is local to this machine, what its view looks through, and its input mode.
#include <memory>

#include "engine/gameframework/CameraComponent.h"
#include "engine/gameframework/Controller.h"
#include "engine/gameframework/TravelRequests.h"
#include "engine/input/InputComponent.h"

class AHUD;

enum class EInputMode : uint8 { GameOnly, UIOnly, GameAndUI };

// How the share of a view blend grows with its time.
enum class EViewTargetBlendFunction : uint8 { VTBlend_Linear, VTBlend_Cubic, VTBlend_EaseIn, VTBlend_EaseOut, VTBlend_EaseInOut };
QB_DECLARE_ENUM(EViewTargetBlendFunction)

// A change of view target: at once (a camera cut) or blended over BlendTime
// seconds. The exponent shapes the ease functions only.
struct FViewTargetTransitionParams {
  float BlendTime = 0.f;
  EViewTargetBlendFunction BlendFunction = EViewTargetBlendFunction::VTBlend_Linear;
  float BlendExp = 0.f;
  // The outgoing view is frozen where it was when the blend began.
  bool bLockOutgoing = false;
  // Share of the new view for a time fraction (clamped to [0, 1]).
  float GetBlendAlpha(float TimePct) const;
};

class APlayerController : public AController {
 public:
  QB_CLASS(APlayerController, AController)
  APlayerController();

  bool IsLocalController() const override { return bIsLocalPlayerController; }
  bool IsPlayerController() const override { return true; }
  void SetAsLocalPlayerController(bool b) { bIsLocalPlayerController = b; }
  // The connection that owns this controller on the server (none for a local player).
  UObject* GetNetConnection() const { return NetConnection.Get(); }
  void SetNetConnection(UObject* C) { NetConnection = FWeakObjectPtr(C); }

  AHUD* GetHUD() const;
  void ClientSetHUD(TSubclassOf<AHUD> NewHUDClass);
  virtual void ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass);

  // Server: after possessing, tell the owner which pawn is theirs.
  void ClientRestart(TObjectPtr<APawn> NewPawn);
  virtual void ClientRestart_Implementation(TObjectPtr<APawn> NewPawn);
  // The owning machine has learnt which pawn it controls.
  virtual void AcknowledgePossession(APawn* P);
  APawn* GetAcknowledgedPawn() const { return AcknowledgedPawn.Get(); }

  // A new view target without a blend is a camera cut.
  virtual void SetViewTarget(AActor* NewViewTarget);
  void SetViewTargetWithBlend(AActor* NewViewTarget, float BlendTime = 0.f,
                              EViewTargetBlendFunction BlendFunc = EViewTargetBlendFunction::VTBlend_Linear,
                              float BlendExp = 0.f, bool bLockOutgoing = false);
  AActor* GetViewTarget() const;
  // What the player sees now: the view target's view, or a mix of the old
  // and the new while a blend runs (by world time).
  FMinimalViewInfo GetCameraView() const;
  bool IsBlendingViewTarget() const;
  const FViewTargetTransitionParams& GetViewTransition() const { return ViewTransition; }
  // The view jumped on the world's current frame: whatever a renderer
  // carries from frame to frame (motion blur, temporal smoothing) starts over.
  bool IsCameraCutThisFrame() const;

  // Where this player hears from: its view, unless overridden to a place, or
  // to an offset from a component that it then follows. A component that has
  // gone leaves the listener at the offset taken as a world place.
  void SetAudioListenerOverride(USceneComponent* AttachToComponent, FVector Location, FRotator Rotation);
  void ClearAudioListenerOverride();
  bool HasAudioListenerOverride() const { return bOverrideAudioListener; }
  void GetAudioListenerPosition(FVector& OutLocation, FRotator& OutRotation) const;

  // When set, possessing a pawn makes it the view target; a game that steers
  // the view itself (level cameras) turns it off.
  bool bAutoManageActiveCameraTarget = true;

  // UI-only: the game's bindings read every key at rest (held actions are
  // released, axes read 0) and the keys' edges go to the widgets instead;
  // game-only and game-and-UI give the keys back to the bindings.
  void SetInputMode(EInputMode Mode) { InputMode = Mode; }
  void SetShowMouseCursor(bool bShow) { bShowMouseCursor = bShow; }
  EInputMode GetInputMode() const { return InputMode; }
  bool bShowMouseCursor = false;

  // Before the owning client leaves for another map (seamless or not).
  virtual void PreClientTravel(const std::string& PendingURL, bool bIsSeamlessTravel);
  // A local player's new controller, once a seamless travel has brought it over.
  virtual void PostSeamlessTravel() {}
  // A local player travels to a server ("host:port"), at the end of the frame.
  // False when the request is refused (not local, empty address).
  bool ClientTravel(const std::string& URL, ETravelType TravelType, bool bSeamless = false);

  void Destroyed() override;
  void BeginPlay() override;

  // Input: the component is made on first need (SetupInputComponent); the
  // source is this controller's own, else the game instance's.
  UInputComponent* GetInputComponent();
  void SetInputSource(std::shared_ptr<IInputSource> Source) { InputSource = std::move(Source); }
  IInputSource* GetInputSource() const;
  // Once a frame, before any actor ticks (a local controller only).
  virtual void TickPlayerInput(float DeltaSeconds);

  // Where a UI-only player's key edges go (the interface room sets it: the
  // focused widget of the controller's world); none, and they go nowhere.
  using FWidgetKeyRoute = void (*)(APlayerController& PC, FName Key, EInputEvent Event);
  static void SetWidgetKeyRoute(FWidgetKeyRoute Route);

 protected:
  void OnPossess(APawn* InPawn) override;
  void OnUnPossess() override;
  // Makes the input component; overrides call this first, then bind.
  virtual void SetupInputComponent();
  TObjectPtr<UInputComponent> InputComponent;
  std::shared_ptr<IInputSource> InputSource;
  FDelegateHandle InputTickHandle;
  bool bIsLocalPlayerController = false;
  FWeakObjectPtr NetConnection;
  TObjectPtr<AHUD> MyHUD;
  TWeakObjectPtr<AActor> ViewTarget;
  // The blend into ViewTarget, if one runs: from what, since when.
  FViewTargetTransitionParams ViewTransition;
  TWeakObjectPtr<AActor> BlendFromTarget;
  FMinimalViewInfo LockedOutgoingView;
  float BlendStartTime = 0.f;
  bool bBlending = false;
  uint64 CameraCutFrame = 0;
  bool bCameraCut = false;
  bool bOverrideAudioListener = false;
  TWeakObjectPtr<USceneComponent> AudioListenerComponent;
  FVector AudioListenerLocation;
  FRotator AudioListenerRotation;
  TWeakObjectPtr<APawn> AcknowledgedPawn;
  EInputMode InputMode = EInputMode::GameOnly;

 private:
  void RouteKeysToWidgets(const IInputSource& Source, bool bForWidgets);
  // Keys down at the last read, and those of them whose press went to the widgets.
  std::vector<FName> KeysDownBefore;
  std::vector<FName> KeysDownInWidgets;
};
