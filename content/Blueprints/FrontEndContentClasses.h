#pragma once
// The front end as a designer wires it around the main menu: the settings
// menu (volumes applied to the master and music sound classes, a resolution
// line applied to the display settings), the intro map, and the transition
// and loading maps that go on to the next map after a moment.
#include "engine/assets/SoundClass.h"
#include "engine/world/TimerManager.h"
#include "quarbelt/menus/CinematicIntro.h"
#include "quarbelt/menus/SettingsWidgets.h"

namespace FrontEnd {
inline constexpr const char* MasterSoundClassPath = "/Game/Art/Sounds/Classes/SC_Master.SC_Master";
inline constexpr const char* MusicSoundClassPath = "/Game/Art/Sounds/Classes/SC_Music.SC_Music";
// The sliders run from 0 to 100; a sound class from 0 to 1.
inline constexpr float SliderPerVolume = 100.f;
}  // namespace FrontEnd

class UWBP_SliderSetting : public USliderSettingsWidget {
 public:
  QB_CLASS(UWBP_SliderSetting, USliderSettingsWidget)
};

// Each volume goes to its sound class on the audio device, which keeps it
// for the run; the menu opens on what the device has.
class UWBP_Settings : public USettingsWidget {
 public:
  QB_CLASS(UWBP_Settings, USettingsWidget)
  float GetInitialMasterVolume() override;
  float GetInitialMusicVolume() override;
  void OnMasterSoundVolumeChanged(float Value) override;
  void OnMusicSoundVolumeChanged(float Value) override;
};

// Screen sizes as "WIDTHxHEIGHT"; a choice is applied and saved at once.
class UWBP_ResolutionSetting : public UVideoSettingsWidget {
 public:
  QB_CLASS(UWBP_ResolutionSetting, UVideoSettingsWidget)
  UWBP_ResolutionSetting();

 protected:
  void NativeOnInitialized() override;
  void ApplyResolution(const FText& Value);
};

class UWBP_CinematicIntro : public UCinematicIntroWidget {
 public:
  QB_CLASS(UWBP_CinematicIntro, UCinematicIntroWidget)
  UWBP_CinematicIntro();
};

class ABP_CinematicHUD : public ACinematicHUD {
 public:
  QB_CLASS(ABP_CinematicHUD, ACinematicHUD)
  ABP_CinematicHUD();
};

class ABP_CinematicGameMode : public ACinematicGameMode {
 public:
  QB_CLASS(ABP_CinematicGameMode, ACinematicGameMode)
  ABP_CinematicGameMode();
};

class UWBP_LoadingScreen : public ULoadingScreenWidget {
 public:
  QB_CLASS(UWBP_LoadingScreen, ULoadingScreenWidget)
};

// Shows the loading screen while the map lasts.
class ABP_LoadingHUD : public ATransitionHUD {
 public:
  QB_CLASS(ABP_LoadingHUD, ATransitionHUD)
  void BeginPlay() override;
  TObjectPtr<UUserWidget> LoadingScreen;
};

// Opens the map the URL names in "Next" (else NextLevelName) once
// TransitionSeconds have passed.
class ABP_TransitionGameMode : public ATransitionGameMode {
 public:
  QB_CLASS(ABP_TransitionGameMode, ATransitionGameMode)
  ABP_TransitionGameMode();
  FName NextLevelName = FName("MainMenu_Lvl");
  float TransitionSeconds = 0.5f;
  void StartPlay() override;
  FName GetNextLevel() const;

 private:
  void GoOn();
  FTimerHandle GoOnTimer;
};

class ABP_LoadingGameMode : public ABP_TransitionGameMode {
 public:
  QB_CLASS(ABP_LoadingGameMode, ABP_TransitionGameMode)
  ABP_LoadingGameMode();
};
