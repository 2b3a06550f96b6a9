// The lobby's menus as content wires them, driven by scripted keys: the host
// picks the mode and a minigame over a poor link while a client waits, and a
// menu that leaves the screen no longer hears the lobby's game state.
#include <gtest/gtest.h>

#include "content/Blueprints/LobbyContentClasses.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "support/NetHarness.h"

namespace {
// Each accessor looks up the world, controller, HUD and top menu afresh, so a player stays usable
// after its menu changes or its machine travels. M is borrowed, and the fixtures point it at a
// machine they keep.
struct FPlayer {
  FGameMachine* M = nullptr;
  std::shared_ptr<FScriptedInputSource> Keys = std::make_shared<FScriptedInputSource>();
  // Null while the machine has no world. HUD, Top, Selected and Shape pass that null on, so a
  // StepUntil condition can poll them before the lobby is up.
  APlayerController* PC() const { return M->GetWorld() ? M->GetWorld()->GetFirstPlayerController() : nullptr; }
  ALobbyHUD* HUD() const { return PC() ? Cast<ALobbyHUD>(PC()->GetHUD()) : nullptr; }
  UMenuWidget* Top() const { return HUD() ? HUD()->GetTopWidget() : nullptr; }
  ALobbyGameState* State() const { return GetLobbyGameState(M->GetWorld()); }
  // "none" stands for three cases alike: no menu on screen, a menu without a grid, and a grid with
  // nothing selected.
  std::string Selected() const {
    UNavigationGrid* G = Top() ? Top()->GetNavigationGrid() : nullptr;
    USelectableWidget* W = G ? G->CachedSelectedWidget.Get() : nullptr;
    if (auto* E = Cast<UMiniGameSelectionWidget>(W)) return E->MiniGameId.ToString();  // an entry by its row
    return W ? W->GetName() : "none";
  }
  // Widgets per column of the top menu's grid.
  std::vector<size_t> Shape() const {
    // No menu gives an empty list, while an empty column gives a 0. So {0, 1, 1} is a menu whose
    // first column holds nothing.
    std::vector<size_t> Out;
    if (UNavigationGrid* G = Top() ? Top()->GetNavigationGrid() : nullptr)
      for (auto& C : G->Grid) Out.push_back(C ? C->ColumnWidgets.size() : 0);
    return Out;
  }
};

class LobbyMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the host starts, so the client's join crosses the poor link too. What the client
    // sees has no fixed arrival frame, which is why the tests wait for it with StepUntil but read
    // the host's side directly.
    H.Net.SetConditions({.Latency = 0.04f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});
    ASSERT_TRUE(H.StartHost("Lobby_Lvl"));
    Host.M = H.Host.get();
    Host.M->GetGameInstance()->SetLocalInputSource(Host.Keys);
    Client.M = H.AddClient("?Name=Ann");
    ASSERT_NE(Client.M, nullptr);
    Client.M->GetGameInstance()->SetLocalInputSource(Client.Keys);
    // Waits for the state as well as the menu, because the test below subscribes to the client's
    // state straight away.
    ASSERT_TRUE(H.StepUntil([&] { return Cast<UWBP_Lobby>(Client.Top()) && Client.State(); }));
    ASSERT_NE(Cast<UWBP_Lobby>(Host.Top()), nullptr);
  }
  // Pressed, then released a few frames later: menu actions fire on the release.
  void Tap(FPlayer& P, const char* Key) {
    // The steps in between let the press be seen as held before the key goes up, and the steps
    // after the release let the action run before the test reads the menu.
    P.Keys->Press(FName(Key));
    H.Step(2);
    P.Keys->Release(FName(Key));
    H.Step(2);
  }
  // Falls back to "no panel" when the top menu is not the lobby's start widget, so a polled
  // comparison just fails until the panel is there.
  static std::string Waiting(const FPlayer& P, bool bTitle) {
    auto* L = Cast<UWBP_Lobby>(P.Top());
    UWBP_WaitingPanel* W = L ? L->WaitingPanel.Get() : nullptr;
    return W ? (bTitle ? W->Title : W->Description).ToString() : "no panel";
  }
  qbtest::FNetHarness H;
  FPlayer Host, Client;
};
}  // namespace

TEST_F(LobbyMenus, TheHostPicksTheModeAndAMinigameByKeysWhileTheClientWaitsAndSeesIt) {
  // The client: back alone, and the waiting panel.
  auto* ClientLobby = Cast<UWBP_Lobby>(Client.Top());
  EXPECT_EQ(ClientLobby->StartButton->GetVisibility(), ESlateVisibility::Collapsed);
  EXPECT_EQ(ClientLobby->SettingsButton->GetVisibility(), ESlateVisibility::Collapsed);
  // The collapsed buttons get no column at all: the shape is {1}, not {0, 0, 1}.
  EXPECT_EQ(Client.Shape(), std::vector<size_t>{1});
  EXPECT_EQ(Client.Selected(), "BackButton");
  EXPECT_EQ(Waiting(Client, true), "Waiting for the host");
  EXPECT_EQ(Waiting(Client, false), "The island campaign");
  std::vector<std::string> ClientRows;
  // Subscribed after the join, so the list holds only rows announced to the client from here on.
  Client.State()->OnRowSelectedDelegate.AddLambda([&](const std::string& R) { ClientRows.push_back(R); });

  // The host: settings, start, back, starting on start.
  EXPECT_EQ(Host.Shape(), (std::vector<size_t>{1, 1, 1}));
  EXPECT_EQ(Host.Selected(), "StartButton");
  Tap(Host, "Right");
  EXPECT_EQ(Host.Selected(), "BackButton");
  Tap(Host, "Left");
  // The second Left is needed because the cursor is on the last of three columns: back, then
  // start, then settings.
  Tap(Host, "Left");
  EXPECT_EQ(Host.Selected(), "SettingsButton");
  Tap(Host, "Enter");
  auto* Selection = Cast<UWBP_LobbyGameModeSelection>(Host.Top());
  ASSERT_NE(Selection, nullptr);
  EXPECT_EQ(Selection->NormalModePanel->GetVisibility(), ESlateVisibility::Visible);
  EXPECT_EQ(Selection->ArcadeModePanel->GetVisibility(), ESlateVisibility::Hidden);
  EXPECT_EQ(Host.Shape(), (std::vector<size_t>{1, 1}));
  EXPECT_EQ(Host.Selected(), "SwitchModeButton");
  // The table's rows, in table order, each with its data asset.
  std::vector<std::string> Ids;
  // The entries can be read although the arcade panel is hidden. They exist in normal mode too and
  // are merely left out of the grid.
  for (UMiniGameSelectionWidget* E : Selection->GetMiniGameEntries()) {
    Ids.push_back(E->MiniGameId.ToString());
    EXPECT_NE(E->MiniGameData.Get(), nullptr);
  }
  EXPECT_EQ(Ids, (std::vector<std::string>{"dodocatch", "glaglaski", "forestrun"}));

  Tap(Host, "Enter");  // arcade
  EXPECT_EQ(Selection->ArcadeModePanel->GetVisibility(), ESlateVisibility::Visible);
  EXPECT_EQ(Selection->NormalModePanel->GetVisibility(), ESlateVisibility::Hidden);
  // The three entries form a new first column, which moves the switch button from column 0 to
  // column 1. The selection has to follow the button and not the column index.
  EXPECT_EQ(Host.Shape(), (std::vector<size_t>{3, 1, 1}));
  EXPECT_EQ(Host.Selected(), "SwitchModeButton");
  // Fetches the entries on every call, so the answer stays right if the menu rebuilds its list
  // between two checks.
  auto Chosen = [&] {
    std::vector<bool> Out;
    for (UMiniGameSelectionWidget* E : Selection->GetMiniGameEntries()) Out.push_back(E->IsChoosed);
    return Out;
  };
  EXPECT_EQ(Chosen(), (std::vector<bool>{true, false, false}));  // the default row
  EXPECT_TRUE(H.StepUntil([&] { return Waiting(Client, false) == "Minigame: Dodo Catch"; }));

  // Left from the switch button enters the list at its first entry, and two Downs walk from index
  // 0 to index 2. Moving only selects; the choice is made by Enter.
  Tap(Host, "Left");
  EXPECT_EQ(Host.Selected(), "dodocatch");
  Tap(Host, "Down");
  Tap(Host, "Down");
  EXPECT_EQ(Host.Selected(), "forestrun");
  Tap(Host, "Enter");
  EXPECT_EQ(Chosen(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Host.State()->GetRowSelected(), "forestrun");
  EXPECT_TRUE(H.StepUntil([&] { return Waiting(Client, false) == "Minigame: Forest Run"; }));
  // Exactly one announcement is expected. The client showed the default row's text earlier, yet
  // that row must not appear here.
  EXPECT_EQ(ClientRows, std::vector<std::string>{"forestrun"});

  // Switching twice returns to the campaign and back; the row stays.
  Tap(Host, "Right");
  // Right has left the list for the switch button, so this Enter turns arcade back to normal.
  Tap(Host, "Enter");
  EXPECT_EQ(Host.State()->GetDinoGameMode(), EGameModeQuarbelt::NORMAL);
  EXPECT_EQ(Host.Shape(), (std::vector<size_t>{1, 1}));
  EXPECT_TRUE(H.StepUntil([&] { return Waiting(Client, false) == "The island campaign"; }));
  // No move is needed first: the selection is still on the switch button after the grid shrank to
  // two columns.
  Tap(Host, "Enter");
  EXPECT_EQ(Host.State()->GetRowSelected(), "forestrun");
  EXPECT_EQ(Chosen(), (std::vector<bool>{false, false, true}));

  // Cancel goes back to the start widget, whose start takes everyone there.
  Tap(Host, "Escape");
  ASSERT_NE(Cast<UWBP_Lobby>(Host.Top()), nullptr);
  EXPECT_FALSE(Selection->IsInViewport());
  EXPECT_EQ(Host.Selected(), "StartButton");
  Tap(Host, "Enter");
  // The mode is arcade again with "forestrun" chosen, so start opens that row's map. Both machines
  // have to arrive, and the client's world is tested for null because this runs on every step of
  // the travel.
  EXPECT_TRUE(H.StepUntil([&] {
    return Host.M->GetWorld()->GetMapName() == FName("ForestRun_Lvl") && Client.M->GetWorld() &&
           Client.M->GetWorld()->GetMapName() == FName("ForestRun_Lvl");
  }));
}

TEST_F(LobbyMenus, TheClientsBackLeavesForTheMainMenu) {
  // Back is the client's only widget and is already selected, so Enter alone leaves.
  Tap(Client, "Enter");
  EXPECT_TRUE(H.StepUntil([&] { return Client.M->GetWorld()->GetMapName() == FName("MainMenu_Lvl"); }));
  EXPECT_EQ(Host.M->GetWorld()->GetMapName(), FName("Lobby_Lvl"));
}

namespace {
// One standalone machine without a network, so a change to the lobby state can be checked after a
// single tick instead of being waited for.
class LobbyMenusAlone : public ::testing::Test {
 protected:
  void SetUp() override {
    P.M = &M;
    M.GetGameInstance()->SetLocalInputSource(P.Keys);
    ASSERT_TRUE(M.OpenStandalone("Lobby_Lvl"));
    M.Tick(Dt);
    ASSERT_NE(P.HUD(), nullptr);
  }
  void Tap(const char* Key) {
    P.Keys->Press(FName(Key));
    M.Tick(Dt);
    P.Keys->Release(FName(Key));
    M.Tick(Dt);
  }
  static constexpr float Dt = 1.f / 60.f;
  FGameMachine M;
  FPlayer P;
};
}  // namespace

TEST_F(LobbyMenusAlone, AMenuThatLeftTheScreenNeitherRebuildsItsGridNorPlaysItsSoundsNorRedraws) {
  TWeakObjectPtr<UWBP_Lobby> OldStart = Cast<UWBP_Lobby>(P.Top());
  ASSERT_TRUE(OldStart.IsValid());
  P.HUD()->GoToGameModeSelection();
  TWeakObjectPtr<ULobbyGameModeSelection> Old = Cast<ULobbyGameModeSelection>(P.Top());
  ASSERT_TRUE(Old.IsValid());
  EXPECT_TRUE(Old->IsListeningToLobbyState());
  auto* Sound = NewObject<USoundWave>();
  // Gives the button a sound that can be found by its path, so a replay by the menu after it left
  // would show up among the audio events.
  Old->SwitchModeButton->SelectedSound = Sound;
  Tap("Escape");
  ASSERT_NE(Cast<UWBP_Lobby>(P.Top()), nullptr);
  // The weak pointer does not keep the menu alive, so this proves the object still exists.
  // Otherwise its silence below could simply come from its destruction.
  ASSERT_TRUE(Old.IsValid());  // still about, off the screen
  EXPECT_FALSE(Old->IsInViewport());
  EXPECT_FALSE(Old->IsListeningToLobbyState());
  const UNavigationGrid* OldGrid = Old->GetNavigationGrid();
  const std::string OldDescription = OldStart->WaitingPanel->Description.ToString();
  // Cleared after the Escape tap, so sounds made while leaving do not count.
  FAudioDevice::Get().ClearEvents();

  ALobbyGameState* GS = P.State();
  GS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  GS->SetRowSelected("forestrun");
  M.Tick(Dt);
  EXPECT_EQ(Old->GetNavigationGrid(), OldGrid);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, Sound->GetPathName()), 0u);
  // Together with the last check this requires two separate start widgets: the old one keeps its
  // text while the one opened by Escape shows the new row.
  EXPECT_EQ(OldStart->WaitingPanel->Description.ToString(), OldDescription);
  // The start widget on screen shows the change.
  EXPECT_EQ(Cast<UWBP_Lobby>(P.Top())->WaitingPanel->Description.ToString(), "Minigame: Forest Run");
}

TEST_F(LobbyMenusAlone, TheChosenEntryIsMarkedIgnoringCaseAndAnEmptyListStandsBeforeTheButtons) {
  ALobbyGameState* GS = P.State();
  GS->SetNewDinoGameMode(EGameModeQuarbelt::ARCADE);
  GS->SetRowSelected("GlaglaSKI");
  // Opened after the mode and row were set, so the mark must come from building the menu and not
  // from a change notice.
  P.HUD()->GoToGameModeSelection();
  auto* S = Cast<ULobbyGameModeSelection>(P.Top());
  ASSERT_NE(S, nullptr);
  std::vector<bool> Chosen;
  for (UMiniGameSelectionWidget* E : S->GetMiniGameEntries()) Chosen.push_back(E->IsChoosed);
  EXPECT_EQ(Chosen, (std::vector<bool>{false, true, false}));

  // Without a table: an empty first column before the buttons.
  auto* Catalogue = M.GetGameInstance()->GetSubsystem<UMiniGamesSubsystem>();
  TObjectPtr<UDataTable> Saved = Catalogue->miniGamesDataTable;
  Catalogue->miniGamesDataTable = nullptr;
  Tap("Escape");
  P.HUD()->GoToGameModeSelection();
  // The table is missing only while the menus are built. The open menu keeps its empty list for
  // the steps below.
  Catalogue->miniGamesDataTable = Saved;
  EXPECT_EQ(P.Shape(), (std::vector<size_t>{0, 1, 1}));
  EXPECT_EQ(P.Selected(), "SwitchModeButton");
  Tap("Left");
  EXPECT_EQ(P.Selected(), "none");
  for (const char* K : {"Up", "Down", "Enter"}) {
    Tap(K);
    EXPECT_EQ(P.Selected(), "none") << K;
  }
  EXPECT_EQ(GS->GetDinoGameMode(), EGameModeQuarbelt::ARCADE);  // validate activated nothing
  // A single Right is enough to get back, so Left really had moved into the empty column and the
  // keys in between moved nothing.
  Tap("Right");
  EXPECT_EQ(P.Selected(), "SwitchModeButton");
  // A class that is not a game-mode selection shows nothing.
  P.HUD()->LobbyGameModeSelectionClass = UWBP_Lobby::StaticClass();
  P.HUD()->GoToGameModeSelection();
  // The menu that was on screen is gone as well; it is not kept as a fallback.
  EXPECT_EQ(P.Top(), nullptr);
}
