/*
 * Connects the settings menu to the audio device and the display settings, and runs the short maps
 * that lead from one level to the next. Volumes are read from and written to the sound classes,
 * scaled by SliderPerVolume; a resolution travels as text and is parsed back into numbers when
 * chosen. The transition mode starts a timer in StartPlay that opens the next level, and the
 * loading mode reuses it with a longer wait and a HUD that puts up the loading screen.
 */
#include "content/Blueprints/FrontEndContentClasses.h"

#include "content/Blueprints/ContentClasses.h"

#include <cstdio>

#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/GameUserSettings.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/LoginOptions.h"

namespace {
USoundClass* SoundClass(const char* Path) { return LoadObject<USoundClass>(Path); }

// A class volume of 0.5 opens the slider at 50. If the sound class cannot be loaded, the slider
// opens on DefaultInitialVolume instead.
float SliderValueOf(const char* ClassPath) {
  USoundClass* C = SoundClass(ClassPath);
  return C ? FAudioDevice::Get().GetSoundClassVolume(C) * FrontEnd::SliderPerVolume : USettingsWidget::DefaultInitialVolume;
}

// The reverse of SliderValueOf: 80 on the slider sets 0.8. A sound class that cannot be loaded
// leaves the change without effect.
void ApplyVolume(const char* ClassPath, float SliderValue) {
  if (USoundClass* C = SoundClass(ClassPath)) FAudioDevice::Get().SetSoundClassVolume(C, SliderValue / FrontEnd::SliderPerVolume);
}

// Must keep the form of the entries in Options, such as 1920x1080, because NativeOnInitialized
// compares the two as text.
std::string ResolutionText(FIntPoint R) { return std::to_string(R.X) + "x" + std::to_string(R.Y); }
}  // namespace

// ---- Settings ------------------------------------------------------------------

float UWBP_Settings::GetInitialMasterVolume() { return SliderValueOf(FrontEnd::MasterSoundClassPath); }
float UWBP_Settings::GetInitialMusicVolume() { return SliderValueOf(FrontEnd::MusicSoundClassPath); }
void UWBP_Settings::OnMasterSoundVolumeChanged(float Value) { ApplyVolume(FrontEnd::MasterSoundClassPath, Value); }
void UWBP_Settings::OnMusicSoundVolumeChanged(float Value) { ApplyVolume(FrontEnd::MusicSoundClassPath, Value); }

UWBP_ResolutionSetting::UWBP_ResolutionSetting() {
  SettingDisplayName = FText::FromString("Resolution");
  for (const char* R : {"1280x720", "1600x900", "1920x1080", "2560x1440"}) Options.push_back(FText::FromString(R));
  // Counted from 0, so this is 1920x1080. It stays selected when the current screen size is not in
  // the list.
  SelectedIndexArray = 2;
}

void UWBP_ResolutionSetting::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // The line opens on the screen's size when it is one of the choices.
  if (UGameUserSettings* S = UGameUserSettings::GetGameUserSettings()) {
    const std::string Now = ResolutionText(S->GetScreenResolution());
    for (size_t i = 0; i < Options.size(); ++i)
      if (Options[i].ToString() == Now) SelectedIndexArray = int32(i);
  }
  // The index above is assigned as a plain field, which broadcasts nothing, so opening the menu
  // applies no resolution; later changes of value do.
  OnValueChanged.AddDynamic(this, &UWBP_ResolutionSetting::ApplyResolution);
}

void UWBP_ResolutionSetting::ApplyResolution(const FText& Value) {
  // The label follows the choice before it is parsed, so it shows the text even when no resolution
  // is applied.
  if (UTextBlock* T = SelectedOptionValue.Get(); IsValid(T)) T->SetText(Value);
  FIntPoint R;
  char Tail = 0;
  UGameUserSettings* S = UGameUserSettings::GetGameUserSettings();
  // Tail catches anything after the height: 1920x1080 fills two fields and passes, 1920x1080p
  // fills three and 1920 only one, and both are refused.
  if (!S || std::sscanf(Value.ToString().c_str(), "%dx%d%c", &R.X, &R.Y, &Tail) != 2) {
    QB_LOG(UI, Warning, "'{}' is not a screen size (WIDTHxHEIGHT)", Value.ToString());
    return;
  }
  // Settings are applied only when the new size was accepted.
  if (S->SetScreenResolution(R)) S->ApplySettings();
}

// ---- Intro -----------------------------------------------------------------------

UWBP_CinematicIntro::UWBP_CinematicIntro() {
  CinematicMediaPlayer = LoadObject<UMediaPlayer>("/Game/Movies/MP_Intro.MP_Intro");
  CinematicSource = LoadObject<UMediaSource>("/Game/Movies/MS_Intro.MS_Intro");
}

ABP_CinematicHUD::ABP_CinematicHUD() {
  CinematicIntroWidgetClass = UWBP_CinematicIntro::StaticClass();
  MainMenuLevelName = FName("MainMenu_Lvl");
}

ABP_CinematicGameMode::ABP_CinematicGameMode() {
  PlayerControllerClass = ACinematicPlayerController::StaticClass();
  HUDClass = ABP_CinematicHUD::StaticClass();
  DefaultPawnClass = nullptr;  // nobody walks in a film
}

// ---- Transition and loading --------------------------------------------------------

void ABP_LoadingHUD::BeginPlay() {
  Super::BeginPlay();
  // With no owning player there is no loading screen, yet the map still moves on, since the timer
  // belongs to the game mode.
  if (APlayerController* PC = GetOwningPlayerController(); IsValid(PC)) {
    LoadingScreen = UUserWidget::Create<UWBP_LoadingScreen>(PC);
    if (UUserWidget* W = LoadingScreen.Get()) W->AddToViewport(0);
  }
}

ABP_TransitionGameMode::ABP_TransitionGameMode() {
  PlayerControllerClass = ATransitionPlayerController::StaticClass();
  HUDClass = ATransitionHUD::StaticClass();
  DefaultPawnClass = nullptr;
}

// The transition constructor has run by now, so its controller class and the absent pawn carry
// over. TransitionSeconds is read in StartPlay, so setting it here is early enough.
ABP_LoadingGameMode::ABP_LoadingGameMode() {
  HUDClass = ABP_LoadingHUD::StaticClass();
  TransitionSeconds = 1.5f;  // long enough to read the loading screen
}

// Next=Arena_Lvl in the options gives Arena_Lvl; a missing or empty entry falls back to
// NextLevelName.
FName ABP_TransitionGameMode::GetNextLevel() const {
  const std::string Next = FLoginOptions::Get(OptionsString, "Next");
  return Next.empty() ? NextLevelName : FName(Next);
}

void ABP_TransitionGameMode::StartPlay() {
  Super::StartPlay();
  // Fires once, as the last argument is false. The target is looked up when it fires, so
  // NextLevelName can still change during the wait.
  if (UWorld* W = GetWorld())
    W->GetTimerManager().SetTimer(GoOnTimer, this, &ABP_TransitionGameMode::GoOn, TransitionSeconds, false);
}

// The true makes the travel absolute: the options of this map, Next among them, are not carried
// into the one it opens.
void ABP_TransitionGameMode::GoOn() { UGameplayStatics::OpenLevel(this, GetNextLevel(), true); }

// ---- Registration ----------------------------------------------------------------

QB_IMPLEMENT_CLASS_NAMED(UWBP_SliderSetting, "WBP_SliderSetting", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_Settings, "WBP_Settings", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_ResolutionSetting, "WBP_ResolutionSetting", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  // Registered under its name as a string, so renaming the handler means changing it here too.
  C.Function("ApplyResolution");
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_CinematicIntro, "WBP_CinematicIntro", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CinematicHUD, "BP_CinematicHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CinematicGameMode, "BP_CinematicGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_LoadingScreen, "WBP_LoadingScreen", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_LoadingHUD, "BP_LoadingHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("LoadingScreen", &ThisClass::LoadingScreen, CPF_None);
}
QB_IMPLEMENT_CLASS_NAMED(ABP_TransitionGameMode, "BP_TransitionGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("NextLevelName", &ThisClass::NextLevelName);
  C.Property("TransitionSeconds", &ThisClass::TransitionSeconds);
}
QB_IMPLEMENT_CLASS_NAMED(ABP_LoadingGameMode, "BP_LoadingGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
