/*
 * Lists found sessions in the play menu and friends in the friends panel. A refresh asks the game
 * instance to search; its answer comes back through OnSessionListUpdate, which rebuilds the rows
 * and then the navigation grid, and activating a row hands its session to content as a join
 * request. The menu listens to the game instance only between binding and NativeDestruct, and
 * IsJoining holds back input until a travel failure clears it. The friends panel reads its list
 * asynchronously, sorts it by presence and converts it for content, keeping the previous list when
 * a read fails.
 */
#include "quarbelt/menus/PlayMenu.h"

#include <algorithm>

#include "engine/gameframework/GameplayStatics.h"

#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/menus/MainMenu.h"

// ---- UServerItemWidget ----------------------------------------------------------

void UServerItemWidget::BindWidgets() {
  BindWidget(Border, "Border");
  BindWidget(SelectionArrow, "SelectionArrow");
}

// ---- UPlayMenuWidget ---------------------------------------------------------------

void UPlayMenuWidget::BindWidgets() {
  BindWidget(CreateButton, "CreateButton");
  BindWidget(BackButton, "BackButton");
  BindWidget(ServerListBox, "ServerListBox");
  BindWidget(RefreshButton, "RefreshButton");
}

void UPlayMenuWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  if (UMenuButton* B = BackButton.Get()) B->OnActivate.AddDynamic(this, &UPlayMenuWidget::OnBackButtonActivated);
  BindGameInstance();
  if (UMenuButton* B = RefreshButton.Get()) B->OnActivate.AddDynamic(this, &UPlayMenuWidget::OnRefreshButtonActivated);
}

void UPlayMenuWidget::NativeConstruct() {
  Super::NativeConstruct();
  // Repeats the binding made at initialisation, because NativeDestruct took it back if the menu
  // has been off screen. The unique adds keep the first showing from registering handlers twice.
  BindGameInstance();
}

void UPlayMenuWidget::NativeDestruct() {
  // Unbound before the base class tears down, so no session update arrives halfway through.
  ReleaseGameInstance();
  Super::NativeDestruct();
}

void UPlayMenuWidget::BindGameInstance() {
  auto* GI = Cast<UQuarbeltGameInstance>(UGameplayStatics::GetGameInstance(GetOwningPlayer()));
  if (!IsValid(GI)) return;
  GI->OnSessionListUpdate.AddUniqueDynamic(this, &UPlayMenuWidget::OnServerListUpdate);
  GI->OnCreatingSessionFailed.AddUniqueDynamic(this, &UPlayMenuWidget::OnCreatingSessionFailed);
  // This delegate is bound with a plain AddUObject, so the check does the work of the unique adds
  // above; without it each showing would add another OnTravelFailed.
  if (!GI->OnTravelFailure.Contains(this, &UPlayMenuWidget::OnTravelFailed))
    GI->OnTravelFailure.AddUObject(this, &UPlayMenuWidget::OnTravelFailed);
  // Remembered so that the release reaches the very instance that was bound, without going through
  // the owning player again.
  BoundGameInstance = GI;
}

void UPlayMenuWidget::ReleaseGameInstance() {
  auto* GI = Cast<UQuarbeltGameInstance>(BoundGameInstance.Get());
  // Cleared first, so a second release finds nothing to do.
  BoundGameInstance = nullptr;
  if (!GI) return;
  GI->OnSessionListUpdate.RemoveAll(this);
  GI->OnCreatingSessionFailed.RemoveAll(this);
  GI->OnTravelFailure.RemoveAll(this);
}

bool UPlayMenuWidget::IsListeningToSessions() const {
  auto* GI = Cast<UQuarbeltGameInstance>(BoundGameInstance.Get());
  // Asks the delegate itself instead of relying on the remembered pointer alone. The cast only
  // satisfies the lookup, which takes a non-const object.
  return GI && GI->OnSessionListUpdate.Contains(const_cast<UPlayMenuWidget*>(this), &UPlayMenuWidget::OnServerListUpdate);
}

// Three columns: back, then refresh with the sessions below it, then create. Two sessions give a
// middle column of refresh, first session, second session. The grid is a snapshot of the list's
// children, so it has to be built again whenever the rows change.
void UPlayMenuWidget::InitNavigationGrid() {
  UNavigationGrid* G = CreateNavigationGrid();
  G->AddColumn()->AddWidget(BackButton.Get());
  UNavigationColumn* Middle = G->AddColumn();
  Middle->AddWidget(RefreshButton.Get());
  if (UScrollBox* List = ServerListBox.Get())
    for (int32 i = 0; i < List->GetChildrenCount(); ++i)
      if (auto* Item = Cast<UServerItemWidget>(List->GetChildAt(i))) Middle->AddWidget(Item);
  G->AddColumn()->AddWidget(CreateButton.Get());
  G->DefaultSelectedWidget = CreateButton.Get();
}

void UPlayMenuWidget::Validate() {
  if (IsJoining) return;
  Super::Validate();
}

void UPlayMenuWidget::Cancel() {
  if (IsJoining) return;
  // The cancel hook runs while this menu is still on screen; ChangeMenu then takes it off. Under a
  // HUD that is not an AMainMenuHUD only the hook runs.
  OnCancel();
  if (auto* H = Cast<AMainMenuHUD>(GetMenuHUD()); IsValid(H)) H->ChangeMenu(H->MainMenuWidgetClass);
}

void UPlayMenuWidget::StartRefreshingServer() {
  // A request made during a search is dropped; OnServerListUpdate ends the search.
  if (IsRefreshingServers) return;
  // Set before asking: content may answer inside RefreshSessions, and that
  // answer must find the search under way to end it.
  IsRefreshingServers = true;
  if (auto* GI = Cast<UQuarbeltGameInstance>(UGameplayStatics::GetGameInstance(GetOwningPlayer())); IsValid(GI))
    GI->RefreshSessions();
  OnStartRefreshingServer();
}

void UPlayMenuWidget::OnRefreshButtonActivated(USelectableWidget*) { StartRefreshingServer(); }

void UPlayMenuWidget::OnServerListUpdate(const std::vector<FBlueprintSessionResult>& SessionResults) {
  // Done here and not in UpdateServerList, so content that calls the latter directly does not end
  // a running search.
  IsRefreshingServers = false;
  UpdateServerList(SessionResults);
}

void UPlayMenuWidget::UpdateServerList(std::vector<FBlueprintSessionResult> SessionResults) {
  UScrollBox* List = ServerListBox.Get();
  // Cleared even when no new rows can be made, so sessions from an earlier search do not linger.
  if (List) List->ClearChildren();
  UClass* ItemClass = ServerItemWidgetClass.Get();
  if (ItemClass && !ItemClass->IsChildOf(UServerItemWidget::StaticClass())) ItemClass = nullptr;
  APlayerController* PC = GetOwningPlayer();
  // Names only the first obstacle, in the order list, class, player. Three sessions with both the
  // list and the class missing are logged as 3 left out because the layout has no ServerListBox.
  // An empty result logs nothing.
  if (!SessionResults.empty() && (!ItemClass || !PC || !List))
    QB_LOG(UI, Warning, "{}: {} session(s) left out of the list: {}", GetClass()->GetName(), SessionResults.size(),
           !List ? "the layout has no ServerListBox"
                 : !ItemClass ? "ServerItemWidgetClass is not set to a server item widget class"
                              : "the menu has no owning player");
  if (List && ItemClass && PC) {
    for (const FBlueprintSessionResult& R : SessionResults) {
      auto* Item = Cast<UServerItemWidget>(UUserWidget::CreateWidgetInstance(*PC, ItemClass));
      // A row that cannot be created costs only its own session; the others are still listed.
      if (!Item) continue;
      // The row has its session and handler before it joins the list, so it is never shown without
      // them.
      Item->SessionInfo = R;
      Item->OnActivate.AddDynamic(this, &UPlayMenuWidget::OnServerItemActivated);
      List->AddChild(Item);
    }
  }
  // Needed after an empty result too, because the old grid still refers to the rows just removed.
  InitNavigationGrid();
  // The new grid starts empty-handed; the menu's default is its selection.
  if (UNavigationGrid* G = NavigationGrid.Get(); IsValid(G)) G->SelectDefaultWidget();
}

void UPlayMenuWidget::OnServerItemActivated(USelectableWidget* W) {
  if (auto* Item = Cast<UServerItemWidget>(W)) {
    // Copied because the join request runs content, which may refresh the list and drop this row
    // while the session is still in use.
    FBlueprintSessionResult Copy = Item->SessionInfo;
    OnJoinLobbyRequest(Copy);
  }
}

// Goes through Cancel, so the button is held back during a join just like the cancel key.
void UPlayMenuWidget::OnBackButtonActivated(USelectableWidget*) { Cancel(); }

void UPlayMenuWidget::OnTravelFailed(const std::string& Reason) {
  // Failures that arrive while this menu is not joining are ignored. The flag is cleared before
  // content is told, so OnJoinFailed can call Cancel, which would otherwise return at once.
  if (!IsJoining) return;
  IsJoining = false;
  OnJoinFailed(Reason);
}

// ---- UFriendsPanel -------------------------------------------------------------------

void SortFriendsByPresence(std::vector<std::shared_ptr<FOnlineFriend>>& Friends) {
  // Each key counts only when the ones before it tie: of two online friends, one playing this game
  // precedes one who is merely joinable. Full ties return false, as the sort requires, and keep
  // their order. The pointers are dereferenced unchecked, so none may be null.
  std::stable_sort(Friends.begin(), Friends.end(), [](const auto& A, const auto& B) {
    const FOnlineUserPresence &PA = A->GetPresence(), &PB = B->GetPresence();
    if (PA.bIsOnline != PB.bIsOnline) return PA.bIsOnline;
    if (PA.bIsPlayingThisGame != PB.bIsPlayingThisGame) return PA.bIsPlayingThisGame;
    return PA.bIsJoinable && !PB.bIsJoinable;
  });
}

// Two facts are written twice: the presence state goes to OnlineState and PresenceState, and the
// this-game flag to bIsPlayingSameGame and PresenceInfo. Keep each pair in step.
FBPFriendInfo MakeFriendInfo(const FOnlineFriend& F) {
  const FOnlineUserPresence& P = F.GetPresence();
  FBPFriendInfo I;
  I.DisplayName = F.GetDisplayName();
  I.RealName = F.GetRealName();
  I.OnlineState = P.Status.State;
  I.UniqueNetId = F.GetUserId();
  I.bIsPlayingSameGame = P.bIsPlayingThisGame;
  I.PresenceInfo.bIsOnline = P.bIsOnline;
  I.PresenceInfo.bIsPlaying = P.bIsPlaying;
  I.PresenceInfo.bIsPlayingThisGame = P.bIsPlayingThisGame;
  I.PresenceInfo.bIsJoinable = P.bIsJoinable;
  I.PresenceInfo.bHasVoiceSupport = P.bHasVoiceSupport;
  I.PresenceInfo.PresenceState = P.Status.State;
  I.PresenceInfo.StatusString = P.Status.StatusStr;
  return I;
}

void UFriendsPanel::RefreshFriendList() {
  UOnlineSubsystem* OSS = IOnlineSubsystem::Get(GetOwningPlayer());
  // Without an online subsystem or friends interface the call ends quietly: neither content event
  // is raised and the old list stays.
  if (!OSS) return;
  FOnlineFriendsFile* Friends = OSS->GetFriendsInterface();
  if (!Friends) return;
  FOnlineFriendsFile::FOnReadFriendsListComplete Done;
  Done.BindUObject(this, &UFriendsPanel::OnReadComplete);  // weakly: a panel that is gone hears nothing
  // OnReadComplete passes the same first two arguments to GetFriendsList; change them together.
  Friends->ReadFriendsList(0, "", std::move(Done));
}

// bArg tells whether the read succeeded and String1 carries the error text. The interface is
// fetched again because the answer may come after it has gone.
void UFriendsPanel::OnReadComplete(int32, bool bArg, const std::string&, const std::string& String1) {
  UOnlineSubsystem* OSS = IOnlineSubsystem::Get(GetOwningPlayer());
  FOnlineFriendsFile* Friends = OSS ? OSS->GetFriendsInterface() : nullptr;
  if (!Friends) return;
  if (!bArg) {
    // A failed read is not an empty list: the list read before stays, and content hears why.
    FriendsReadError = String1.empty() ? std::string("the friends list could not be read") : String1;
    RefreshFriendListFailedBP(FriendsReadError);
    return;
  }
  FriendsReadError.clear();
  // FriendsList and SortedFriendsListBP are refilled in the same order, so an index means the same
  // friend in both. Content is told only once both are complete.
  FriendsList.clear();
  Friends->GetFriendsList(0, "", FriendsList);
  SortFriendsByPresence(FriendsList);
  SortedFriendsListBP.clear();
  for (const auto& F : FriendsList) SortedFriendsListBP.push_back(MakeFriendInfo(*F));
  RefreshFriendListBP();
}

void UFriendsPanel::Cancel() {
  OnCancel();
  // Clears every modal on the HUD, not just this panel, and leaves the main widget in place.
  if (auto* H = Cast<AMainMenuHUD>(GetMenuHUD()); IsValid(H)) H->ClearModalWidgets();
}

// ---- Registration ----------------------------------------------------------------------

QB_IMPLEMENT_CLASS(UServerItemWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Border", &ThisClass::Border, CPF_None);
  C.Property("SelectionArrow", &ThisClass::SelectionArrow, CPF_None);
  C.Property("SessionInfo", &ThisClass::SessionInfo, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
}

QB_IMPLEMENT_CLASS(UPlayMenuWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CreateButton", &ThisClass::CreateButton, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("BackButton", &ThisClass::BackButton, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("ServerListBox", &ThisClass::ServerListBox, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("RefreshButton", &ThisClass::RefreshButton, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("ServerItemWidgetClass", &ThisClass::ServerItemWidgetClass);
  C.Property("IsRefreshingServers", &ThisClass::IsRefreshingServers, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  // Writable from content, unlike IsRefreshingServers, since content is what starts a join.
  C.Property("IsJoining", &ThisClass::IsJoining, CPF_BlueprintVisible);
  C.Function("StartRefreshingServer").Callable();
  C.Function("OnRefreshButtonActivated");
  C.Function("OnServerListUpdate");
  C.Function("UpdateServerList").Callable();
  C.Function("OnServerItemActivated");
  C.Function("OnBackButtonActivated");
  // The Event entries are the virtuals with empty bodies that content fills in. OnTravelFailed is
  // not registered, as it is bound with AddUObject and not as a dynamic delegate.
  C.Function("OnCreatingSessionFailed", EFunctionKind::Event);
  C.Function("OnJoinLobbyRequest", EFunctionKind::Event);
  C.Function("OnStartRefreshingServer", EFunctionKind::Event);
  C.Function("OnJoinFailed", EFunctionKind::Event);
}

QB_IMPLEMENT_CLASS(UFriendsPanel, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("isOnGame", &ThisClass::isOnGame, CPF_BlueprintVisible);
  C.Property("SortedFriendsListBP", &ThisClass::SortedFriendsListBP, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("FriendsReadError", &ThisClass::FriendsReadError, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("RefreshFriendList").Callable();
  C.Function("OnReadComplete");
  C.Function("RefreshFriendListBP", EFunctionKind::Event);
  C.Function("RefreshFriendListFailedBP", EFunctionKind::Event);
}
