/*
 * Draws the lobby and turns button presses into changes of the shared game state or into level
 * changes. The start widget leads to the mode selection, to the game itself or back to the main
 * menu, and its HUD does the switching. The selection menu writes mode and row to ALobbyGameState
 * and redraws when the state's mode delegate fires, so a press and a change from elsewhere take
 * the same path. Its list must be filled before it binds to the state, since binding immediately
 * marks entries and builds the navigation grid from them.
 */
#include "quarbelt/menus/LobbyWidgets.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"

ALobbyGameState* GetLobbyGameState(const UObject* WorldContext) {
  UWorld* W = WorldContext ? WorldContext->GetWorld() : nullptr;
  auto* GS = W ? Cast<ALobbyGameState>(W->GetGameState()) : nullptr;
  // A state that is being destroyed counts as null too, so callers need no more than a null test.
  return IsValid(GS) ? GS : nullptr;
}

// ---- ALobbyHUD ------------------------------------------------------------------------

void ALobbyHUD::BeginPlay() {
  Super::BeginPlay();
  StartMenu();
  if (auto* GI = Cast<UQuarbeltGameInstance>(GetGameInstance()); IsValid(GI)) GI->ChangeMusic(LobbySoundMenu.Get(), 2.f, 0.f);
}

void ALobbyHUD::BackToMainMenu() {
  // The session is ended while the lobby's world is still there. The main menu opens even without
  // a valid game instance, and the absolute travel drops URL options such as "listen".
  if (auto* GI = Cast<UQuarbeltGameInstance>(GetGameInstance()); IsValid(GI)) GI->EndSessionBP();
  UGameplayStatics::OpenLevel(this, MainMenuLevelName, true);
}

void ALobbyHUD::GoToGameModeSelection() {
  UClass* C = LobbyGameModeSelectionClass.Get();
  // A class that is unset or of another type is passed on as null, so ChangeMenu is never given a
  // menu that is not a ULobbyGameModeSelection.
  ChangeMenu(C && C->IsChildOf(ULobbyGameModeSelection::StaticClass()) ? C : nullptr);
}

bool ALobbyHUD::IsLeadGame() const {
  UWorld* W = GetWorld();
  return W && W->IsServer();
}

// ---- ULobbyWidget ---------------------------------------------------------------------

void ULobbyWidget::BindWidgets() {
  BindWidget(StartButton, "StartButton");
  BindWidget(SettingsButton, "SettingsButton");
  BindWidget(BackButton, "BackButton");
}

ALobbyHUD* ULobbyWidget::GetLobbyHUD() const {
  auto* H = Cast<ALobbyHUD>(GetMenuHUD());
  return IsValid(H) ? H : nullptr;
}

void ULobbyWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  if (ALobbyHUD* H = GetLobbyHUD()) {
    // Collapsed takes the buttons out of the layout as well, where Hidden would leave their gaps.
    // This is decided once per widget, and without a lobby HUD the buttons keep the visibility the
    // layout gave them.
    ESlateVisibility V = H->IsLeadGame() ? ESlateVisibility::Visible : ESlateVisibility::Collapsed;
    if (UMenuButton* B = SettingsButton.Get()) B->SetVisibility(V);
    if (UMenuButton* B = StartButton.Get()) B->SetVisibility(V);
  }
  if (UMenuButton* B = StartButton.Get()) B->OnActivate.AddDynamic(this, &ULobbyWidget::OnStartButtonClicked);
  if (UMenuButton* B = SettingsButton.Get()) B->OnActivate.AddDynamic(this, &ULobbyWidget::OnSettingsButtonClicked);
  if (UMenuButton* B = BackButton.Get()) B->OnActivate.AddDynamic(this, &ULobbyWidget::OnBackButtonClicked);
}

void ULobbyWidget::InitNavigationGrid() {
  UNavigationGrid* G = CreateNavigationGrid();
  ALobbyHUD* H = GetLobbyHUD();
  // Uses the same test as the visibility above, so navigation cannot land on a collapsed button.
  // The host gets three columns, settings, start and back, with start selected; a client gets back
  // alone.
  if (H && H->IsLeadGame()) {
    G->AddColumn()->AddWidget(SettingsButton.Get());
    G->AddColumn()->AddWidget(StartButton.Get());
    G->DefaultSelectedWidget = StartButton.Get();
  } else {
    G->DefaultSelectedWidget = BackButton.Get();
  }
  G->AddColumn()->AddWidget(BackButton.Get());
}

void ULobbyWidget::OnStartButtonClicked(USelectableWidget*) {
  ALobbyHUD* H = GetLobbyHUD();
  if (!H || !Cast<ALobbyMenuPlayerController>(H->GetOwningPlayerController())) return;
  // Unreal creates the game mode on the server only, so on a client this is null and the press
  // does nothing. StartSelectedGame checks authority once more.
  auto* GM = Cast<ALobbyGameMode>(UGameplayStatics::GetGameMode(this));
  if (IsValid(GM)) GM->StartSelectedGame();
}

void ULobbyWidget::OnSettingsButtonClicked(USelectableWidget*) {
  if (ALobbyHUD* H = GetLobbyHUD()) H->GoToGameModeSelection();
}

void ULobbyWidget::OnBackButtonClicked(USelectableWidget*) {
  if (ALobbyHUD* H = GetLobbyHUD()) H->BackToMainMenu();
}

void ULobbyWidget::Cancel() {
  // Called before the HUD starts to leave the lobby; after that, cancelling does the same as the
  // back button.
  OnCancel();
  if (ALobbyHUD* H = GetLobbyHUD()) H->BackToMainMenu();
}

// ---- UMiniGameSelectionWidget -----------------------------------------------------------

void UMiniGameSelectionWidget::BindWidgets() {
  BindWidget(MiniGameName, "MiniGameName");
  BindWidget(MinGameImage, "MinGameImage");
}

// ---- ULobbyGameModeSelection --------------------------------------------------------------

void ULobbyGameModeSelection::BindWidgets() {
  BindWidget(MiniGameListBox, "MiniGameListBox");
  BindWidget(SwitchModeButton, "SwitchModeButton");
  BindWidget(BackButton, "BackButton");
  BindWidget(NormalModePanel, "NormalModePanel");
  BindWidget(ArcadeModePanel, "ArcadeModePanel");
}

void ULobbyGameModeSelection::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // Has to come before BindLobbyState, which calls OnDinoGameModeChanged at once and needs the
  // entries to exist.
  FillMiniGameList();
  if (UMenuButton* B = SwitchModeButton.Get())
    B->OnActivate.AddDynamic(this, &ULobbyGameModeSelection::OnSwitchModeButtonClicked);
  if (UMenuButton* B = BackButton.Get()) B->OnActivate.AddDynamic(this, &ULobbyGameModeSelection::OnBackButtonClicked);
  BindLobbyState();
}

void ULobbyGameModeSelection::NativeConstruct() {
  Super::NativeConstruct();
  // On the first showing NativeOnInitialized has normally bound already, and the test avoids a
  // second rebuild of the grid. It binds when the state was missing then, or when NativeDestruct
  // released it and the menu is shown again.
  if (!IsListeningToLobbyState()) BindLobbyState();
}

void ULobbyGameModeSelection::NativeDestruct() {
  ReleaseLobbyState();
  Super::NativeDestruct();
}

void ULobbyGameModeSelection::BindLobbyState() {
  ALobbyGameState* GS = GetLobbyGameState(this);
  if (!GS) return;
  // The unique form keeps a repeated call from adding a second binding, which would run the
  // handler twice per change.
  GS->onDinoGameModeDelegate.AddUniqueDynamic(this, &ULobbyGameModeSelection::OnDinoGameModeChanged);
  BoundLobbyState = GS;
  // The delegate reports later changes only, so the current mode is applied by hand. Without this
  // the panels would keep their layout state until the next switch.
  OnDinoGameModeChanged(GS->GetDinoGameMode());
}

void ULobbyGameModeSelection::ReleaseLobbyState() {
  ALobbyGameState* GS = BoundLobbyState.Get();
  // The weak pointer gives null if the state has already been destroyed, and then there is nothing
  // to unbind. Clearing it also makes a second release do nothing.
  BoundLobbyState = nullptr;
  if (GS) GS->onDinoGameModeDelegate.RemoveAll(this);
}

bool ULobbyGameModeSelection::IsListeningToLobbyState() const {
  ALobbyGameState* GS = BoundLobbyState.Get();
  // A remembered state is not enough: the binding itself must still be on its delegate. The
  // const_cast is needed because this method is const and the delegate takes a non-const object.
  return GS && GS->onDinoGameModeDelegate.Contains(const_cast<ULobbyGameModeSelection*>(this),
                                                   &ULobbyGameModeSelection::OnDinoGameModeChanged);
}

EGameModeQuarbelt ULobbyGameModeSelection::GetCurrentMode() const {
  ALobbyGameState* GS = GetLobbyGameState(this);
  // Without a lobby state the menu acts as in NORMAL, which gives a grid of just the switch and
  // back buttons.
  return GS ? GS->GetDinoGameMode() : EGameModeQuarbelt::NORMAL;
}

std::vector<UMiniGameSelectionWidget*> ULobbyGameModeSelection::GetMiniGameEntries() const {
  std::vector<UMiniGameSelectionWidget*> Out;
  // Children of other types, such as a spacer in the layout, are skipped. A missing list box gives
  // an empty vector.
  if (UVerticalBox* List = MiniGameListBox.Get())
    for (int32 i = 0; i < List->GetChildrenCount(); ++i)
      if (auto* E = Cast<UMiniGameSelectionWidget>(List->GetChildAt(i)); IsValid(E)) Out.push_back(E);
  return Out;
}

void ULobbyGameModeSelection::FillMiniGameList() {
  UVerticalBox* List = MiniGameListBox.Get();
  // Emptied first, so placeholders from the layout disappear and a second call does not list every
  // minigame twice.
  if (List) List->ClearChildren();
  UGameInstance* GI = UGameplayStatics::GetGameInstance(this);
  auto* Catalogue = GI ? GI->GetSubsystem<UMiniGamesSubsystem>() : nullptr;
  if (!Catalogue) return;
  UClass* EntryClass = MiniGameSelectionWidgetClass.Get();
  // A class of the wrong type is treated like one that is not set, so the warning below covers
  // both.
  if (EntryClass && !EntryClass->IsChildOf(UMiniGameSelectionWidget::StaticClass())) EntryClass = nullptr;
  APlayerController* PC = GetOwningPlayer();
  std::vector<FName> Rows = Catalogue->GetAllMiniGameRowIds();
  // Warns only when there was something to show, and names the first obstacle found. With 4 rows
  // and neither a list box nor an entry class, it reports 4 left out and mentions the list box
  // alone.
  if (!Rows.empty() && (!List || !EntryClass || !PC))
    QB_LOG(UI, Warning, "{}: {} minigame(s) left out of the list: {}", GetClass()->GetName(), Rows.size(),
           !List ? "the layout has no MiniGameListBox"
                 : !EntryClass ? "MiniGameSelectionWidgetClass is not set to a minigame entry class"
                               : "the menu has no owning player");
  if (!List || !EntryClass || !PC) return;
  for (FName Row : Rows) {
    auto* Entry = Cast<UMiniGameSelectionWidget>(UUserWidget::CreateWidgetInstance(*PC, EntryClass));
    if (!IsValid(Entry)) continue;
    // Id and data are set before the entry joins the list, so it is complete once it can be shown.
    // The id is what later goes to the game state as the selected row.
    Entry->MiniGameId = Row;
    UGameInstance* EntryGI = UGameplayStatics::GetGameInstance(Entry);
    if (auto* EntryCatalogue = EntryGI ? EntryGI->GetSubsystem<UMiniGamesSubsystem>() : nullptr)
      Entry->MiniGameData = EntryCatalogue->GetMiniGameDataById(Row);
    if (UVerticalBoxSlot* S = List->AddChildToVerticalBox(Entry)) {
      S->SetSize(FSlateChildSize(ESlateSizeRule::Automatic));
      S->SetHorizontalAlignment(HAlign_Center);
      S->SetVerticalAlignment(VAlign_Center);
      // The margins are left, top, right, bottom, so two neighbouring entries stand 10 + 10 = 20
      // units apart.
      S->SetPadding({0.f, 10.f, 0.f, 10.f});
    }
    Entry->OnActivate.AddDynamic(this, &ULobbyGameModeSelection::OnMiniGameSelectionWidgetActivated);
  }
}

void ULobbyGameModeSelection::InitNavigationGrid() {
  UNavigationGrid* G = CreateNavigationGrid();
  // With three minigames, ARCADE gives three columns: the games, switch and back. NORMAL leaves
  // the games out because their panel is hidden, and a mode other than these two leaves the new
  // grid empty.
  switch (GetCurrentMode()) {
    case EGameModeQuarbelt::ARCADE: {
      // Added even when empty, so the buttons keep their places.
      UNavigationColumn* Games = G->AddColumn();
      for (UMiniGameSelectionWidget* E : GetMiniGameEntries()) Games->AddWidget(E);
      break;
    }
    case EGameModeQuarbelt::NORMAL:
      break;
    default:
      return;
  }
  G->AddColumn()->AddWidget(SwitchModeButton.Get());
  G->AddColumn()->AddWidget(BackButton.Get());
  // The switch button exists in both modes, so the selection stays on it when the grid is rebuilt
  // after a switch.
  G->DefaultSelectedWidget = SwitchModeButton.Get();
}

// Handles both the delegate and the first call from BindLobbyState. The marks on the entries are
// refreshed only for ARCADE, the mode in which the list can be seen.
void ULobbyGameModeSelection::OnDinoGameModeChanged(EGameModeQuarbelt Mode) {
  auto Show = [](UCanvasPanel* P, bool bShown) {
    if (P) P->SetVisibility(bShown ? ESlateVisibility::Visible : ESlateVisibility::Hidden);
  };
  if (Mode == EGameModeQuarbelt::NORMAL) {
    Show(ArcadeModePanel.Get(), false);
    Show(NormalModePanel.Get(), true);
  } else if (Mode == EGameModeQuarbelt::ARCADE) {
    Show(ArcadeModePanel.Get(), true);
    Show(NormalModePanel.Get(), false);
    if (ALobbyGameState* GS = GetLobbyGameState(this)) {
      // Compared without regard to case, as FName does: an entry "DodoCatch" matches the stored
      // row "dodocatch". If no id matches, every entry ends up unmarked.
      const std::string Row = GS->GetRowSelected();
      for (UMiniGameSelectionWidget* E : GetMiniGameEntries())
        E->IsChoosed = qb::EqualsIgnoreCase(E->MiniGameId.ToString(), Row);
    }
  }
  // The columns depend on the mode, so the grid is made anew. It asks the game state rather than
  // the Mode argument, which works because the state stores the value before it broadcasts.
  InitNavigationGrid();
  if (UNavigationGrid* G = NavigationGrid.Get(); IsValid(G)) G->SelectDefaultWidget();
}

void ULobbyGameModeSelection::OnSwitchModeButtonClicked(USelectableWidget*) {
  // Only the game state is changed here; the panels follow when its delegate calls
  // OnDinoGameModeChanged. NORMAL becomes ARCADE, and any other value becomes NORMAL.
  if (ALobbyGameState* GS = GetLobbyGameState(this))
    GS->SetNewDinoGameMode(GetCurrentMode() == EGameModeQuarbelt::NORMAL ? EGameModeQuarbelt::ARCADE
                                                                          : EGameModeQuarbelt::NORMAL);
}

void ULobbyGameModeSelection::OnMiniGameSelectionWidgetActivated(USelectableWidget* W) {
  // Every mark is cleared first, so at most one entry stays chosen. This menu does not bind the
  // state's row delegate, so it has to move the mark itself.
  for (UMiniGameSelectionWidget* E : GetMiniGameEntries()) E->IsChoosed = false;
  auto* Entry = Cast<UMiniGameSelectionWidget>(W);
  if (!IsValid(Entry)) return;
  Entry->IsChoosed = true;
  if (ALobbyGameState* GS = GetLobbyGameState(this)) GS->SetRowSelected(Entry->MiniGameId.ToString());
}

void ULobbyGameModeSelection::ReturnToStartWidget() {
  // Mode and row live in the game state, so closing this menu loses nothing and there is no step
  // to confirm the choice.
  if (auto* H = Cast<ALobbyHUD>(GetMenuHUD()); IsValid(H)) H->ChangeMenu(H->StartWidgetClass);
}

void ULobbyGameModeSelection::OnBackButtonClicked(USelectableWidget*) { ReturnToStartWidget(); }

void ULobbyGameModeSelection::Cancel() {
  OnCancel();
  ReturnToStartWidget();
}

// ---- UWaitingPanel ----------------------------------------------------------------------

void UWaitingPanel::InitializeValue(const FText& _Title, const FText& _Description) {
  // Both texts are stored before the one refresh, so content never draws a new title with an old
  // description.
  Title = _Title;
  Description = _Description;
  RefreshBP();
}

// ---- Registration -----------------------------------------------------------------------

constexpr uint32 LobbyReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_CLASS(ALobbyHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MainMenuLevelName", &ThisClass::MainMenuLevelName);
  C.Property("LobbyGameModeSelectionClass", &ThisClass::LobbyGameModeSelectionClass);
  C.Property("LobbySoundMenu", &ThisClass::LobbySoundMenu);
  C.Function("BackToMainMenu").Callable();
  C.Function("GoToGameModeSelection").Callable();
  C.Function("IsLeadGame").Pure();
}

QB_IMPLEMENT_CLASS(ULobbyWidget, QB_PACKAGE_GAME, CLASS_None) {
  // These fields are filled by BindWidget under the same names. CPF_None replaces the flags that
  // Property would use by default.
  C.Property("StartButton", &ThisClass::StartButton, CPF_None);
  C.Property("SettingsButton", &ThisClass::SettingsButton, CPF_None);
  C.Property("BackButton", &ThisClass::BackButton, CPF_None);
  C.Function("OnStartButtonClicked");
  C.Function("OnSettingsButtonClicked");
  C.Function("OnBackButtonClicked");
}

QB_IMPLEMENT_CLASS(UMiniGameSelectionWidget, QB_PACKAGE_GAME, CLASS_None) {
  // Blueprint content may read these values but not write them; the selection menu sets them from
  // C++.
  C.Property("IsChoosed", &ThisClass::IsChoosed, LobbyReadOnly);
  C.Property("MiniGameName", &ThisClass::MiniGameName, CPF_None);
  C.Property("MinGameImage", &ThisClass::MinGameImage, CPF_None);
  C.Property("MiniGameData", &ThisClass::MiniGameData, LobbyReadOnly);
  C.Property("MiniGameId", &ThisClass::MiniGameId, LobbyReadOnly);
}

QB_IMPLEMENT_CLASS(ULobbyGameModeSelection, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MiniGameListBox", &ThisClass::MiniGameListBox, CPF_None);
  C.Property("SwitchModeButton", &ThisClass::SwitchModeButton, CPF_None);
  C.Property("BackButton", &ThisClass::BackButton, CPF_None);
  C.Property("NormalModePanel", &ThisClass::NormalModePanel, CPF_None);
  C.Property("ArcadeModePanel", &ThisClass::ArcadeModePanel, CPF_None);
  C.Property("MiniGameSelectionWidgetClass", &ThisClass::MiniGameSelectionWidgetClass);
  // Covers each handler this menu binds to a delegate. Unreal's dynamic delegates find their
  // function by name, so a new handler needs an entry here as well.
  C.Function("OnSwitchModeButtonClicked");
  C.Function("OnBackButtonClicked");
  C.Function("OnMiniGameSelectionWidgetActivated");
  C.Function("OnDinoGameModeChanged");
}

QB_IMPLEMENT_CLASS(UWaitingPanel, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Title", &ThisClass::Title, LobbyReadOnly);
  C.Property("Description", &ThisClass::Description, LobbyReadOnly);
  C.Function("InitializeValue").Callable();
  C.Function("Refresh");
  // An event whose C++ body is empty, so content can supply the drawing. InitializeValue and
  // Refresh both end in it.
  C.Function("RefreshBP", EFunctionKind::Event);
}
