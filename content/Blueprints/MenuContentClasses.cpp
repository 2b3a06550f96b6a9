/*
 * Runs the main menu's hosting, joining and friends list. The play menu's create button goes
 * through the game mode's HostLobby, which creates a session and opens the lobby only when the
 * session's callback reports success. Joining goes straight from the play menu to the session
 * interface, with IsJoining blocking the create button meanwhile. Failures to create or join, and
 * friends list results, are written to the UI log.
 */
#include "content/Blueprints/MenuContentClasses.h"

#include "content/Blueprints/ContentClasses.h"
#include "content/Blueprints/FrontEndContentClasses.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

ABP_MenuGameMode::ABP_MenuGameMode() {
  PlayerControllerClass = AMainMenuPlayerController::StaticClass();
  HUDClass = ABP_MainMenuHUD::StaticClass();
  DefaultPawnClass = nullptr;  // a menu has nobody to walk around
}

// Needs both the project's game instance and a session interface, and returns before touching any
// session if either is missing. The result arrives through the callback, so returning from this
// method does not mean that the lobby is open.
void ABP_MenuGameMode::HostLobby(APlayerController* Host) {
  auto* GI = Cast<UQuarbeltGameInstance>(GetGameInstance());
  UOnlineSubsystem* OSS = IOnlineSubsystem::Get(this);
  FOnlineSessionLan* Sessions = OSS ? OSS->GetSessionInterface() : nullptr;
  if (!IsValid(GI) || !Sessions) return;
  FOnlineSessionSettings Settings;
  // Without the profile subsystem HostName keeps its default.
  if (auto* Profile = GI->GetSubsystem<UPlayerProfilSubSystem>()) Settings.HostName = Profile->GetPseudo();
  Settings.NumPublicConnections = 4;
  // A session left from an earlier try is ended first; it would refuse a second one.
  if (Sessions->HasSession()) Sessions->DestroySession(nullptr);
  // The callback may run after the menu's game mode is gone, so it holds weak pointers, which
  // neither keep the objects alive nor dangle.
  TWeakObjectPtr<ABP_MenuGameMode> Self(this);
  TWeakObjectPtr<UQuarbeltGameInstance> WeakGI(GI);
  Sessions->CreateSession(Settings, [Self, WeakGI](bool bOk) {
    // Success opens the lobby if this game mode still exists; failure is broadcast if the game
    // instance does. Success after the game mode has gone does neither.
    if (bOk && Self.Get()) {
      Self->CreateLobby();
    } else if (UQuarbeltGameInstance* G = WeakGI.Get(); !bOk && G) {
      G->OnCreatingSessionFailed.Broadcast();
    }
  });
}

ABP_MainMenuHUD::ABP_MainMenuHUD() {
  // The same class serves as the start widget and as the main menu widget.
  StartWidgetClass = UWBP_MainMenu::StaticClass();
  MainMenuWidgetClass = UWBP_MainMenu::StaticClass();
  PlayMenuWidgetClass = UWBP_PlayMenu::StaticClass();
  FriendPanelWidgetClass = UWBP_FriendsPanel::StaticClass();
  CustomizeLevelName = FName("SkinCustom_Lvl");
  SettingMenuWidgetClass = UWBP_Settings::StaticClass();
  BackgroundMenuMusic = LoadObject<USoundBase>("/Game/Art/Sounds/S_MenuMusic.S_MenuMusic");
}

void UWBP_ServerItem::NativeOnInitialized() {
  Super::NativeOnInitialized();
  OnSelected.AddDynamic(this, &UWBP_ServerItem::ShowSelected);
  OnUnselected.AddDynamic(this, &UWBP_ServerItem::ShowUnselected);
  // Puts the arrow in its unselected state from the start, since neither event has fired yet. The
  // handlers ignore their argument.
  ShowUnselected(this);
}

void UWBP_ServerItem::ShowSelected(USelectableWidget*) {
  if (UImage* A = SelectionArrow.Get()) A->SetVisibility(ESlateVisibility::Visible);
}

void UWBP_ServerItem::ShowUnselected(USelectableWidget*) {
  if (UImage* A = SelectionArrow.Get()) A->SetVisibility(ESlateVisibility::Collapsed);
}

UWBP_PlayMenu::UWBP_PlayMenu() { ServerItemWidgetClass = UWBP_ServerItem::StaticClass(); }

void UWBP_PlayMenu::NativeOnInitialized() {
  Super::NativeOnInitialized();
  if (UMenuButton* B = CreateButton.Get()) B->OnActivate.AddDynamic(this, &UWBP_PlayMenu::OnCreateButtonActivated);
}

void UWBP_PlayMenu::OnCreateButtonActivated(USelectableWidget*) {
  // A press during a join is ignored, so that hosting cannot end the session being joined:
  // HostLobby destroys any session it finds.
  if (IsJoining) return;
  UWorld* W = GetWorld();
  // The game mode exists only on the authority; elsewhere, or under another game mode class, the
  // press does nothing.
  if (auto* GM = W ? Cast<ABP_MenuGameMode>(W->GetAuthGameMode()) : nullptr) GM->HostLobby(GetOwningPlayer());
}

void UWBP_PlayMenu::OnJoinLobbyRequest(const FBlueprintSessionResult& SessionInfo) {
  UOnlineSubsystem* OSS = IOnlineSubsystem::Get(GetOwningPlayer());
  FOnlineSessionLan* Sessions = OSS ? OSS->GetSessionInterface() : nullptr;
  // Raised before the request goes out, so the create button is already blocked while JoinSession
  // runs. It is lowered here only if the request is refused at once or there is no session
  // interface.
  IsJoining = true;
  if (!Sessions || !Sessions->JoinSession(GetOwningPlayer(), SessionInfo)) {
    IsJoining = false;
    OnJoinFailed("the session cannot be joined");
  }
}

void UWBP_PlayMenu::OnCreatingSessionFailed() { QB_LOG(UI, Warning, "the session could not be created"); }

void UWBP_PlayMenu::OnJoinFailed(const std::string& Reason) {
  QB_LOG(UI, Warning, "could not join the session: {}", Reason);
}

void UWBP_FriendsPanel::NativeConstruct() {
  Super::NativeConstruct();
  // Asks for the list each time the panel is constructed, so reopening it reads the friends again.
  RefreshFriendList();
}

// Reads only the size of the sorted list, so an empty list logs 0 friends rather than an error.
void UWBP_FriendsPanel::RefreshFriendListBP() {
  QB_LOG(UI, Log, "friends panel: {} friend(s)", SortedFriendsListBP.size());
}

void UWBP_FriendsPanel::RefreshFriendListFailedBP(const std::string& Error) {
  QB_LOG(UI, Warning, "friends panel: {}", Error);
}

QB_IMPLEMENT_CLASS_NAMED(ABP_MenuGameMode, "BP_MenuGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Function("HostLobby").Callable();
}
QB_IMPLEMENT_CLASS_NAMED(ABP_MainMenuHUD, "BP_MainMenuHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MainMenu, "WBP_MainMenu", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_ServerItem, "WBP_ServerItem", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_PlayMenu, "WBP_PlayMenu", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_FriendsPanel, "WBP_FriendsPanel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
