// The settings menu and its lines: the sliders' range rules, the video line's
// choices, the list's own navigation, and the main menu's settings button
// with a volume change reaching what the audio device plays.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "content/Blueprints/FrontEndContentClasses.h"
#include "engine/assets/SoundClass.h"
#include "engine/audio/AudioDevice.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/menus/MainMenu.h"
#include "quarbelt/menus/SettingsWidgets.h"

namespace {
// A slider line on its own, with a slider of the given range.
USliderSettingsWidget* MakeSliderLine(APlayerController* PC, float Min, float Max, float Value,
                                      std::vector<float>& Told) {
  auto* L = UUserWidget::Create<USliderSettingsWidget>(PC);
  auto* S = NewObject<USlider>(L);
  S->MinValue = Min;
  S->MaxValue = Max;
  S->StepSize = 0.f;
  S->Value = Value;
  L->ValueSlider = S;
  L->OnValueChanged.AddLambda([&Told](float V) { Told.push_back(V); });
  return L;
}
}  // namespace

TEST(SliderSettingsWidget, ValuesOutsideTheSliderRangeAreNeverTaken) {
  qbtest::FLocalPlayerWorld P;
  auto* Tick = NewObject<USoundWave>(nullptr, nullptr, FName("S_TestSettingTick"));
  Tick->AddToRoot();
  enum EOp { Set, Left, Right };
  struct FCase {
    float Min, Max, Start;
    EOp Op;
    float Value;  // for Set
    float After;
    bool bTold;
  } Cases[] = {
      {0, 100, 25, Set, 60, 60, true},     {0, 100, 25, Set, 100, 100, true},  {0, 100, 25, Set, 0, 0, true},
      {0, 100, 25, Set, 101, 25, false},   {0, 100, 25, Set, -1, 25, false},   {0, 1, 0.5f, Set, 25, 0.5f, false},
      {0, 100, 25, Set, NAN, 25, false},   {0, 100, 97, Right, 0, 97, false},  {0, 100, 95, Right, 0, 100, true},
      {0, 100, 25, Right, 0, 30, true},    {0, 100, 25, Left, 0, 20, true},    {0, 100, 5, Left, 0, 0, true},
      {0, 100, 3, Left, 0, 3, false},      {0, 1, 0.5f, Right, 0, 0.5f, false},
  };
  for (const FCase& C : Cases) {
    std::vector<float> Told;
    USliderSettingsWidget* L = MakeSliderLine(P.PC, C.Min, C.Max, C.Start, Told);
    L->ChangeValueSound = Tick;
    const size_t Sounds = FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "S_TestSettingTick");
    if (C.Op == Set) L->SetValue(C.Value);
    else if (C.Op == Left) L->NavigateLeft();
    else L->NavigateRight();
    const std::string Where = std::to_string(C.Start) + " op " + std::to_string(int(C.Op)) + " " + std::to_string(C.Value);
    EXPECT_FLOAT_EQ(L->ValueSlider->GetValue(), C.After) << Where;
    // Told once, with the new value, or not at all.
    EXPECT_EQ(Told, C.bTold ? std::vector<float>{C.After} : std::vector<float>{}) << Where;
    // Left and right always make their sound, even when the value stays.
    EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "S_TestSettingTick") - Sounds,
              C.Op == Set ? 0u : 1u) << Where;
  }
  Tick->RemoveFromRoot();
}

TEST(SliderSettingsWidget, ThePlayerMovingTheSliderIsToldOnce) {
  qbtest::FLocalPlayerWorld P;
  // A line built from a layout binds its slider when it starts.
  auto* Menu = UUserWidget::Create<USettingsWidget>(P.PC, FTypeRegistry::Get().FindClass("/Game/Blueprints.WBP_Settings"));
  ASSERT_NE(Menu, nullptr);
  USliderSettingsWidget* Master = Menu->MasterSoundVolumeSetting.Get();
  ASSERT_NE(Master, nullptr);
  std::vector<float> MasterTold;
  Master->OnValueChanged.AddLambda([&MasterTold](float V) { MasterTold.push_back(V); });
  Master->ValueSlider->SetValue(70.f);  // as a drag would
  EXPECT_EQ(MasterTold, std::vector<float>{70.f});
  Master->NavigateRight();
  EXPECT_EQ(MasterTold, (std::vector<float>{70.f, 75.f}));
  EXPECT_FLOAT_EQ(Master->ValueSlider->GetValue(), 75.f);
}

TEST(VideoSettingsWidget, ChoicesWrapAroundAndALineOutsideItsOptionsIgnoresTheKeys) {
  qbtest::FLocalPlayerWorld P;
  struct FCase {
    int32 Options, Start;
    bool bRight;
    int32 After;
    const char* Told;  // nullptr: nothing told
  } Cases[] = {
      {3, 2, true, 0, "A"},  {3, 0, false, 2, "C"}, {3, 1, true, 2, "C"}, {3, 1, false, 0, "A"},
      {1, 0, true, 0, "A"},  {1, 0, false, 0, "A"}, {0, 0, true, 0, nullptr}, {0, 0, false, 0, nullptr},
      {3, 5, true, 5, nullptr}, {3, -1, false, -1, nullptr},
  };
  for (const FCase& C : Cases) {
    auto* L = UUserWidget::Create<UVideoSettingsWidget>(P.PC);
    for (int32 i = 0; i < C.Options; ++i) L->Options.push_back(FText::FromString(std::string(1, char('A' + i))));
    L->SelectedIndexArray = C.Start;
    std::vector<std::string> Told;
    L->OnValueChanged.AddLambda([&Told](const FText& T) { Told.push_back(T.ToString()); });
    if (C.bRight) L->NavigateRight();
    else L->NavigateLeft();
    const std::string Where = std::to_string(C.Options) + " options at " + std::to_string(C.Start);
    EXPECT_EQ(L->SelectedIndexArray, C.After) << Where;
    EXPECT_EQ(Told, C.Told ? std::vector<std::string>{C.Told} : std::vector<std::string>{}) << Where;
  }
  // An index set past the options is told as an empty text.
  auto* L = UUserWidget::Create<UVideoSettingsWidget>(P.PC);
  L->Options = {FText::FromString("A")};
  std::vector<std::string> Told;
  L->OnValueChanged.AddLambda([&Told](const FText& T) { Told.push_back(T.ToString()); });
  L->SetSelectedIndex(4);
  EXPECT_EQ(Told, std::vector<std::string>{""});
  EXPECT_EQ(L->SelectedIndexArray, 4);
}

namespace {
// The content's menu (its layout too), counting what it tells.
class UTestSettingsMenu : public UWBP_Settings {
 public:
  QB_CLASS(UTestSettingsMenu, UWBP_Settings)
  static inline float NextInitial = DefaultInitialVolume;
  std::vector<float> Master, Music;
  float GetInitialMasterVolume() override { return NextInitial; }
  float GetInitialMusicVolume() override { return NextInitial; }
  void OnMasterSoundVolumeChanged(float V) override { Master.push_back(V); }
  void OnMusicSoundVolumeChanged(float V) override { Music.push_back(V); }
  void OnValidate() override { qbtest::MenuLog.push_back("settings validate"); }
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestSettingsMenu, "/Script/QuarbeltTest", CLASS_None) {}

TEST(SettingsWidget, StartsAtTheInitialVolumesOnlyWhenTheSlidersHoldThem) {
  qbtest::FLocalPlayerWorld P;
  // The content layout's sliders run from 0 to 100.
  UTestSettingsMenu::NextInitial = USettingsWidget::DefaultInitialVolume;
  auto* Menu = UUserWidget::Create<UTestSettingsMenu>(P.PC);
  ASSERT_NE(Menu, nullptr);
  ASSERT_NE(Menu->MasterSoundVolumeSetting.Get(), nullptr);
  EXPECT_FLOAT_EQ(Menu->MasterSoundVolumeSetting->ValueSlider->GetValue(), 25.f);
  EXPECT_FLOAT_EQ(Menu->MusicSoundVolumeSetting->ValueSlider->GetValue(), 25.f);
  EXPECT_EQ(Menu->Master, std::vector<float>{25.f});
  EXPECT_EQ(Menu->Music, std::vector<float>{25.f});
  EXPECT_EQ(Menu->SelectedSetting.Get(), Menu->MasterSoundVolumeSetting.Get());
  EXPECT_TRUE(Menu->MasterSoundVolumeSetting->GetIsSelected());
  EXPECT_FALSE(Menu->MusicSoundVolumeSetting->GetIsSelected());

  // A starting volume the sliders cannot hold is neither set nor told.
  UTestSettingsMenu::NextInitial = 250.f;
  auto* Loud = UUserWidget::Create<UTestSettingsMenu>(P.PC);
  EXPECT_TRUE(Loud->Master.empty());
  EXPECT_TRUE(Loud->Music.empty());
  EXPECT_FLOAT_EQ(Loud->MasterSoundVolumeSetting->ValueSlider->GetValue(), 25.f);  // the layout's own
  UTestSettingsMenu::NextInitial = USettingsWidget::DefaultInitialVolume;
}

TEST(SettingsWidget, TheListNavigatesWithoutWrappingAndLeftRightReachTheSelectedLine) {
  qbtest::FLocalPlayerWorld P;
  auto* Menu = UUserWidget::Create<UTestSettingsMenu>(P.PC);
  ASSERT_EQ(Menu->SettingsWidgets.size(), 2u);
  struct FStep {
    void (USettingsWidget::*Op)();
    int32 Index;
    float Master, Music;
  } Steps[] = {
      {&USettingsWidget::NavigateUp, 0, 25, 25},   // the first line stays
      {&USettingsWidget::NavigateRight, 0, 30, 25},
      {&USettingsWidget::NavigateDown, 1, 30, 25},
      {&USettingsWidget::NavigateDown, 1, 30, 25},  // the last line stays
      {&USettingsWidget::NavigateLeft, 1, 30, 20},
      {&USettingsWidget::NavigateUp, 0, 30, 20},
      {&USettingsWidget::NavigateLeft, 0, 25, 20},
  };
  size_t i = 0;
  for (const FStep& Step : Steps) {
    (Menu->*Step.Op)();
    EXPECT_EQ(Menu->IndexSelectedOption, Step.Index) << "step " << i;
    EXPECT_EQ(Menu->SelectedSetting.Get(), Menu->SettingsWidgets[size_t(Step.Index)].Get()) << "step " << i;
    EXPECT_EQ(Menu->SettingsWidgets[0]->GetIsSelected(), Step.Index == 0) << "step " << i;
    EXPECT_EQ(Menu->SettingsWidgets[1]->GetIsSelected(), Step.Index == 1) << "step " << i;
    EXPECT_FLOAT_EQ(Menu->MasterSoundVolumeSetting->ValueSlider->GetValue(), Step.Master) << "step " << i;
    EXPECT_FLOAT_EQ(Menu->MusicSoundVolumeSetting->ValueSlider->GetValue(), Step.Music) << "step " << i;
    ++i;
  }
  // Validate does nothing: the grid is empty.
  qbtest::MenuLog.clear();
  Menu->Validate();
  EXPECT_TRUE(qbtest::MenuLog.empty());
  // Left and right with no selected line do nothing.
  Menu->SelectedSetting = nullptr;
  Menu->NavigateRight();
  EXPECT_FLOAT_EQ(Menu->MasterSoundVolumeSetting->ValueSlider->GetValue(), 25.f);
  // Cancel without a main-menu HUD does nothing either.
  Menu->Cancel();
}

namespace {
class MainMenuSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    FAudioDevice::Get().ResetSoundClassVolumes();
    ASSERT_TRUE(Menu.Open("MainMenu_Lvl"));
  }
  void TearDown() override { FAudioDevice::Get().ResetSoundClassVolumes(); }
  void Frames(int N) { Menu.Frames(N); }
  void Tap(const char* Key) { Menu.Tap(Key); }
  UMenuWidget* Top() const { return Menu.Top(); }
  qbtest::FMenuMachine Menu;
};
}  // namespace

TEST_F(MainMenuSettings, TheSettingsButtonOpensTheMenuWhoseVolumesReachTheAudioDevice) {
  auto* GI = Cast<UQuarbeltGameInstance>(Menu.M->GetGameInstance());
  ASSERT_NE(GI, nullptr);
  UAudioComponent* Music = GI->GetCurrentMusicComponent();
  ASSERT_NE(Music, nullptr);  // the menu's music plays
  Frames(150);                // faded in
  EXPECT_FLOAT_EQ(Music->GetHeardVolume(), 1.f);

  Tap("Left");   // settings
  Tap("Enter");
  auto* Settings = Cast<USettingsWidget>(Top());
  ASSERT_NE(Settings, nullptr);
  USoundClass* MasterClass = LoadObject<USoundClass>("/Game/Art/Sounds/Classes/SC_Master.SC_Master");
  USoundClass* MusicClass = LoadObject<USoundClass>("/Game/Art/Sounds/Classes/SC_Music.SC_Music");
  ASSERT_NE(MasterClass, nullptr);
  ASSERT_NE(MusicClass, nullptr);
  // The menu opened on the device's volumes (full) and applied them back.
  EXPECT_FLOAT_EQ(Settings->MasterSoundVolumeSetting->ValueSlider->GetValue(), 100.f);
  const size_t Changes = FAudioDevice::Get().CountEvents(EAudioEvent::ClassVolume);

  Tap("Left");  // master 95
  Tap("Down");
  Tap("Left");  // music 95
  Tap("Left");  // music 90
  EXPECT_FLOAT_EQ(FAudioDevice::Get().GetSoundClassVolume(MasterClass), 0.95f);
  EXPECT_FLOAT_EQ(FAudioDevice::Get().GetSoundClassVolume(MusicClass), 0.9f);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::ClassVolume) - Changes, 3u);
  const FAudioEventRecord Last = FAudioDevice::Get().GetEvents().back();
  EXPECT_EQ(Last.Event, EAudioEvent::ClassVolume);
  EXPECT_FLOAT_EQ(Last.HeardVolume, 0.95f * 0.9f);
  // The music already playing is heard at once at both volumes.
  EXPECT_FLOAT_EQ(Music->GetHeardVolume(), 0.95f * 0.9f);

  // Back on the main menu; opened again, the menu shows what was set.
  Tap("Escape");
  ASSERT_NE(Cast<UMainMenuWidget>(Top()), nullptr);
  Tap("Left");
  Tap("Enter");
  Settings = Cast<USettingsWidget>(Top());
  ASSERT_NE(Settings, nullptr);
  EXPECT_FLOAT_EQ(Settings->MasterSoundVolumeSetting->ValueSlider->GetValue(), 95.f);
  EXPECT_FLOAT_EQ(Settings->MusicSoundVolumeSetting->ValueSlider->GetValue(), 90.f);
}
