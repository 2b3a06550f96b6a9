#pragma once
// The lobby's screen on every machine: its HUD, the start widget (start,
// settings and back for the host, back alone for a client), the game-mode
// selection the host opens with settings, one minigame's entry in its list,
// and a titled waiting panel.
#include "quarbelt/menus/LobbyGameMode.h"
#include "quarbelt/menus/MenuHUD.h"

class ULobbyGameModeSelection;
class UMiniGameDataAsset;

class ALobbyHUD : public AMenuHUD {
 public:
  QB_CLASS(ALobbyHUD, AMenuHUD)
  FName MainMenuLevelName;
  TSubclassOf<ULobbyGameModeSelection> LobbyGameModeSelectionClass;
  TObjectPtr<USoundBase> LobbySoundMenu;

  // Ends the online session (content) and opens the main menu level.
  void BackToMainMenu();
  void GoToGameModeSelection();
  // The host, or a game without network: only it may change and start the game.
  bool IsLeadGame() const;

  void BeginPlay() override;
};

class ULobbyWidget : public UMenuWidget {
 public:
  QB_CLASS(ULobbyWidget, UMenuWidget)
  TObjectPtr<UMenuButton> StartButton;
  TObjectPtr<UMenuButton> SettingsButton;
  TObjectPtr<UMenuButton> BackButton;

  void InitNavigationGrid() override;
  void Cancel() override;
  void OnStartButtonClicked(USelectableWidget* SelectableWidget);
  void OnSettingsButtonClicked(USelectableWidget* SelectableWidget);
  void OnBackButtonClicked(USelectableWidget* SelectableWidget);

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  ALobbyHUD* GetLobbyHUD() const;
};

// One minigame of the table; content draws its name and icon from MiniGameData
// and its selection from isSelected.
class UMiniGameSelectionWidget : public USelectableWidget {
 public:
  QB_CLASS(UMiniGameSelectionWidget, USelectableWidget)
  bool IsChoosed = false;
  TObjectPtr<UTextBlock> MiniGameName;
  TObjectPtr<UImage> MinGameImage;
  TObjectPtr<UMiniGameDataAsset> MiniGameData;
  FName MiniGameId;

  void NativeOnMouseEnter() override { SelectablePointerEnter(); }
  void NativeOnMouseLeave() override { SelectablePointerLeave(); }
  FReply NativeOnMouseButtonDown() override { return SelectablePointerDown(); }
  FReply NativeOnMouseButtonUp() override { return UUserWidget::NativeOnMouseButtonUp(); }

 protected:
  void BindWidgets() override;
};

class ULobbyGameModeSelection : public UMenuWidget {
 public:
  QB_CLASS(ULobbyGameModeSelection, UMenuWidget)
  TObjectPtr<UVerticalBox> MiniGameListBox;
  TObjectPtr<UMenuButton> SwitchModeButton;
  TObjectPtr<UMenuButton> BackButton;
  TObjectPtr<UCanvasPanel> NormalModePanel;
  TObjectPtr<UCanvasPanel> ArcadeModePanel;
  TSubclassOf<UMiniGameSelectionWidget> MiniGameSelectionWidgetClass;

  void InitNavigationGrid() override;
  void Cancel() override;
  void OnSwitchModeButtonClicked(USelectableWidget* SelectableWidget);
  void OnBackButtonClicked(USelectableWidget* SelectableWidget);
  void OnMiniGameSelectionWidgetActivated(USelectableWidget* SelectableWidget);
  void OnDinoGameModeChanged(EGameModeQuarbelt DinoGameMode);

  // The entries of the list, in order.
  std::vector<UMiniGameSelectionWidget*> GetMiniGameEntries() const;
  // The game state's mode changes reach this menu (while it is on screen).
  bool IsListeningToLobbyState() const;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void NativeConstruct() override;
  void NativeDestruct() override;
  EGameModeQuarbelt GetCurrentMode() const;
  void FillMiniGameList();
  void ReturnToStartWidget();

 private:
  // The game state outlives every menu: what a menu binds there it takes back
  // when it leaves the screen, so an old menu neither rebuilds its grid nor
  // plays its sounds; it binds again (and catches up) if it comes back.
  void BindLobbyState();
  void ReleaseLobbyState();
  TWeakObjectPtr<ALobbyGameState> BoundLobbyState;
};

class UWaitingPanel : public UUserWidget {
 public:
  QB_CLASS(UWaitingPanel, UUserWidget)
  FText Title;
  FText Description;

  void InitializeValue(const FText& _Title, const FText& _Description);
  void Refresh() { RefreshBP(); }
  // Content draws Title and Description.
  virtual void RefreshBP() {}
};

// The world's game state as a live lobby state, or null.
ALobbyGameState* GetLobbyGameState(const UObject* WorldContext);
