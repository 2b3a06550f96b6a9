#pragma once
// The intro map: its game mode, HUD and controller, and the intro widget that
// plays the video once, lets the player skip it after a delay, then opens the
// main menu. Also the cinematic dinosaur with its fixed skin, and the classes
// without behaviour of their own that content builds the transition map and
// the loading screen on.
#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/MeshComponents.h"
#include "engine/media/MediaPlayer.h"
#include "engine/world/TimerManager.h"
#include "quarbelt/menus/MenuHUD.h"

class USkinActorComponent;

class UCinematicIntroWidget : public UMenuWidget {
 public:
  QB_CLASS(UCinematicIntroWidget, UMenuWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnVideoStarted);
  static constexpr float DefaultSkipDelay = 8.f;

  TObjectPtr<UMediaPlayer> CinematicMediaPlayer;
  TObjectPtr<UMediaSource> CinematicSource;
  float SkipDelay = DefaultSkipDelay;
  bool CanSkip = false;
  FTimerHandle SkipTimerHandle;
  FOnVideoStarted OnVideoStarted;

  void EnableSkip() { CanSkip = true; }
  void OnCimematicMediaOpened(std::string OpenedUrl);
  void OnCinematicEnded();
  // Skips once the delay has passed: the video closes and the main menu opens.
  void Validate() override;

 protected:
  void NativeOnInitialized() override;
  // Stops the skip timer and opens the main menu.
  void EndCinematic();
};

class ACinematicHUD : public AMenuHUD {
 public:
  QB_CLASS(ACinematicHUD, AMenuHUD)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnVideoStarted);

  TSubclassOf<UMenuWidget> CinematicIntroWidgetClass;
  FName MainMenuLevelName;
  FOnVideoStarted OnVideoStarted;

  // Shows the intro widget and listens to it.
  void StartCinematic();
  void OnCinematicStarted();
};

class ACinematicPlayerController : public APlayerController {
 public:
  QB_CLASS(ACinematicPlayerController, APlayerController)
  ACinematicPlayerController();
  void BeginPlay() override;
  void ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) override;

 private:
  void OnCinematicStarted() {}
};

class ACinematicGameMode : public AGameModeBase {
 public:
  QB_CLASS(ACinematicGameMode, AGameModeBase)
};

// A dinosaur for cinematic scenes: always the same skin, material variant 1,
// its meshes driven by the scene's animation.
class ACinematicDinoCharacter : public AActor {
 public:
  QB_CLASS(ACinematicDinoCharacter, AActor)
  ACinematicDinoCharacter();
  void BeginPlay() override;

  TObjectPtr<USkeletalMeshComponent> Body;
  TObjectPtr<USkeletalMeshComponent> Head;
  TObjectPtr<USkinActorComponent> SkinActorComponent;
  TObjectPtr<UStaticMeshComponent> HeadAccessoryMesh;
  TObjectPtr<UStaticMeshComponent> BodyAccessoryMesh;
};

// The transition map's classes: the engine's behaviour only.
class ATransitionGameMode : public AGameMode {
 public:
  QB_CLASS(ATransitionGameMode, AGameMode)
};

class ATransitionHUD : public AHUD {
 public:
  QB_CLASS(ATransitionHUD, AHUD)
  void BeginPlay() override { Super::BeginPlay(); }
  void ShowHUD() override { Super::ShowHUD(); }
};

class ATransitionPlayerController : public APlayerController {
 public:
  QB_CLASS(ATransitionPlayerController, APlayerController)
  void BeginPlay() override { Super::BeginPlay(); }
  void PostSeamlessTravel() override { Super::PostSeamlessTravel(); }
};

// What the content's loading-screen layout derives from.
class ULoadingScreenWidget : public UUserWidget {
 public:
  QB_CLASS(ULoadingScreenWidget, UUserWidget)
};
