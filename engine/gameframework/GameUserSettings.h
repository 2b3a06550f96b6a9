#pragma once
// The player's display settings: resolution, window mode and overall quality,
// kept in the user's Config/GameUserSettings.ini. Nothing is drawn, so
// applying records what the screen would now be; tests and the app read that
// back instead of a window.
#include "engine/core/CoreMinimal.h"

enum class EWindowMode : uint8 { Fullscreen, WindowedFullscreen, Windowed };
QB_DECLARE_ENUM(EWindowMode)

struct FIntPoint {
  QB_STRUCT(FIntPoint)
  int32 X = 0, Y = 0;
  bool operator==(const FIntPoint&) const = default;
};

class UGameUserSettings : public UObject {
 public:
  QB_CLASS(UGameUserSettings, UObject)
  static constexpr int32 MinResolutionSize = 320, MaxResolutionSize = 16384;
  static constexpr int32 MaxScalabilityLevel = 3;  // 0 low, 1 medium, 2 high, 3 epic

  // The process's settings, read from config when first asked for.
  static UGameUserSettings* GetGameUserSettings();

  // False, with a warning, for a size outside MinResolutionSize..MaxResolutionSize.
  bool SetScreenResolution(FIntPoint Resolution);
  FIntPoint GetScreenResolution() const { return {ResolutionSizeX, ResolutionSizeY}; }
  void SetFullscreenMode(EWindowMode Mode) { FullscreenMode = Mode; }
  EWindowMode GetFullscreenMode() const { return FullscreenMode; }
  // False, with a warning, outside 0..MaxScalabilityLevel.
  bool SetOverallScalabilityLevel(int32 Level);
  int32 GetOverallScalabilityLevel() const { return OverallScalabilityLevel; }

  // What the screen shows becomes what is set, then the settings are saved.
  void ApplySettings(bool bCheckForCommandLineOverrides = false);
  FIntPoint GetAppliedResolution() const { return AppliedResolution; }
  EWindowMode GetAppliedFullscreenMode() const { return AppliedFullscreenMode; }
  int32 GetAppliedScalabilityLevel() const { return AppliedScalabilityLevel; }
  int32 GetNumApplied() const { return NumApplied; }

  // Writes every setting to the user's config (false, logged, when it cannot).
  bool SaveSettings();
  // Reads them back; with bForceReload from the files as they are now.
  void LoadSettings(bool bForceReload = false);
  // Built-in values, nothing applied.
  void SetToDefaults();

  int32 ResolutionSizeX = 1920;
  int32 ResolutionSizeY = 1080;
  EWindowMode FullscreenMode = EWindowMode::WindowedFullscreen;
  int32 OverallScalabilityLevel = MaxScalabilityLevel;

 private:
  // Content or a hand-edited file may hold anything; out-of-range values fall back.
  void Sanitize();
  FIntPoint AppliedResolution{1920, 1080};
  EWindowMode AppliedFullscreenMode = EWindowMode::WindowedFullscreen;
  int32 AppliedScalabilityLevel = MaxScalabilityLevel;
  int32 NumApplied = 0;
};
