#pragma once
// The skin customisation map: the local player dresses a preview dinosaur in
// front of a turning capture camera, then stores the choice in the profile
// (validate) or leaves it (cancel), and goes back to the main menu.
#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/HUD.h"
#include "engine/gameframework/SceneCapture.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/menus/SkinCustomizationWidgets.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

class ADinoSkinCustomizationController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(ADinoSkinCustomizationController, ACustomQuarbeltPlayerController)
  ADinoSkinCustomizationController();
  TSubclassOf<UCustomizeSkinWidget> CustomizeSkinWidgetClass;
  TSubclassOf<UUserWidget> TestWidgetClass;
  TObjectPtr<UCustomizeSkinWidget> CustomizeSkinWidget;
  FName MainMenuLevelName = FName("MainMenu_Lvl");

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override;

  float GetNavigationAxisDelay() const { return NavigationAxisDelay; }
  float GetNavigationAxisSensitivity() const { return NavigationAxisSensitivity; }

 protected:
  void SetupInputComponent() override;

  void OnTemporarySkinSelectionChanged(const FSkinPlayerDTO& TemporarySkinSelection);
  void OnValidateSkinSelection(const FSkinPlayerDTO& NewSkinPlayerDto);
  void OnCancelSkinSelection();
  void TurnCamera(float Value);
  void OnHeadAccessoryChanged(USkinAccessory* SkinAccessory) {}
  void OnBodyAccessoryChanged(USkinAccessory* SkinAccessory) {}

  FAxisNavigationPacing AxisPacing;
  float NavigationAxisDelay = 0.1f;
  float NavigationAxisSensitivity = 0.5f;

 private:
  void NavigateUp() { if (auto* W = CustomizeSkinWidget.Get()) W->NavigateVerticaly(true); }
  void NavigateDown() { if (auto* W = CustomizeSkinWidget.Get()) W->NavigateVerticaly(false); }
  void NavigateRight() { if (auto* W = CustomizeSkinWidget.Get()) W->NavigateHorizontaly(true); }
  void NavigateLeft() { if (auto* W = CustomizeSkinWidget.Get()) W->NavigateHorizontaly(false); }
  void NavigateValidate() { if (auto* W = CustomizeSkinWidget.Get()) W->OnValidate(); }
  void NavigateCancel() { if (auto* W = CustomizeSkinWidget.Get()) W->OnCancel(); }
  void OnNavigationHorizontal(float Value);
  void OnNavigationVertical(float Value);
  // Why a choice cannot be stored, empty when it can.
  std::string WhyNotStorable(const FSkinPlayerDTO& Choice) const;
  void BackToMainMenu();
};

// The preview dinosaur, with a capture camera that circles it on the turn axis.
class ADinoSkinModel : public AQuarbeltCharacter {
 public:
  QB_CLASS(ADinoSkinModel, AQuarbeltCharacter)
  ADinoSkinModel();

  TObjectPtr<USceneCaptureComponent2D> CameraCapture;
  float LookRotationSpeed = 0.f;
  float CameraMoveSpeed = 2.f;
  float CameraTurnSpeed = 10.f;
  float CameraPitchOffset = 0.f;
  float CameraDistance = 100.f;
  float CameraHeight = 0.f;

  float TargetCameraYaw = 0.f;
  float CurrentCameraYaw = 0.f;

  // Raises the target yaw by Value x CameraMoveSpeed, both yaws kept within a turn.
  void AddCameraTurn(float Value);
  void Tick(float DeltaSeconds) override;
};

class ADinoSkinCustomizationGameMode : public AGameModeBase {
 public:
  QB_CLASS(ADinoSkinCustomizationGameMode, AGameModeBase)
};

class ADinoSkinCustomizationHUD : public AHUD {
 public:
  QB_CLASS(ADinoSkinCustomizationHUD, AHUD)
};

class ADinoSkinCustomizationPlayerState : public ACustomPlayerState {
 public:
  QB_CLASS(ADinoSkinCustomizationPlayerState, ACustomPlayerState)
};
