#pragma once
// The lobby's screen and the skin customisation map as a designer wires them:
// which widgets the HUDs and controllers show, the music and sounds, what the
// entries and panels draw, and the turning preview with its render target.
#include "quarbelt/menus/LobbyWidgets.h"
#include "quarbelt/menus/SkinCustomization.h"

class ABP_LobbyHUD : public ALobbyHUD {
 public:
  QB_CLASS(ABP_LobbyHUD, ALobbyHUD)
  ABP_LobbyHUD();
  void BeginPlay() override;
};

// Layout children: "TitleText", "DescriptionText".
class UWBP_WaitingPanel : public UWaitingPanel {
 public:
  QB_CLASS(UWBP_WaitingPanel, UWaitingPanel)
  TObjectPtr<UTextBlock> TitleText;
  TObjectPtr<UTextBlock> DescriptionText;
  void RefreshBP() override;

 protected:
  void BindWidgets() override;
};

// The start widget. Everybody sees what the host has chosen in the waiting
// panel ("WaitingPanel" in the layout); a client waits there for the start.
class UWBP_Lobby : public ULobbyWidget {
 public:
  QB_CLASS(UWBP_Lobby, ULobbyWidget)
  TObjectPtr<UWBP_WaitingPanel> WaitingPanel;

 protected:
  void BindWidgets() override;
  void NativeConstruct() override;
  void NativeDestruct() override;
  void NativeTick(float DeltaTime) override;
  void OnModeChanged(EGameModeQuarbelt Mode);
  void OnRowChanged(const std::string& Row);
  void ShowChoice();

 private:
  // The game state outlives the menu: bound while on screen, let go when it leaves.
  bool BindLobbyState();
  TWeakObjectPtr<ALobbyGameState> BoundLobbyState;
};

class UWBP_MiniGameSelection : public UMiniGameSelectionWidget {
 public:
  QB_CLASS(UWBP_MiniGameSelection, UMiniGameSelectionWidget)

 protected:
  void NativeConstruct() override;
};

class UWBP_LobbyGameModeSelection : public ULobbyGameModeSelection {
 public:
  QB_CLASS(UWBP_LobbyGameModeSelection, ULobbyGameModeSelection)
  UWBP_LobbyGameModeSelection();
};

// ---- Skin customisation ---------------------------------------------------------------

class ABP_SkinCustomGameMode : public ADinoSkinCustomizationGameMode {
 public:
  QB_CLASS(ABP_SkinCustomGameMode, ADinoSkinCustomizationGameMode)
  ABP_SkinCustomGameMode();
};

class ABP_DinoSkinCustomizationController : public ADinoSkinCustomizationController {
 public:
  QB_CLASS(ABP_DinoSkinCustomizationController, ADinoSkinCustomizationController)
  ABP_DinoSkinCustomizationController();
};

// The preview stands still and turns its camera; the camera draws into a
// target of its own that the customisation widget shows.
class ABP_DinoSkinModel : public ADinoSkinModel {
 public:
  QB_CLASS(ABP_DinoSkinModel, ADinoSkinModel)
  ABP_DinoSkinModel();
  void BeginPlay() override;
};

// Layout child: "NameText".
class UWBP_SkinPanel : public USkinPanelWidget {
 public:
  QB_CLASS(UWBP_SkinPanel, USkinPanelWidget)
  TObjectPtr<UTextBlock> NameText;
  void OnDinoSkinChanged(USkinDataAsset* NewDinoSkin) override;

 protected:
  void BindWidgets() override;
};

// Layout child: "NameText".
class UWBP_SkinAccessoryPanel : public USkinAccessoryPanelWidget {
 public:
  QB_CLASS(UWBP_SkinAccessoryPanel, USkinAccessoryPanelWidget)
  TObjectPtr<UTextBlock> NameText;
  void OnAccessoryChanged(USkinAccessory* Accessory) override;

 protected:
  void BindWidgets() override;
};

class UWBP_EmptySkinCase : public UUserWidget {
 public:
  QB_CLASS(UWBP_EmptySkinCase, UUserWidget)
};

// Layout children beside the rows: "PreviewImage" (the capture), "StatusText".
class UWBP_CustomizeSkin : public UCustomizeSkinWidget {
 public:
  QB_CLASS(UWBP_CustomizeSkin, UCustomizeSkinWidget)
  UWBP_CustomizeSkin();
  TObjectPtr<UImage> PreviewImage;
  TObjectPtr<UTextBlock> StatusText;

  void OnValidate() override { SaveSkinSelection(); }
  void OnCancel() override { CancelSkinSelection(); }
  void OnSkinSelectionNotStored(const std::string& Reason) override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void NativeTick(float DeltaTime) override;
};
