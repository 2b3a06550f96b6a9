/*
 * Runs the main menu: opens it, moves between its screens, and leaves it by hosting a lobby,
 * joining one, opening the customize level or quitting. The player controller shows the cursor and
 * asks the HUD for the start menu; the widget's buttons then call back into the HUD, which holds
 * the widget classes and level name they need. Hosting and joining sit on the game mode, apart
 * from those buttons. A small test menu with its own controller follows, whose buttons only print
 * a message.
 */
#include "quarbelt/menus/MainMenu.h"

#include "engine/core/PlatformMisc.h"
#include "engine/gameframework/Engine.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/menus/PlayMenu.h"

void AddOneWidgetColumns(UNavigationGrid& Grid, std::initializer_list<USelectableWidget*> Widgets) {
  // Each widget gets a column of its own, so the argument order is the order across the screen:
  // three widgets make three columns of one.
  for (USelectableWidget* W : Widgets) Grid.AddColumn()->AddWidget(W);
}

// ---- AMenuGameMode ------------------------------------------------------------

void AMenuGameMode::CreateLobby() {
  if (!GetWorld() || LobbyLevelName.IsNone()) return;
  // The "listen" option makes this machine a listen server, so others can join the lobby while the
  // host plays in it.
  UGameplayStatics::OpenLevel(this, LobbyLevelName, true, "listen");
}

void AMenuGameMode::Join(const std::string& adress, int32 port) {
  UWorld* W = GetWorld();
  if (!W || adress.empty()) return;
  std::string URL = adress;
  // A port of -1 means none was given. With "host", 7777 yields "host:7777", while -1 leaves
  // "host" and Unreal falls back on its default port.
  if (port != -1) URL += ":" + std::to_string(port);
  APlayerController* PC = W->GetFirstPlayerController();
  if (!PC) return;
  // Called ahead of the travel so the controller can tidy up while the menu level is still there.
  PC->PreClientTravel(URL, false);
  // Absolute travel takes the URL as it stands and carries over nothing from the current one.
  PC->ClientTravel(URL, ETravelType::TRAVEL_Absolute, false);
}

// ---- AMainMenuHUD ---------------------------------------------------------------

void AMainMenuHUD::BeginPlay() {
  Super::BeginPlay();
  if (auto* GI = Cast<UQuarbeltGameInstance>(GetGameInstance()); IsValid(GI))
    GI->ChangeMusic(BackgroundMenuMusic.Get(), 2.f, 0.f);
}

void AMainMenuHUD::OpenFriendPanel() {
  UClass* C = FriendPanelWidgetClass.Get();
  // Only a class derived from UFriendsPanel is pushed; with an unset or different class the call
  // does nothing.
  if (!C || !C->IsChildOf(UFriendsPanel::StaticClass())) return;
  PushModalWidget(C);
}

void AMainMenuHUD::CloseFriendPanel() { ClearModalWidgets(); }

// ---- AMainMenuPlayerController -------------------------------------------------

void AMainMenuPlayerController::BeginPlay() {
  Super::BeginPlay();
  SetInputMode(EInputMode::GameOnly);  // the mouse press is taken by the game, not captured
  bShowMouseCursor = true;
  // The controller opens the menu here, while AMainMenuHUD::BeginPlay adds just the music. If the
  // HUD does not exist yet or is of another type, no menu is opened from here.
  if (auto* H = Cast<AMainMenuHUD>(GetHUD()); IsValid(H)) H->StartMenu();
}

void AMainMenuPlayerController::ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) {
  // The HUD is created inside Super, so the inputs can be bound to it only afterwards.
  Super::ClientSetHUD_Implementation(NewHUDClass);
  if (auto* H = Cast<AMainMenuHUD>(GetHUD()); IsValid(H)) H->BindNavigationInputs(GetInputComponent());
}

// ---- UMainMenuWidget ------------------------------------------------------------

void UMainMenuWidget::BindWidgets() {
  BindWidget(PlayButton, "PlayButton");
  BindWidget(SettingsButton, "SettingsButton");
  BindWidget(LeaveButton, "LeaveButton");
  BindWidget(SocialButton, "SocialButton");
  BindWidget(CustomizeButton, "CustomizeButton");
}

void UMainMenuWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();  // the grid and its default selection
  // Skips null buttons, so a layout that lacks one of them still gets the others connected.
  auto Bind = [this](UMenuButton* B, void (UMainMenuWidget::*Fn)(USelectableWidget*)) {
    if (B) B->OnActivate.AddDynamic(this, Fn);
  };
  Bind(LeaveButton.Get(), &UMainMenuWidget::OnLeaveButtonClicked);
  Bind(SettingsButton.Get(), &UMainMenuWidget::OnSettingsButtonClicked);
  Bind(PlayButton.Get(), &UMainMenuWidget::OnPlayButtonClicked);
  Bind(CustomizeButton.Get(), &UMainMenuWidget::OnCustomizeButtonClicked);
  Bind(SocialButton.Get(), &UMainMenuWidget::OnSocialButtonClicked);
}

void UMainMenuWidget::InitNavigationGrid() {
  UNavigationGrid* G = CreateNavigationGrid();
  // Across the screen this gives leave, settings, play, customize, social. Play is selected at the
  // start and sits in the middle, two columns from either end.
  AddOneWidgetColumns(*G, {LeaveButton.Get(), SettingsButton.Get(), PlayButton.Get(), CustomizeButton.Get(),
                           SocialButton.Get()});
  G->DefaultSelectedWidget = PlayButton.Get();
}

// Gives null when the HUD is of another type or being destroyed, and the handlers below then
// ignore the press.
AMainMenuHUD* UMainMenuWidget::GetMainMenuHUD() const {
  auto* H = Cast<AMainMenuHUD>(GetMenuHUD());
  return IsValid(H) ? H : nullptr;
}

// With false the exit is not forced, so the engine shuts down in its normal order.
void UMainMenuWidget::OnLeaveButtonClicked(USelectableWidget*) { FGenericPlatformMisc::RequestExit(false); }

void UMainMenuWidget::OnSettingsButtonClicked(USelectableWidget*) {
  if (AMainMenuHUD* H = GetMainMenuHUD()) H->ChangeMenu(H->SettingMenuWidgetClass);
}

void UMainMenuWidget::OnPlayButtonClicked(USelectableWidget*) {
  if (AMainMenuHUD* H = GetMainMenuHUD()) H->ChangeMenu(H->PlayMenuWidgetClass);
}

void UMainMenuWidget::OnCustomizeButtonClicked(USelectableWidget*) {
  // The HUD serves as the world context and also supplies the level name, so content can change
  // the level without touching this code.
  if (AMainMenuHUD* H = GetMainMenuHUD()) UGameplayStatics::OpenLevel(H, H->CustomizeLevelName, true);
}

void UMainMenuWidget::OnSocialButtonClicked(USelectableWidget*) {
  if (AMainMenuHUD* H = GetMainMenuHUD()) H->OpenFriendPanel();
}

// ---- UTestMainMenu -----------------------------------------------------------------

void UTestMainMenu::BindWidgets() {
  BindWidget(StartButton, "StartButton");
  BindWidget(OptionButton, "OptionButton");
  BindWidget(CustomizeButton, "CustomizeButton");
}

void UTestMainMenu::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // The three handlers do no more than report the press, which shows that a button's activation
  // reaches C++.
  if (UMenuButton* B = StartButton.Get()) B->OnActivate.AddDynamic(this, &UTestMainMenu::OnStartButtonClicked);
  if (UMenuButton* B = CustomizeButton.Get()) B->OnActivate.AddDynamic(this, &UTestMainMenu::OnCustomizeButtonClicked);
  if (UMenuButton* B = OptionButton.Get()) B->OnActivate.AddDynamic(this, &UTestMainMenu::OnOptionButtonClicked);
}

void UTestMainMenu::InitNavigationGrid() {
  UNavigationGrid* G = CreateNavigationGrid();
  // Uses the same helper as the main menu, giving three columns with start in the middle.
  AddOneWidgetColumns(*G, {OptionButton.Get(), StartButton.Get(), CustomizeButton.Get()});
}

namespace {
void DebugMessage(const char* Text) {
  // Key -1 adds a new line for each press instead of replacing the last one, and each line stays
  // for 2 seconds. GEngine is tested because it can be null when no engine is running.
  if (UEngine* E = GEngine) E->AddOnScreenDebugMessage(-1, 2.f, FColor::Blue(), Text);
}
}  // namespace

void UTestMainMenu::OnStartButtonClicked(USelectableWidget*) { DebugMessage("StartButtonClicked"); }
void UTestMainMenu::OnOptionButtonClicked(USelectableWidget*) { DebugMessage("OptionButtonClicked"); }
void UTestMainMenu::OnCustomizeButtonClicked(USelectableWidget*) { DebugMessage("CustomizeButtonClicked"); }

void ATestMainMenuPlayerController::BeginPlay() {
  // Names APlayerController directly, so the BeginPlay of any class in between is skipped and its
  // steps do not run here.
  APlayerController::BeginPlay();
  SetInputMode(EInputMode::GameOnly);
  bShowMouseCursor = true;
  // The controller changes the menu itself, without going through a HUD as
  // AMainMenuPlayerController does.
  ChangeMenu(StartWidgetClass);
}

// ---- Registration -------------------------------------------------------------------

QB_IMPLEMENT_CLASS(AMenuGameMode, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("CreateLobby").Callable();
  C.Function("Join").Callable();
}

QB_IMPLEMENT_CLASS(AMainMenuHUD, QB_PACKAGE_GAME, CLASS_None) {
  // Content sets the screens, music and level name through these properties, and the button
  // handlers read them at the moment of the press.
  C.Property("PlayMenuWidgetClass", &ThisClass::PlayMenuWidgetClass);
  C.Property("SettingMenuWidgetClass", &ThisClass::SettingMenuWidgetClass);
  C.Property("MainMenuWidgetClass", &ThisClass::MainMenuWidgetClass);
  C.Property("FriendPanelWidgetClass", &ThisClass::FriendPanelWidgetClass);
  C.Property("BackgroundMenuMusic", &ThisClass::BackgroundMenuMusic);
  C.Property("CustomizeLevelName", &ThisClass::CustomizeLevelName);
  C.Function("OpenFriendPanel").Callable();
  C.Function("CloseFriendPanel").Callable();
}

QB_IMPLEMENT_CLASS(AMainMenuPlayerController, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(UMainMenuWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("PlayButton", &ThisClass::PlayButton, CPF_None);
  C.Property("SettingsButton", &ThisClass::SettingsButton, CPF_None);
  C.Property("LeaveButton", &ThisClass::LeaveButton, CPF_None);
  C.Property("SocialButton", &ThisClass::SocialButton, CPF_None);
  C.Property("CustomizeButton", &ThisClass::CustomizeButton, CPF_None);
  // All five handlers bound in NativeOnInitialized are listed, since a dynamic delegate looks its
  // function up by name.
  C.Function("OnLeaveButtonClicked");
  C.Function("OnSettingsButtonClicked");
  C.Function("OnPlayButtonClicked");
  C.Function("OnCustomizeButtonClicked");
  C.Function("OnSocialButtonClicked");
}

QB_IMPLEMENT_CLASS(UTestMainMenu, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StartButton", &ThisClass::StartButton, CPF_None);
  C.Property("OptionButton", &ThisClass::OptionButton, CPF_None);
  C.Property("CustomizeButton", &ThisClass::CustomizeButton, CPF_None);
  C.Function("OnStartButtonClicked");
  C.Function("OnOptionButtonClicked");
  C.Function("OnCustomizeButtonClicked");
}

QB_IMPLEMENT_CLASS(ATestMainMenuPlayerController, QB_PACKAGE_GAME, CLASS_None) {}
