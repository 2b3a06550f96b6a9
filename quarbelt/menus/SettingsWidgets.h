#pragma once
// The settings menu of the main menu: a vertical list of setting lines, the
// master and music volume sliders. Up and down move through the lines, left
// and right change the selected one, cancel goes back to the main menu. The
// menu applies and keeps nothing: content hears each new volume and gives
// the starting ones.
#include "quarbelt/menus/toolkit/MenuWidget.h"

// One line of a settings menu: a label, a selected flag (content shows it)
// and a sound for each change.
class UChangeableSettingWidget : public UUserWidget {
 public:
  QB_CLASS(UChangeableSettingWidget, UUserWidget)
  bool IsSelected = false;
  FText SettingDisplayName;
  TObjectPtr<UTextBlock> SettingNameText;
  TObjectPtr<USoundBase> ChangeValueSound;

  bool GetIsSelected() const { return IsSelected; }
  void SetIsSelected(bool Value) { IsSelected = Value; }
  // Play the change sound; lines that hold a value change it too.
  virtual void NavigateLeft();
  virtual void NavigateRight();
  void SynchronizeProperties() override;

 protected:
  void BindWidgets() override;
  void PlayChangeSound();
};

// A value on a slider, stepped by 5 from the keys; a value outside the
// slider's range is never taken (no clamping).
class USliderSettingsWidget : public UChangeableSettingWidget {
 public:
  QB_CLASS(USliderSettingsWidget, UChangeableSettingWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnValueChanged, float);
  static constexpr float NavigationStep = 5.f;

  FOnValueChanged OnValueChanged;
  TObjectPtr<USlider> ValueSlider;

  // Sets the slider and tells OnValueChanged, when Value lies in its range.
  void SetValue(float Value);
  void NavigateLeft() override;
  void NavigateRight() override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  // The player moved the slider.
  void OnSliderValueChanged(float Value);

 private:
  bool TakeValue(float Value);
  // Set while this line moves its own slider, whose change would otherwise
  // be told twice.
  bool bSettingSlider = false;
};

// A choice among texts, stepped with wrap-around from the keys.
class UVideoSettingsWidget : public UChangeableSettingWidget {
 public:
  QB_CLASS(UVideoSettingsWidget, UChangeableSettingWidget)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnValueChanged, const FText&);

  FOnValueChanged OnValueChanged;
  std::vector<FText> Options;
  int32 SelectedIndexArray = 0;
  TObjectPtr<UTextBlock> SelectedOptionValue;

  void SynchronizeProperties() override;
  void NavigateLeft() override;
  void NavigateRight() override;
  // Takes NewIndex while the current index names an option, and tells the
  // option there (an empty text past the options). Content shows it.
  void SetSelectedIndex(int32 NewIndex);

 protected:
  void BindWidgets() override;
};

class USettingsWidget : public UMenuWidget {
 public:
  QB_CLASS(USettingsWidget, UMenuWidget)
  static constexpr float DefaultInitialVolume = 25.f;

  TObjectPtr<UChangeableSettingWidget> SelectedSetting;
  TObjectPtr<USliderSettingsWidget> MasterSoundVolumeSetting;
  TObjectPtr<USliderSettingsWidget> MusicSoundVolumeSetting;
  std::vector<TObjectPtr<UChangeableSettingWidget>> SettingsWidgets;
  int32 IndexSelectedOption = 0;

  // Content events with a native default: the volumes the menu opens with.
  virtual float GetInitialMusicVolume() { return DefaultInitialVolume; }
  virtual float GetInitialMasterVolume() { return DefaultInitialVolume; }
  // Content events: a line's new volume.
  virtual void OnMasterSoundVolumeChanged(float Value) {}
  virtual void OnMusicSoundVolumeChanged(float Value) {}

  // The list's own index moves; the grid stays empty.
  void NavigateUp() override;
  void NavigateDown() override;
  void NavigateLeft() override;
  void NavigateRight() override;
  // Back to the main menu.
  void Cancel() override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void MasterSoundVolumeChanged(float Value);
  void MusicSoundVolumeChanged(float Value);
  void OnResulutionChanged(const FText& _Text);

 private:
  void MoveSelection(int32 Step);
  void MarkSelection();
};
