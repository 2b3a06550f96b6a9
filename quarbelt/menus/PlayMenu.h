#pragma once
// The play menu (the sessions found on the local network, refresh, create)
// and the friends panel over the main menu. Searching, creating and joining
// are the game instance's content and the online platform's.
#include "engine/online/OnlineSubsystem.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

// One session of the list: what it stands for, and the pointer rule of every
// selectable widget; how it looks while selected is content.
class UServerItemWidget : public USelectableWidget {
 public:
  QB_CLASS(UServerItemWidget, USelectableWidget)
  TObjectPtr<UBorder> Border;
  TObjectPtr<UImage> SelectionArrow;
  FBlueprintSessionResult SessionInfo;

  void NativeOnMouseEnter() override { SelectablePointerEnter(); }
  void NativeOnMouseLeave() override { SelectablePointerLeave(); }
  FReply NativeOnMouseButtonDown() override { return SelectablePointerDown(); }
  FReply NativeOnMouseButtonUp() override { return UUserWidget::NativeOnMouseButtonUp(); }

 protected:
  void BindWidgets() override;
};

class UPlayMenuWidget : public UMenuWidget {
 public:
  QB_CLASS(UPlayMenuWidget, UMenuWidget)
  TObjectPtr<UMenuButton> CreateButton;
  TObjectPtr<UMenuButton> BackButton;
  TObjectPtr<UScrollBox> ServerListBox;
  TObjectPtr<UMenuButton> RefreshButton;
  TSubclassOf<UServerItemWidget> ServerItemWidgetClass;
  bool IsRefreshingServers = false;
  // Set by content while it joins: validate and cancel then do nothing.
  bool IsJoining = false;

  void StartRefreshingServer();
  void OnRefreshButtonActivated(USelectableWidget* SelectableWidget);
  void UpdateServerList(std::vector<FBlueprintSessionResult> SessionResults);
  void OnServerItemActivated(USelectableWidget* SelectableWidget);
  void OnBackButtonActivated(USelectableWidget* SelectableWidget);

  // Content events.
  virtual void OnCreatingSessionFailed() {}
  virtual void OnJoinLobbyRequest(const FBlueprintSessionResult& SessionInfo) {}
  virtual void OnStartRefreshingServer() {}
  // A join this menu's player asked for did not get in; IsJoining is already clear.
  virtual void OnJoinFailed(const std::string& Reason) {}

  void InitNavigationGrid() override;
  void Validate() override;
  void Cancel() override;

  // The game instance's session list reaches this menu (while it is on screen).
  bool IsListeningToSessions() const;

 protected:
  void BindWidgets() override;
  void NativeOnInitialized() override;
  void NativeConstruct() override;
  void NativeDestruct() override;
  void OnServerListUpdate(const std::vector<FBlueprintSessionResult>& SessionResults);
  void OnTravelFailed(const std::string& Reason);

 private:
  // The game instance outlives every menu: what a menu binds there it takes
  // back when it leaves the screen, and binds again if it comes back.
  void BindGameInstance();
  void ReleaseGameInstance();
  TWeakObjectPtr<UGameInstance> BoundGameInstance;
};

class UFriendsPanel : public UMenuWidget {
 public:
  QB_CLASS(UFriendsPanel, UMenuWidget)
  bool isOnGame = false;  // content's
  std::vector<FBPFriendInfo> SortedFriendsListBP;
  // Why the last read failed, empty when it succeeded.
  std::string FriendsReadError;

  void RefreshFriendList();
  // Content draws SortedFriendsListBP.
  virtual void RefreshFriendListBP() {}
  // The read failed: SortedFriendsListBP is still the list read before.
  virtual void RefreshFriendListFailedBP(const std::string& Error) {}
  void Cancel() override;

  const std::vector<std::shared_ptr<FOnlineFriend>>& GetFriendsList() const { return FriendsList; }

 private:
  void OnReadComplete(int32 I, bool bArg, const std::string& String, const std::string& String1);
  std::vector<std::shared_ptr<FOnlineFriend>> FriendsList;
};

// Online first, then playing this game, then joinable; otherwise as they came.
void SortFriendsByPresence(std::vector<std::shared_ptr<FOnlineFriend>>& Friends);
FBPFriendInfo MakeFriendInfo(const FOnlineFriend& Friend);
