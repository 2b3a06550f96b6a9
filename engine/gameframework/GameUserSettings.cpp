/*
 * Holds one settings object per process and moves its values between the config file, the fields
 * and the applied state. Loading fills the fields and then sanitizes them; the setters change
 * fields only, and ApplySettings copies them to the applied values and saves. The fields are
 * public and config can hold odd values, so Sanitize runs after each load and before each apply.
 * What is saved follows from the CPF_Config flags registered at the end.
 */
#include "engine/gameframework/GameUserSettings.h"

#include <nlohmann/json.hpp>

#include "engine/config/ConfigCache.h"
#include "engine/save/SaveGameWriter.h"

UGameUserSettings* UGameUserSettings::GetGameUserSettings() {
  // The weak pointer only finds the object; the root set keeps it alive. Should it go, the next
  // call makes and loads a new one.
  static TWeakObjectPtr<UGameUserSettings> Settings;
  if (UGameUserSettings* S = Settings.Get()) return S;
  auto* S = NewObject<UGameUserSettings>();
  if (!S) return nullptr;
  S->AddToRoot();  // one per process, for as long as it runs
  S->LoadSettings();
  Settings = S;
  return S;
}

bool UGameUserSettings::SetScreenResolution(FIntPoint R) {
  // Both limits are allowed values: 320x320 passes, 319x320 does not. On refusal neither field
  // changes.
  if (R.X < MinResolutionSize || R.Y < MinResolutionSize || R.X > MaxResolutionSize || R.Y > MaxResolutionSize) {
    QB_LOG(Settings, Warning, "{}x{} is not a screen resolution; kept {}x{}", R.X, R.Y, ResolutionSizeX, ResolutionSizeY);
    return false;
  }
  ResolutionSizeX = R.X;
  ResolutionSizeY = R.Y;
  return true;
}

bool UGameUserSettings::SetOverallScalabilityLevel(int32 Level) {
  if (Level < 0 || Level > MaxScalabilityLevel) {
    QB_LOG(Settings, Warning, "{} is not a quality level (0 to {}); kept {}", Level, MaxScalabilityLevel,
           OverallScalabilityLevel);
    return false;
  }
  OverallScalabilityLevel = Level;
  return true;
}

void UGameUserSettings::ApplySettings(bool) {
  // Fields may have been written without the setters, so they are checked before being copied.
  Sanitize();
  AppliedResolution = GetScreenResolution();
  AppliedFullscreenMode = FullscreenMode;
  AppliedScalabilityLevel = OverallScalabilityLevel;
  // Counts applies, not saves: it goes up even if the write below fails.
  ++NumApplied;
  QB_LOG(Settings, Log, "screen: {}x{}, {}, quality {}", AppliedResolution.X, AppliedResolution.Y,
         TQbEnum<EWindowMode>::Get()->NameByValue(int64(AppliedFullscreenMode)), AppliedScalabilityLevel);
  SaveSettings();
}

bool UGameUserSettings::SaveSettings() {
  const auto File = FConfigCache::Get().GetUserConfigDir() / (GetClass()->ConfigName + ".ini");
  std::string Text = "; Written by the game: the player's display settings.\n[" + GetClass()->GetConfigSection() + "]\n";
  // Walks up the class chain, so config properties declared by parent classes are saved too.
  for (const UClass* C = GetClass(); C; C = C->GetSuperClass())
    for (const auto& P : C->GetOwnProperties()) {
      if (!P->HasFlag(CPF_Config)) continue;
      const nlohmann::json V = P->ToJson(this);
      // Strings are put in quotes, other values are written as JSON text: a number 1920 gives
      // ResolutionSizeX=1920.
      Text += P->Name + "=" + (V.is_string() ? "\"" + V.get<std::string>() + "\"" : V.dump()) + "\n";
    }
  std::error_code Ec;
  // The error code overload keeps this from throwing on a filesystem error. Ec is not read, as a
  // missing directory shows up when the write fails.
  std::filesystem::create_directories(File.parent_path(), Ec);
  std::string Why;
  if (!FSaveGameWriter::WriteFileAtomic(File, Text, Why)) {
    QB_LOG(Settings, Warning, "could not save the settings to {}: {}", File.string(), Why);
    return false;
  }
  return true;
}

void UGameUserSettings::LoadSettings(bool bForceReload) {
  // Reload must come first, or LoadConfig would fill the object from the cached values.
  if (bForceReload) FConfigCache::Get().Reload();
  FConfigCache::Get().LoadConfig(this);
  Sanitize();
}

namespace {
constexpr FIntPoint DefaultResolution{1920, 1080};
constexpr EWindowMode DefaultWindowMode = EWindowMode::WindowedFullscreen;
}  // namespace

void UGameUserSettings::SetToDefaults() {
  ResolutionSizeX = DefaultResolution.X;
  ResolutionSizeY = DefaultResolution.Y;
  FullscreenMode = DefaultWindowMode;
  OverallScalabilityLevel = MaxScalabilityLevel;
}

void UGameUserSettings::Sanitize() {
  auto OutOfRange = [](int32 V) { return V < MinResolutionSize || V > MaxResolutionSize; };
  // One bad side replaces both, so the pair stays a real resolution: 2560x100 becomes 1920x1080,
  // not 2560x1080.
  if (OutOfRange(ResolutionSizeX) || OutOfRange(ResolutionSizeY)) {
    QB_LOG(Settings, Warning, "the saved resolution {}x{} is not one; using {}x{}", ResolutionSizeX, ResolutionSizeY,
           DefaultResolution.X, DefaultResolution.Y);
    ResolutionSizeX = DefaultResolution.X;
    ResolutionSizeY = DefaultResolution.Y;
  }
  // Compares the raw number, since a loaded value need not name an enumerator: Windowed is 2, so 3
  // and up fall back to the default.
  if (uint8(FullscreenMode) > uint8(EWindowMode::Windowed)) FullscreenMode = DefaultWindowMode;
  if (OverallScalabilityLevel < 0 || OverallScalabilityLevel > MaxScalabilityLevel) {
    QB_LOG(Settings, Warning, "the saved quality {} is not a level; using {}", OverallScalabilityLevel,
           MaxScalabilityLevel);
    OverallScalabilityLevel = MaxScalabilityLevel;
  }
}

QB_IMPLEMENT_ENUM(EWindowMode, QB_PACKAGE_ENGINE, Fullscreen, WindowedFullscreen, Windowed)

QB_IMPLEMENT_STRUCT(FIntPoint, QB_PACKAGE_CORE) {
  S.Property("X", &FIntPoint::X);
  S.Property("Y", &FIntPoint::Y);
}

QB_IMPLEMENT_CLASS(UGameUserSettings, QB_PACKAGE_ENGINE, CLASS_Config) {
  // SaveSettings builds the file name from this, giving GameUserSettings.ini.
  C.GetClass()->ConfigName = "GameUserSettings";
  // A setting without CPF_Config would be skipped by SaveSettings.
  C.Property("ResolutionSizeX", &ThisClass::ResolutionSizeX, CPF_Config);
  C.Property("ResolutionSizeY", &ThisClass::ResolutionSizeY, CPF_Config);
  C.Property("FullscreenMode", &ThisClass::FullscreenMode, CPF_Config);
  C.Property("OverallScalabilityLevel", &ThisClass::OverallScalabilityLevel, CPF_Config);
  C.Function("SetScreenResolution").Callable();
  C.Function("GetScreenResolution").Pure();
  C.Function("SetFullscreenMode").Callable();
  C.Function("GetFullscreenMode").Pure();
  C.Function("SetOverallScalabilityLevel").Callable();
  C.Function("GetOverallScalabilityLevel").Pure();
  C.Function("ApplySettings").Callable();
  C.Function("SaveSettings").Callable();
  C.Function("LoadSettings").Callable();
}
