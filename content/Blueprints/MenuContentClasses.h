#pragma once
// The main menu as a designer wires it: which widgets the HUD shows, what the
// play menu's create button and session items do, how a session entry shows
// that it is selected, and the friends panel reading its list when it opens.
#include "quarbelt/menus/MainMenu.h"
#include "quarbelt/menus/PlayMenu.h"

class ABP_MenuGameMode : public AMenuGameMode {
 public:
  QB_CLASS(ABP_MenuGameMode, AMenuGameMode)
  ABP_MenuGameMode();
  // The create button: a session named after the player, then the lobby;
  // a session that cannot be made is told to the game instance's listeners.
  void HostLobby(APlayerController* Host);
};

class ABP_MainMenuHUD : public AMainMenuHUD {
 public:
  QB_CLASS(ABP_MainMenuHUD, AMainMenuHUD)
  ABP_MainMenuHUD();
};

class UWBP_MainMenu : public UMainMenuWidget {
 public:
  QB_CLASS(UWBP_MainMenu, UMainMenuWidget)
};

class UWBP_ServerItem : public UServerItemWidget {
 public:
  QB_CLASS(UWBP_ServerItem, UServerItemWidget)

 protected:
  void NativeOnInitialized() override;
  void ShowSelected(USelectableWidget* SelectableWidget);
  void ShowUnselected(USelectableWidget* SelectableWidget);
};

class UWBP_PlayMenu : public UPlayMenuWidget {
 public:
  QB_CLASS(UWBP_PlayMenu, UPlayMenuWidget)
  UWBP_PlayMenu();
  void OnJoinLobbyRequest(const FBlueprintSessionResult& SessionInfo) override;
  void OnCreatingSessionFailed() override;
  void OnJoinFailed(const std::string& Reason) override;

 protected:
  void NativeOnInitialized() override;
  void OnCreateButtonActivated(USelectableWidget* SelectableWidget);
};

class UWBP_FriendsPanel : public UFriendsPanel {
 public:
  QB_CLASS(UWBP_FriendsPanel, UFriendsPanel)
  void RefreshFriendListBP() override;
  void RefreshFriendListFailedBP(const std::string& Error) override;

 protected:
  void NativeConstruct() override;
};
