// The lobby: what the host's start does, and the choice across a host and clients.
#include <gtest/gtest.h>

#include "engine/assets/DataTable.h"
#include "content/Blueprints/ContentClasses.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/runtime/EngineBoot.h"
#include "quarbelt/framework/modes/LevelCameraManager.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/menus/LobbyGameMode.h"
#include "quarbelt/menus/MenuHUD.h"
#include "MenuTestSupport.h"
#include "support/NetHarness.h"

// Counts how often it was taken off the screen, which outlives the widget.
class UTestRemovedWidget : public UUserWidget {
 public:
  QB_CLASS(UTestRemovedWidget, UUserWidget)
  inline static int32 Removals = 0;
  void NativeDestruct() override { ++Removals; }
};
QB_IMPLEMENT_CLASS(UTestRemovedWidget, "/Script/QuarbeltTest", CLASS_None) {}

namespace {
// Needs a machine that already has a world. Gives null while the game state is absent or of
// another class, which is what Join waits on for a client.
ALobbyGameState* LobbyStateOf(FGameMachine& M) { return Cast<ALobbyGameState>(M.GetWorld()->GetGameState()); }
UQuarbeltGameInstance* GameInstanceOf(FGameMachine& M) { return Cast<UQuarbeltGameInstance>(M.GetGameInstance()); }

// One row of the table below: the choice made in the lobby and the map it should lead to. Null and
// an empty Row differ: null never calls SetRowSelected, while an empty string is really selected.
struct FStartCase {
  const char* Name;
  bool bArcade;
  const char* Row;  // null: leave the default
  const char* TravelsTo;  // null: no travel
};

class LobbyStart : public ::testing::TestWithParam<FStartCase> {};

// No frame is run after the start. The requested travel is read from the game instance instead of
// being carried out, so the test needs no second map.
TEST_P(LobbyStart, TravelsByModeAndRowAndAlwaysResetsTheTurnCount) {
  const FStartCase& C = GetParam();
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("Lobby_Lvl"));
  auto* GM = Cast<ALobbyGameMode>(M.GetWorld()->GetAuthGameMode());
  ALobbyGameState* GS = LobbyStateOf(M);
  ASSERT_NE(GM, nullptr);
  ASSERT_NE(GS, nullptr);
  EXPECT_EQ(GS->GetDinoGameMode(), EGameModeQuarbelt::NORMAL);
  EXPECT_EQ(GS->GetRowSelected(), "dodocatch");
  UQuarbeltGameInstance* GI = GameInstanceOf(M);
  // Any count but zero will do: it makes the reset visible, including in the cases where the start
  // goes nowhere.
  GI->SetTurnCount(3);
  // An island campaign earlier in the run left the stored mode at NORMAL.
  GI->SetDinoGameMode(EGameModeQuarbelt::NORMAL);
  if (C.bArcade) GS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  if (C.Row) GS->SetRowSelected(C.Row);
  qb::log::FCapture Log;
  GM->StartSelectedGame();
  EXPECT_EQ(GI->GetTurnCount(), 0);
  // Takes the request out of the queue, so its kind and URL can be compared. With no request the
  // kind is None.
  FPendingTravel P = FGameTravel::TakePending(GI);
  if (C.TravelsTo) {
    EXPECT_EQ(P.Kind, FPendingTravel::EKind::ServerTravel);
    EXPECT_EQ(P.URL, C.TravelsTo);
  } else {
    EXPECT_EQ(P.Kind, FPendingTravel::EKind::None);
  }
  // An arcade start records ARCADE so the minigame comes back to the lobby;
  // anything else leaves the stored mode alone.
  EXPECT_EQ(GI->GetDinoGameMode(),
            C.bArcade && C.TravelsTo ? EGameModeQuarbelt::ARCADE : EGameModeQuarbelt::NORMAL);
  // The null check comes first because building a std::string from a null pointer is undefined.
  // Just the missing row is expected to be named in the log.
  if (C.Row && std::string(C.Row) == "nosuchgame") {
    EXPECT_TRUE(Log.Contains("nosuchgame"));
  }
}

// The last argument names each case after its Name field, so those names must be unique and made
// of letters and digits, as the test framework requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, LobbyStart,
    ::testing::Values(FStartCase{"UntouchedStartsTheIsland", false, nullptr, "MainIsland_Lvl"},
                      FStartCase{"NormalIgnoresTheRow", false, "forestrun", "MainIsland_Lvl"},
                      // The level's asset name, not the data asset's display name "Dodo Catch".
                      FStartCase{"ArcadeWithTheDefaultRow", true, nullptr, "DodoCatch_Lvl"},
                      FStartCase{"ARowInAnotherCase", true, "DodoCATCH", "DodoCatch_Lvl"},
                      FStartCase{"AMissingRowDoesNotTravel", true, "nosuchgame", nullptr},
                      FStartCase{"AnEmptyRowDoesNotTravel", true, "", nullptr}),
    [](const auto& I) { return std::string(I.param.Name); });

// Two gaps in the catalogue, tried one after the other on the same lobby. The selected row is
// never changed, so it stays at the default "dodocatch", the row whose asset is taken away in the
// second half.
TEST(LobbyStartWithoutCatalogue, ARowWithoutDataAssetOrATableWithoutRowsDoesNotTravel) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("Lobby_Lvl"));
  auto* GM = Cast<ALobbyGameMode>(M.GetWorld()->GetAuthGameMode());
  ALobbyGameState* GS = LobbyStateOf(M);
  auto* Catalogue = M.GetGameInstance()->GetSubsystem<UMiniGamesSubsystem>();
  ASSERT_NE(Catalogue, nullptr);
  GS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  // Kept so that the table can be put back: the second half reads its row from it, and needs the
  // catalogue whole except for the one missing asset.
  TObjectPtr<UDataTable> Saved = Catalogue->miniGamesDataTable;
  Catalogue->miniGamesDataTable = nullptr;
  GM->StartSelectedGame();
  EXPECT_FALSE(FGameTravel::HasPending(M.GetGameInstance()));
  Catalogue->miniGamesDataTable = Saved;
  // FindRow points into the table itself, so clearing the asset through it changes what
  // StartSelectedGame finds. That is also why the asset is restored at the end.
  auto* Row = Saved->FindRow<FMiniGameStruct>("dodocatch", "test");
  ASSERT_NE(Row, nullptr);
  auto Asset = Row->MinigameDataAsset;
  Row->MinigameDataAsset = nullptr;
  GM->StartSelectedGame();
  EXPECT_FALSE(FGameTravel::HasPending(M.GetGameInstance()));
  Row->MinigameDataAsset = Asset;
}

// A lobby state that keeps every mode it hears from the moment it exists, so
// what a client learns as the state arrives is heard too.
class AHearingLobbyGameState : public ALobbyGameState {
 public:
  QB_CLASS(AHearingLobbyGameState, ALobbyGameState)
  AHearingLobbyGameState() {
    // Bound in the constructor, before replication can fill in any value. A listener added by a
    // test after joining would miss what came with the state. The delegate belongs to this same
    // object, so capturing this cannot outlive it.
    onDinoGameModeDelegate.AddLambda([this](EGameModeQuarbelt M) { Heard.push_back(M); });
  }
  std::vector<EGameModeQuarbelt> Heard;
};

// Starts a host in the lobby before each test; tests add clients through Join and move the
// machines forward together with the harness.
class NetworkedLobby : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(H.StartHost("Lobby_Lvl")); }
  // Returns once the client has a world, the replicated lobby state and its own controller, so
  // callers can use these at once. The HUD is not waited for. The checks are EXPECT because fatal
  // assertions cannot be used in a function that returns a value.
  FGameMachine* Join(const std::string& Name) {
    FGameMachine* C = H.AddClient("?Name=" + Name);
    EXPECT_NE(C, nullptr);
    EXPECT_TRUE(H.StepUntil([&] { return C->GetWorld() && LobbyStateOf(*C) && C->GetWorld()->GetFirstPlayerController(); }));
    return C;
  }
  qbtest::FNetHarness H;
};

// The lobby map's game mode makes hearing lobby states while a test runs.
class NetworkedLobbyHeard : public NetworkedLobby {
 protected:
  // The order matters: start the engine, save the defaults, change them, and only then open the
  // lobby through the base SetUp. D refers to the live defaults while Saved is a copy. Starting
  // the host earlier would create the lobby with the ordinary game state.
  void SetUp() override {
    FEngineBoot::Start();  // content defaults are read at start: change them after
    nlohmann::json& D = ABP_LobbyGameMode::StaticClass()->ContentDefaults();
    Saved = D;
    D["GameStateClass"] = AHearingLobbyGameState::StaticClass()->GetPathName();
    NetworkedLobby::SetUp();
  }
  // The defaults belong to the class and outlive the test, so later lobbies would otherwise still
  // get the hearing state.
  void TearDown() override { ABP_LobbyGameMode::StaticClass()->ContentDefaults() = Saved; }
  // Null if the swapped class did not take effect, which is why the test asserts on it before
  // going on.
  static AHearingLobbyGameState* HearingOf(FGameMachine& M) { return Cast<AHearingLobbyGameState>(LobbyStateOf(M)); }
  nlohmann::json Saved;
};
}  // namespace

QB_IMPLEMENT_CLASS(AHearingLobbyGameState, "/Script/Tests", CLASS_None) {}

TEST_F(NetworkedLobbyHeard, ALateJoinerLearnsTheModeOnceAndEveryMachineHearsEachSwitchOnce) {
  using FModes = std::vector<EGameModeQuarbelt>;
  constexpr auto ARCADE = EGameModeQuarbelt::ARCADE;
  constexpr auto NORMAL = EGameModeQuarbelt::NORMAL;
  FGameMachine* Early = Join("Ann");
  AHearingLobbyGameState* HostGS = HearingOf(*H.Host);
  ASSERT_TRUE(HostGS && HearingOf(*Early));
  HostGS->SetNewDinoGameMode(ARCADE);
  H.Step(30);  // the multicast and the replicated value have both arrived
  // The mode reaches the client by two routes, yet the list holds a single entry: whichever comes
  // second finds the mode unchanged and must not announce it again. The list also shows that
  // joining under the default NORMAL announced nothing.
  EXPECT_EQ(HearingOf(*Early)->Heard, FModes{ARCADE});

  // Joins after the switch was sent, so the multicast cannot have reached this client. What it
  // knows comes from the replicated state alone.
  FGameMachine* Late = Join("Bob");
  AHearingLobbyGameState* LateGS = HearingOf(*Late);
  ASSERT_NE(LateGS, nullptr);
  EXPECT_EQ(LateGS->GetDinoGameMode(), ARCADE);  // with the state itself
  H.Step(30);
  // Checked again after 30 more steps, to catch a second announcement that arrives late.
  EXPECT_EQ(LateGS->Heard, FModes{ARCADE});

  // Switching back to the default mode must be heard like any other change. The host's own list is
  // checked too, since it hears its switches without the network.
  HostGS->SetNewDinoGameMode(NORMAL);
  H.Step(30);
  EXPECT_EQ(HostGS->Heard, (FModes{ARCADE, NORMAL}));
  for (FGameMachine* C : {Early, Late}) {
    EXPECT_EQ(HearingOf(*C)->Heard, (FModes{ARCADE, NORMAL}));
    EXPECT_EQ(HearingOf(*C)->GetDinoGameMode(), NORMAL);
  }
}

TEST_F(NetworkedLobby, TheChoiceReachesClientsAndALateJoinerGetsTheRowAndTheMode) {
  FGameMachine* A = Join("Ann");
  ALobbyGameState* HostGS = LobbyStateOf(*H.Host);
  ALobbyGameState* ClientGS = LobbyStateOf(*A);
  std::vector<std::string> Rows;
  std::vector<EGameModeQuarbelt> Modes;
  ClientGS->OnRowSelectedDelegate.AddLambda([&](const std::string& R) { Rows.push_back(R); });
  ClientGS->onDinoGameModeDelegate.AddLambda([&](EGameModeQuarbelt Mo) { Modes.push_back(Mo); });
  HostGS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  HostGS->SetRowSelected("forestrun");
  // Waits for the row and the mode together, as they need not arrive in the same step.
  EXPECT_TRUE(H.StepUntil([&] { return ClientGS->GetRowSelected() == "forestrun" && !Modes.empty(); }));
  EXPECT_EQ(ClientGS->GetDinoGameMode(), EGameModeQuarbelt::ARCADE);
  EXPECT_EQ(Rows, (std::vector<std::string>{"forestrun"}));
  EXPECT_EQ(Modes, (std::vector<EGameModeQuarbelt>{EGameModeQuarbelt::ARCADE}));

  FGameMachine* B = Join("Bob");
  ALobbyGameState* LateGS = LobbyStateOf(*B);
  // The row is set on the host before this client joins, and nobody selects it again, so it can
  // only come with the state.
  EXPECT_TRUE(H.StepUntil([&] { return LateGS->GetRowSelected() == "forestrun"; }));
  EXPECT_EQ(LateGS->GetDinoGameMode(), EGameModeQuarbelt::ARCADE);

  // The lobby controller binds the menu input to its menu HUD on its own machine.
  auto* PC = Cast<ALobbyMenuPlayerController>(A->GetWorld()->GetFirstPlayerController());
  ASSERT_NE(PC, nullptr);
  // Join does not wait for the HUD, which may reach the client later than the controller. The
  // bindings are counted only once it is there.
  EXPECT_TRUE(H.StepUntil([&] { return Cast<AMenuHUD>(PC->GetHUD()) != nullptr; }));
  EXPECT_EQ(PC->GetInputComponent()->NumActionBindings(), 6);
  EXPECT_TRUE(PC->bShowMouseCursor);
}

TEST_F(NetworkedLobby, TheHostsStartTakesEveryoneToTheMinigameAndClientsDropTheirWidgets) {
  FGameMachine* A = Join("Ann");
  auto* ClientPC = A->GetWorld()->GetFirstPlayerController();
  // The widget goes with the old world, so only handles may look at it afterwards.
  TWeakObjectPtr<UTestRemovedWidget> W = UUserWidget::Create<UTestRemovedWidget>(ClientPC);
  ASSERT_TRUE(W.IsValid());
  W->AddToViewport();
  // The counter is static and keeps its value between tests, so it starts from zero here.
  UTestRemovedWidget::Removals = 0;
  // Viewports are looked up by world, so this one is fetched before the travel; afterwards the
  // client's world is another one.
  FViewport& OldClientViewport = FViewport::For(A->GetWorld());
  ALobbyGameState* HostGS = LobbyStateOf(*H.Host);
  HostGS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  // Written in capitals to show that a row chosen over the network is also found whatever its
  // case.
  HostGS->SetRowSelected("DODOCATCH");
  H.Step(5);
  Cast<ALobbyGameMode>(H.Host->GetWorld()->GetAuthGameMode())->StartSelectedGame();
  // The client may have no world for a while during the travel, so that is checked before its map
  // name. Its controller is waited for last, as it arrives after the map.
  EXPECT_TRUE(H.StepUntil([&] {
    return H.Host->GetWorld()->GetMapName() == FName("DodoCatch_Lvl") && A->GetWorld() &&
           A->GetWorld()->GetMapName() == FName("DodoCatch_Lvl") && A->GetWorld()->GetFirstPlayerController();
  }));
  EXPECT_FALSE(W.IsValid());
  EXPECT_EQ(UTestRemovedWidget::Removals, 1);
  EXPECT_TRUE(OldClientViewport.GetWidgets().empty());
  EXPECT_EQ(GameInstanceOf(*H.Host)->GetDinoGameMode(), EGameModeQuarbelt::ARCADE);
}

TEST_F(NetworkedLobby, TheIslandStartTakesEveryoneToTheIsland) {
  FGameMachine* A = Join("Ann");
  // Neither mode nor row is chosen, so this is the untouched lobby: NORMAL, which leads to the
  // island.
  Cast<ALobbyGameMode>(H.Host->GetWorld()->GetAuthGameMode())->StartSelectedGame();
  EXPECT_TRUE(H.StepUntil([&] {
    return H.Host->GetWorld()->GetMapName() == FName("MainIsland_Lvl") && A->GetWorld() &&
           A->GetWorld()->GetMapName() == FName("MainIsland_Lvl") && A->GetWorld()->GetFirstPlayerController();
  }));
  // A client holds its own controller and not the host's, so one is right. Two would mean that the
  // lobby's controller had survived the travel.
  EXPECT_EQ(A->GetWorld()->GetPlayerControllers().size(), 1u);
}

TEST(LobbyController, PossessingLooksThroughTheLevelsMainCameraAndTravelClearsTheScreen) {
  // A world built by hand with no game mode, so the test itself does what a login would: it marks
  // the controller as local and possesses a pawn.
  auto* World = NewObject<UWorld>();
  World->BeginPlay();
  auto* Cam = World->SpawnActor<ACameraActor>();
  auto* Manager = World->SpawnActor<ALevelCameraManager>();
  // Slot 0 is the camera the controller is expected to look through. It is filled before Possess,
  // which is when the view is chosen.
  Manager->cameraState[0] = Cam;
  auto* PC = World->SpawnActor<ALobbyMenuPlayerController>();
  PC->SetAsLocalPlayerController(true);
  auto* Pawn = World->SpawnActor<APawn>();
  PC->Possess(Pawn);
  EXPECT_EQ(PC->GetViewTarget(), Cam);
  auto* W = UUserWidget::Create<UUserWidget>(PC);
  W->AddToViewport();
  // Called directly, so the screen is cleared while this world stays in place and its viewport can
  // still be inspected.
  PC->PreClientTravel("MainIsland_Lvl", true);
  EXPECT_TRUE(FViewport::For(World).GetWidgets().empty());
  // Without a camera manager the pawn stays the view.
  Manager->Destroy();
  // A second pawn is needed because possessing it makes the controller choose its view again, this
  // time with no manager to find.
  auto* Other = World->SpawnActor<APawn>();
  PC->Possess(Other);
  EXPECT_EQ(PC->GetViewTarget(), Other);
  // The viewport is kept per world, so it is dropped before the world it belongs to is cleaned up.
  FViewport::Forget(World);
  World->CleanupWorld();
}

// The same widget is asked three times: with no HUD, with a plain one and with a menu HUD. It must
// look afresh each time, since an answer remembered from the first call would stay null.
TEST(MenuWidgetHUD, AMenuFindsItsPlayersMenuHUDOnly) {
  auto* World = NewObject<UWorld>();
  World->BeginPlay();
  auto* PC = World->SpawnActor<APlayerController>();
  PC->SetAsLocalPlayerController(true);
  auto* M = UUserWidget::Create<UMenuWidget>(PC);
  ASSERT_NE(M, nullptr);
  EXPECT_EQ(M->GetMenuHUD(), nullptr);
  // Calls the body of the client function directly, so the HUD is set at once and no connection is
  // needed.
  PC->ClientSetHUD_Implementation(AHUD::StaticClass());
  EXPECT_EQ(M->GetMenuHUD(), nullptr);
  PC->ClientSetHUD_Implementation(AMenuHUD::StaticClass());
  EXPECT_EQ(M->GetMenuHUD(), PC->GetHUD());
  FViewport::Forget(World);
  World->CleanupWorld();
}

TEST_F(NetworkedLobby, AClientsKeysDriveTheMenuOnItsOwnScreen) {
  FGameMachine* A = Join("Ann");
  auto Keys = std::make_shared<FScriptedInputSource>();
  // Replaces the input of the client's machine alone, so the keys pressed below never touch the
  // host.
  A->GetGameInstance()->SetLocalInputSource(Keys);
  auto* PC = A->GetWorld()->GetFirstPlayerController();
  ASSERT_TRUE(H.StepUntil([&] { return Cast<AMenuHUD>(PC->GetHUD()) != nullptr; }));
  auto* HUD = Cast<AMenuHUD>(PC->GetHUD());
  // Must be set before ChangeMenu, since the test menu takes its shape when it is made.
  qbtest::NextMenuShape = {{2}};
  HUD->ChangeMenu(UTestMenu::StaticClass());
  auto* Menu = Cast<UTestMenu>(HUD->GetTopWidget());
  ASSERT_NE(Menu, nullptr);
  Keys->Press("Down");
  // The key is held for two steps, yet Downs must end at 1: holding it is one press, not one for
  // each frame.
  H.Step(2);
  Keys->Release("Down");
  Keys->Press("Escape");
  H.Step(2);
  Keys->Release("Escape");
  H.Step(2);
  EXPECT_EQ(Menu->Downs, 1);
  EXPECT_EQ(Menu->Cancelled, 1);
  // The single Down moved the selection to row 1, and Escape left it there.
  EXPECT_EQ(Menu->GetNavigationGrid()->CurrentRowIndex, 1);
}
