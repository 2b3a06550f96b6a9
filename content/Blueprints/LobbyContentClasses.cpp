/*
 * Fills in the lobby screen and the skin customisation map: constructors hand class and level
 * choices to the parent classes, and overrides turn game state and asset data into texts and
 * pictures. The lobby widget listens to the game state's mode and row delegates, and both handlers
 * end in ShowChoice, which rebuilds the waiting panel's two texts from scratch. In the skin map
 * the pawn's capture draws into a render target, and the customisation widget looks for that
 * target on every tick. Children bound by name in BindWidgets are checked for null before use.
 */
#include "content/Blueprints/LobbyContentClasses.h"

#include "content/Blueprints/ContentClasses.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"

namespace {
constexpr const char* LobbyMusicPath = "/Game/Audio/S_Music_Lobby.S_Music_Lobby";
constexpr const char* NavigateSoundPath = "/Game/Audio/S_UI_Navigate.S_UI_Navigate";
}  // namespace

// ---- Lobby -------------------------------------------------------------------------------

ABP_LobbyHUD::ABP_LobbyHUD() {
  StartWidgetClass = UWBP_Lobby::StaticClass();
  LobbyGameModeSelectionClass = UWBP_LobbyGameModeSelection::StaticClass();
  MainMenuLevelName = FName("MainMenu_Lvl");
}

void ABP_LobbyHUD::BeginPlay() {
  // Loaded only when no sound is set yet, and ahead of the parent's BeginPlay so that the parent
  // already finds it in place.
  if (!LobbySoundMenu) LobbySoundMenu = LoadObject<USoundBase>(LobbyMusicPath);
  Super::BeginPlay();
}

void UWBP_WaitingPanel::BindWidgets() {
  BindWidget(TitleText, "TitleText");
  BindWidget(DescriptionText, "DescriptionText");
}

// Takes no arguments and copies Title and Description as they stand, so both must be set before it
// runs.
void UWBP_WaitingPanel::RefreshBP() {
  if (UTextBlock* T = TitleText.Get()) T->SetText(Title);
  if (UTextBlock* T = DescriptionText.Get()) T->SetText(Description);
}

void UWBP_Lobby::BindWidgets() {
  Super::BindWidgets();
  // A layout may leave this child out; ShowChoice then returns before doing any work.
  BindWidget(WaitingPanel, "WaitingPanel", /*bOptional=*/true);
}

void UWBP_Lobby::NativeConstruct() {
  Super::NativeConstruct();
  BindLobbyState();
  // Runs whether or not the binding worked: without a game state the panel shows the campaign text
  // until NativeTick manages to bind.
  ShowChoice();
}

// A client's game state may arrive after its lobby widget is up.
void UWBP_Lobby::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // Retries only while nothing is bound. The pointer is weak, so it also reads null once the bound
  // game state is destroyed, and a later tick then looks for another. The redraw picks up a choice
  // made before the binding, for which no event will come.
  if (!BoundLobbyState.Get() && BindLobbyState()) ShowChoice();
}

bool UWBP_Lobby::BindLobbyState() {
  ALobbyGameState* GS = GetLobbyGameState(this);
  if (!GS) return false;
  // Adding uniquely keeps a repeated call on the same game state from registering a handler twice,
  // which would redraw twice per change.
  GS->onDinoGameModeDelegate.AddUniqueDynamic(this, &UWBP_Lobby::OnModeChanged);
  GS->OnRowSelectedDelegate.AddUniqueDynamic(this, &UWBP_Lobby::OnRowChanged);
  BoundLobbyState = GS;
  return true;
}

void UWBP_Lobby::NativeDestruct() {
  // Unbinds from the game state that was actually bound rather than looking up the current one; if
  // it is already gone there is nothing to remove.
  if (ALobbyGameState* GS = BoundLobbyState.Get()) {
    GS->onDinoGameModeDelegate.RemoveAll(this);
    GS->OnRowSelectedDelegate.RemoveAll(this);
  }
  BoundLobbyState = nullptr;
  Super::NativeDestruct();
}

// The new mode is dropped here, as the row is below: ShowChoice reads both back from the game
// state, which must therefore hold the new value before it broadcasts.
void UWBP_Lobby::OnModeChanged(EGameModeQuarbelt) { ShowChoice(); }
void UWBP_Lobby::OnRowChanged(const std::string&) { ShowChoice(); }

// The title depends on whether the local HUD leads the game, the description on the mode. In
// ARCADE, row "race" with a catalogue mapName of "Dino Race" gives "Minigame: Dino Race"; with no
// entry or an empty mapName it gives "Minigame: race". Any other mode, or no game state, gives the
// campaign text.
void UWBP_Lobby::ShowChoice() {
  UWBP_WaitingPanel* Panel = WaitingPanel.Get();
  if (!Panel) return;
  ALobbyHUD* H = GetLobbyHUD();
  bool bHost = H && H->IsLeadGame();
  std::string What = "The island campaign";
  if (ALobbyGameState* GS = GetLobbyGameState(this); GS && GS->GetDinoGameMode() == EGameModeQuarbelt::ARCADE) {
    std::string Row = GS->GetRowSelected();
    UGameInstance* GI = UGameplayStatics::GetGameInstance(this);
    auto* Catalogue = GI ? GI->GetSubsystem<UMiniGamesSubsystem>() : nullptr;
    // An empty row is not looked up, and a missing game instance or catalogue also ends in null;
    // the row itself is then shown as it is.
    UMiniGameDataAsset* Data = Catalogue && !Row.empty() ? Catalogue->GetMiniGameDataById(FName(Row)) : nullptr;
    What = "Minigame: " + (Data && !Data->mapName.empty() ? Data->mapName : Row);
  }
  Panel->InitializeValue(FText::FromString(bHost ? "Your choice" : "Waiting for the host"), FText::FromString(What));
}

void UWBP_MiniGameSelection::NativeConstruct() {
  Super::NativeConstruct();
  UMiniGameDataAsset* Data = MiniGameData.Get();
  // The id stands in when there is no data asset or its mapName is empty, so the entry can still
  // be told apart.
  if (UTextBlock* T = MiniGameName.Get())
    T->SetText(FText::FromString(Data && !Data->mapName.empty() ? Data->mapName : MiniGameId.ToString()));
  if (UImage* I = MinGameImage.Get(); I && Data) {
    // A fresh brush replaces the layout's whole brush, not just its picture. Without a data asset
    // the layout's own image stays.
    FSlateBrush B;
    B.ResourceObject = Data->icon.Get();
    I->SetBrush(B);
  }
}

UWBP_LobbyGameModeSelection::UWBP_LobbyGameModeSelection() {
  MiniGameSelectionWidgetClass = UWBP_MiniGameSelection::StaticClass();
}

// ---- Skin customisation --------------------------------------------------------------------

ABP_SkinCustomGameMode::ABP_SkinCustomGameMode() {
  PlayerControllerClass = ABP_DinoSkinCustomizationController::StaticClass();
  PlayerStateClass = ADinoSkinCustomizationPlayerState::StaticClass();
  HUDClass = ADinoSkinCustomizationHUD::StaticClass();
  DefaultPawnClass = ABP_DinoSkinModel::StaticClass();
}

ABP_DinoSkinCustomizationController::ABP_DinoSkinCustomizationController() {
  CustomizeSkinWidgetClass = UWBP_CustomizeSkin::StaticClass();
}

ABP_DinoSkinModel::ABP_DinoSkinModel() {
  CameraDistance = 320.f;
  CameraHeight = 90.f;
  CameraPitchOffset = -8.f;
  CameraTurnSpeed = 6.f;
}

void ABP_DinoSkinModel::BeginPlay() {
  Super::BeginPlay();
  // A target that is already assigned is kept; otherwise the capture gets one of 512 by 512.
  // UWBP_CustomizeSkin::NativeTick picks it up from here.
  if (USceneCaptureComponent2D* Cam = CameraCapture.Get(); Cam && !Cam->TextureTarget)
    Cam->TextureTarget = UKismetRenderingLibrary::CreateRenderTarget2D(this, 512, 512);
}

void UWBP_SkinPanel::BindWidgets() { BindWidget(NameText, "NameText"); }

// No skin empties the text, whereas the accessory panel below writes "None" for no accessory.
void UWBP_SkinPanel::OnDinoSkinChanged(USkinDataAsset* Skin) {
  if (UTextBlock* T = NameText.Get()) T->SetText(FText::FromString(Skin ? Skin->SkinName : std::string()));
}

void UWBP_SkinAccessoryPanel::BindWidgets() { BindWidget(NameText, "NameText"); }

void UWBP_SkinAccessoryPanel::OnAccessoryChanged(USkinAccessory* Accessory) {
  if (UTextBlock* T = NameText.Get()) T->SetText(FText::FromString(Accessory ? Accessory->AccessoryName : "None"));
}

UWBP_CustomizeSkin::UWBP_CustomizeSkin() {
  EmptySkinCaseClass = UWBP_EmptySkinCase::StaticClass();
  SkinAccessoryPanelWidgetClass = UWBP_SkinAccessoryPanel::StaticClass();
  SkinPanelWidgetClass = UWBP_SkinPanel::StaticClass();
}

void UWBP_CustomizeSkin::BindWidgets() {
  Super::BindWidgets();
  BindWidget(PreviewImage, "PreviewImage", /*bOptional=*/true);
  BindWidget(StatusText, "StatusText", /*bOptional=*/true);
}

void UWBP_CustomizeSkin::NativeOnInitialized() {
  // Set before the parent initialises, so its setup already sees the sound; one assigned earlier
  // is kept.
  if (!NavigateSound) NavigateSound = LoadObject<USoundBase>(NavigateSoundPath);
  Super::NativeOnInitialized();
}

void UWBP_CustomizeSkin::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  // The preview's target exists once the model has begun play.
  UImage* I = PreviewImage.Get();
  APlayerController* PC = GetOwningPlayer();
  auto* Model = PC ? Cast<ADinoSkinModel>(PC->GetPawn()) : nullptr;
  if (!I || !Model || !Model->CameraCapture) return;
  UObject* Target = Model->CameraCapture->TextureTarget.Get();
  // Stops here once the image shows the current target, so the brush is set only when the target
  // changes, for instance after the pawn is replaced.
  if (I->Brush.ResourceObject.Get() == Target) return;
  // Starts from the present brush so that its other settings survive and only the picture changes.
  FSlateBrush B = I->Brush;
  B.ResourceObject = Target;
  I->SetBrush(B);
}

// The text stays until something else writes to StatusText; nothing in this class clears it.
void UWBP_CustomizeSkin::OnSkinSelectionNotStored(const std::string& Reason) {
  if (UTextBlock* T = StatusText.Get()) T->SetText(FText::FromString("Not saved: " + Reason));
}

// ---- Registration --------------------------------------------------------------------------

QB_IMPLEMENT_CLASS_NAMED(ABP_LobbyHUD, "BP_LobbyHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
// The registered name is the C++ name without its leading U or A.
QB_IMPLEMENT_CLASS_NAMED(UWBP_WaitingPanel, "WBP_WaitingPanel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("TitleText", &ThisClass::TitleText, CPF_None);
  C.Property("DescriptionText", &ThisClass::DescriptionText, CPF_None);
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_Lobby, "WBP_Lobby", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("WaitingPanel", &ThisClass::WaitingPanel, CPF_None);
  // These are the two handlers that BindLobbyState adds to the game state's delegates.
  C.Function("OnModeChanged");
  C.Function("OnRowChanged");
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_MiniGameSelection, "WBP_MiniGameSelection", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_LobbyGameModeSelection, "WBP_LobbyGameModeSelection", QB_PACKAGE_BLUEPRINTS,
                         CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkinCustomGameMode, "BP_SkinCustomGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DinoSkinCustomizationController, "BP_DinoSkinCustomizationController",
                         QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DinoSkinModel, "BP_DinoSkinModel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_SkinPanel, "WBP_SkinPanel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("NameText", &ThisClass::NameText, CPF_None);
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_SkinAccessoryPanel, "WBP_SkinAccessoryPanel", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("NameText", &ThisClass::NameText, CPF_None);
}
QB_IMPLEMENT_CLASS_NAMED(UWBP_EmptySkinCase, "WBP_EmptySkinCase", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_CustomizeSkin, "WBP_CustomizeSkin", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("PreviewImage", &ThisClass::PreviewImage, CPF_None);
  C.Property("StatusText", &ThisClass::StatusText, CPF_None);
}
