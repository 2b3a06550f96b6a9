/*
 * Lets the player pick a settings line and change its value. USettingsWidget keeps the lines in a
 * list: up and down move the selection, left and right are passed to the selected line. Slider
 * lines step a number within the slider's range and video lines cycle through texts, each
 * announcing the result on its own OnValueChanged. For the two volumes, that broadcast returns to
 * USettingsWidget, which hands the value to content. The lines' listeners must be bound before the
 * initial volumes are set, or content would miss them.
 */
#include "quarbelt/menus/SettingsWidgets.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/menus/MainMenu.h"

// ---- UChangeableSettingWidget ------------------------------------------------

void UChangeableSettingWidget::BindWidgets() { BindWidget(SettingNameText, "SettingNameText"); }

void UChangeableSettingWidget::SynchronizeProperties() {
  Super::SynchronizeProperties();
  // Copies the display name into the label; a layout without the label is left alone.
  if (UTextBlock* T = SettingNameText.Get(); IsValid(T)) T->SetText(SettingDisplayName);
}

void UChangeableSettingWidget::PlayChangeSound() {
  UGameplayStatics::PlaySound2D(this, ChangeValueSound.Get(), 1.f, 1.f, 0.f);
}

// The base line only makes the sound. USliderSettingsWidget calls this before it tries to step, so
// the sound plays even when the slider is already at its limit.
void UChangeableSettingWidget::NavigateLeft() { PlayChangeSound(); }
void UChangeableSettingWidget::NavigateRight() { PlayChangeSound(); }

// ---- USliderSettingsWidget ---------------------------------------------------

void USliderSettingsWidget::BindWidgets() {
  // The base binds the name label; skipping it would leave SettingNameText null and the line
  // without its name.
  Super::BindWidgets();
  BindWidget(ValueSlider, "ValueSlider");
}

void USliderSettingsWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  USlider* S = ValueSlider.Get();
  if (!IsValid(S)) return;
  S->OnValueChanged.AddDynamic(this, &USliderSettingsWidget::OnSliderValueChanged);
  // Announces the slider's starting value, which only listeners bound by this point hear.
  OnValueChanged.Broadcast(S->GetValue());
}

// Refuses a value outside the range instead of clamping it. On a slider from 0 to 1 that stands at
// 0.95, a step of 0.1 gives 1.05, which is refused, so the value stays 0.95 and nothing is
// broadcast.
bool USliderSettingsWidget::TakeValue(float Value) {
  USlider* S = ValueSlider.Get();
  // Also false for a value that is not a number.
  if (!IsValid(S) || !(Value >= S->MinValue && Value <= S->MaxValue)) return false;
  // While the flag is set, OnSliderValueChanged stays silent, so a change the slider reports from
  // inside SetValue is not announced twice. It is cleared before the broadcast, so a listener that
  // moves the slider is still heard.
  bSettingSlider = true;
  S->SetValue(Value);
  bSettingSlider = false;
  OnValueChanged.Broadcast(Value);
  return true;
}

void USliderSettingsWidget::SetValue(float Value) { TakeValue(Value); }

void USliderSettingsWidget::OnSliderValueChanged(float Value) {
  // What gets through here are changes made on the slider itself, such as dragging.
  if (!bSettingSlider) OnValueChanged.Broadcast(Value);
}

void USliderSettingsWidget::NavigateLeft() {
  Super::NavigateLeft();
  if (USlider* S = ValueSlider.Get(); IsValid(S)) TakeValue(S->GetValue() - NavigationStep);
}

void USliderSettingsWidget::NavigateRight() {
  Super::NavigateRight();
  if (USlider* S = ValueSlider.Get(); IsValid(S)) TakeValue(S->GetValue() + NavigationStep);
}

// ---- UVideoSettingsWidget ----------------------------------------------------

void UVideoSettingsWidget::BindWidgets() {
  Super::BindWidgets();
  BindWidget(SelectedOptionValue, "SelectedOptionValue");
}

void UVideoSettingsWidget::SynchronizeProperties() {
  Super::SynchronizeProperties();
  UTextBlock* T = SelectedOptionValue.Get();
  // An index outside Options leaves the text as it was. The sign is tested first because a
  // negative index cast to size_t would become huge.
  if (IsValid(T) && SelectedIndexArray >= 0 && size_t(SelectedIndexArray) < Options.size())
    T->SetText(Options[size_t(SelectedIndexArray)]);
}

void UVideoSettingsWidget::NavigateLeft() {
  const int32 Prev = SelectedIndexArray - 1;
  // Wraps to the last option: with three options, left from 0 gives -1 and so selects 2. With no
  // options the result is -1, which SetSelectedIndex turns away because no current index fits an
  // empty list.
  SetSelectedIndex(Prev < 0 ? int32(Options.size()) - 1 : Prev);
}

void UVideoSettingsWidget::NavigateRight() {
  const int32 Next = SelectedIndexArray + 1;
  // Wraps to the first option: with three options, right from 2 gives 3 and so selects 0.
  SetSelectedIndex(size_t(Next) >= Options.size() ? 0 : Next);
}

void UVideoSettingsWidget::SetSelectedIndex(int32 NewIndex) {
  if (SelectedIndexArray < 0 || size_t(SelectedIndexArray) >= Options.size()) return;
  SelectedIndexArray = NewIndex;
  // Listeners receive the option's text, not its index; an index outside Options is announced as
  // empty text instead of reading past the vector.
  const bool bInside = NewIndex >= 0 && size_t(NewIndex) < Options.size();
  OnValueChanged.Broadcast(bInside ? Options[size_t(NewIndex)] : FText::GetEmpty());
}

// ---- USettingsWidget ---------------------------------------------------------

void USettingsWidget::BindWidgets() {
  BindWidget(MasterSoundVolumeSetting, "MasterSoundVolumeSetting");
  BindWidget(MusicSoundVolumeSetting, "MusicSoundVolumeSetting");
}

void USettingsWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();  // an empty grid: the list below is what navigates
  USliderSettingsWidget* Master = MasterSoundVolumeSetting.Get();
  USliderSettingsWidget* Music = MusicSoundVolumeSetting.Get();
  // Bound before the SetValue calls below, so the initial volumes reach content through the same
  // path as later changes.
  if (IsValid(Master)) Master->OnValueChanged.AddDynamic(this, &USettingsWidget::MasterSoundVolumeChanged);
  if (IsValid(Music)) Music->OnValueChanged.AddDynamic(this, &USettingsWidget::MusicSoundVolumeChanged);
  // A line the layout lacks was reported when binding; the list goes without it.
  for (USliderSettingsWidget* Line : {Master, Music})
    if (IsValid(Line)) SettingsWidgets.emplace_back(Line);
  // An initial volume outside the slider's range is refused by TakeValue: the slider keeps its own
  // value and content gets no change.
  if (IsValid(Master)) Master->SetValue(GetInitialMasterVolume());
  if (IsValid(Music)) Music->SetValue(GetInitialMusicVolume());
  // Index 0 is the first line actually present, so it is the music line when the layout has no
  // master line.
  IndexSelectedOption = 0;
  MarkSelection();
}

void USettingsWidget::MoveSelection(int32 Step) {
  const int32 Next = IndexSelectedOption + Step;
  // The selection stops at the ends and does not wrap: with two lines, down from index 1 gives 2,
  // which is refused. With no lines the index stays 0 and nothing is selected.
  if (Next >= 0 && size_t(Next) < SettingsWidgets.size()) IndexSelectedOption = Next;
  MarkSelection();
}

// Brings the lines' selected state and SelectedSetting into agreement with IndexSelectedOption.
// Call it after every change of the index, or left and right would still act on the previous line.
void USettingsWidget::MarkSelection() {
  SelectedSetting = nullptr;
  for (size_t i = 0; i < SettingsWidgets.size(); ++i) {
    UChangeableSettingWidget* Line = SettingsWidgets[i].Get();
    if (!IsValid(Line)) continue;
    const bool bSelected = int32(i) == IndexSelectedOption;
    Line->SetIsSelected(bSelected);
    if (bSelected) SelectedSetting = Line;
  }
}

void USettingsWidget::NavigateUp() { MoveSelection(-1); }
void USettingsWidget::NavigateDown() { MoveSelection(+1); }

void USettingsWidget::NavigateLeft() {
  // SelectedSetting is null when the list is empty, and the input then does nothing.
  if (UChangeableSettingWidget* S = SelectedSetting.Get(); IsValid(S)) S->NavigateLeft();
}

void USettingsWidget::NavigateRight() {
  if (UChangeableSettingWidget* S = SelectedSetting.Get(); IsValid(S)) S->NavigateRight();
}

void USettingsWidget::Cancel() {
  // Replaces this widget with the main menu; under a HUD of another class nothing happens.
  if (auto* H = Cast<AMainMenuHUD>(GetMenuHUD()); IsValid(H)) H->ChangeMenu(H->MainMenuWidgetClass);
}

// These two are the functions bound to the sliders; the ones they call are registered as events
// for content to implement.
void USettingsWidget::MasterSoundVolumeChanged(float Value) { OnMasterSoundVolumeChanged(Value); }
void USettingsWidget::MusicSoundVolumeChanged(float Value) { OnMusicSoundVolumeChanged(Value); }
void USettingsWidget::OnResulutionChanged(const FText&) {}

// ---- Registration ------------------------------------------------------------

QB_IMPLEMENT_CLASS(UChangeableSettingWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("IsSelected", &ThisClass::IsSelected, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("SettingDisplayName", &ThisClass::SettingDisplayName);
  C.Property("SettingNameText", &ThisClass::SettingNameText, CPF_None);
  C.Property("ChangeValueSound", &ThisClass::ChangeValueSound);
  C.Function("GetIsSelected").Pure();
  C.Function("SetIsSelected").Callable();
}

QB_IMPLEMENT_CLASS_DELEGATE(USliderSettingsWidget, FOnValueChanged, "Value")
QB_IMPLEMENT_CLASS(USliderSettingsWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnValueChanged", &ThisClass::OnValueChanged, CPF_BlueprintAssignable);
  C.Property("ValueSlider", &ThisClass::ValueSlider, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("SetValue").Callable();
  C.Function("OnSliderValueChanged");
}

// A separate delegate from the slider's of the same name: this one carries the option's text, the
// slider's a float.
QB_IMPLEMENT_CLASS_DELEGATE(UVideoSettingsWidget, FOnValueChanged, "Value")
QB_IMPLEMENT_CLASS(UVideoSettingsWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnValueChanged", &ThisClass::OnValueChanged, CPF_BlueprintAssignable);
  C.Property("Options", &ThisClass::Options);
  C.Property("SelectedIndexArray", &ThisClass::SelectedIndexArray);
  C.Property("SelectedOptionValue", &ThisClass::SelectedOptionValue, CPF_None);
}

QB_IMPLEMENT_CLASS(USettingsWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("SelectedSetting", &ThisClass::SelectedSetting, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("MasterSoundVolumeSetting", &ThisClass::MasterSoundVolumeSetting, CPF_None);
  C.Property("MusicSoundVolumeSetting", &ThisClass::MusicSoundVolumeSetting, CPF_None);
  // Holds only the lines found valid at initialisation, and IndexSelectedOption counts within it.
  C.Property("SettingsWidgets", &ThisClass::SettingsWidgets, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("IndexSelectedOption", &ThisClass::IndexSelectedOption, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("GetInitialMusicVolume", EFunctionKind::Event);
  C.Function("GetInitialMasterVolume", EFunctionKind::Event);
  C.Function("MasterSoundVolumeChanged");
  C.Function("MusicSoundVolumeChanged");
  C.Function("OnMasterSoundVolumeChanged", EFunctionKind::Event);
  C.Function("OnMusicSoundVolumeChanged", EFunctionKind::Event);
  C.Function("OnResulutionChanged");
}
