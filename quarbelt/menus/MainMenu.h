#pragma once
// The main menu map: its game mode (host a lobby, join by address), its HUD
// (menus, music, friends panel) and controller, the main menu widget, and the
// test menu with its controller.
#include "engine/audio/AudioComponent.h"
#include "engine/gameframework/GameModeBase.h"
#include "quarbelt/menus/MenuHUD.h"
#include "quarbelt/menus/MenuPlayerController.h"

class UFriendsPanel;

class AMenuGameMode : public AGameMode {
 public:
  QB_CLASS(AMenuGameMode, AGameMode)
  // Travels the first local player to adress, with ":port" unless port is -1.
  void Join(const std::string& adress, int32 port);
  FName GetLobbyLevelName() const { return LobbyLevelName; }

 protected:
  // Opens the lobby as a listen server.
  void CreateLobby();
  FName LobbyLevelName = FName("Lobby_Lvl");
};

class AMainMenuHUD : public AMenuHUD {
 public:
  QB_CLASS(AMainMenuHUD, AMenuHUD)
  TSubclassOf<UMenuWidget> PlayMenuWidgetClass;
  TSubclassOf<UMenuWidget> SettingMenuWidgetClass;
  TSubclassOf<UMenuWidget> MainMenuWidgetClass;
  TSubclassOf<UFriendsPanel> FriendPanelWidgetClass;
  TObjectPtr<USoundBase> BackgroundMenuMusic;
  FName CustomizeLevelName;

  void BeginPlay() override;
  void OpenFriendPanel();
  void CloseFriendPanel();
};

class AMainMenuPlayerController : public APlayerController {
 public:
  QB_CLASS(AMainMenuPlayerController, APlayerController)
  void BeginPlay() override;
  void ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) override;
};

// Five buttons in a row: leave, settings, play, customise, friends.
class UMainMenuWidget : public UMenuWidget {
 public:
  QB_CLASS(UMainMenuWidget, UMenuWidget)
  TObjectPtr<UMenuButton> PlayButton;
  TObjectPtr<UMenuButton> SettingsButton;
  TObjectPtr<UMenuButton> LeaveButton;
  TObjectPtr<UMenuButton> SocialButton;
  TObjectPtr<UMenuButton> CustomizeButton;

  void InitNavigationGrid() override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void OnLeaveButtonClicked(USelectableWidget* SelectableWidget);
  void OnSettingsButtonClicked(USelectableWidget* SelectableWidget);
  void OnPlayButtonClicked(USelectableWidget* SelectableWidget);
  void OnCustomizeButtonClicked(USelectableWidget* SelectableWidget);
  void OnSocialButtonClicked(USelectableWidget* SelectableWidget);
  AMainMenuHUD* GetMainMenuHUD() const;
};

// A developer's menu whose buttons only leave debug messages.
class UTestMainMenu : public UMenuWidget {
 public:
  QB_CLASS(UTestMainMenu, UMenuWidget)
  TObjectPtr<UMenuButton> StartButton;
  TObjectPtr<UMenuButton> OptionButton;
  TObjectPtr<UMenuButton> CustomizeButton;

  void InitNavigationGrid() override;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void OnStartButtonClicked(USelectableWidget* SelectableWidget);
  void OnOptionButtonClicked(USelectableWidget* SelectableWidget);
  void OnCustomizeButtonClicked(USelectableWidget* SelectableWidget);
};

class ATestMainMenuPlayerController : public AMenuPlayerController {
 public:
  QB_CLASS(ATestMainMenuPlayerController, AMenuPlayerController)
  void BeginPlay() override;
};

// A grid column per widget, left to right; a missing widget is logged by the
// column and leaves its place empty.
void AddOneWidgetColumns(UNavigationGrid& Grid, std::initializer_list<USelectableWidget*> Widgets);
