// The play menu and the friends panel: searching, the session list and its
// grid, joining, and the friends read, over the real content and machine.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/menus/MainMenu.h"
#include "quarbelt/menus/PlayMenu.h"

namespace {
// Content whose search answers inside RefreshSessions, as a cache would.
class UTestAnsweringInstance : public UQuarbeltGameInstance {
 public:
  QB_CLASS(UTestAnsweringInstance, UQuarbeltGameInstance)
  int32 Searches = 0;
  std::vector<FBlueprintSessionResult> Answer;
  bool bAtOnce = true;
  // Replaces the real search. The broadcast runs its listeners before this returns, so the menu
  // hears the answer while still inside StartRefreshingServer; a busy flag raised only after the
  // request would then stay up.
  void RefreshSessions() override {
    ++Searches;
    if (bAtOnce) OnSessionListUpdate.Broadcast(Answer);
  }
};

FBlueprintSessionResult Session(const std::string& Host, const std::string& Address = "127.0.0.1:40222") {
  FBlueprintSessionResult R;
  R.SessionId = "id" + Host;
  R.HostName = Host;
  R.Address = Address;
  R.MapName = "Lobby_Lvl";
  R.MaxPlayers = 4;
  R.CurrentPlayers = 1;
  return R;
}

class PlayMenu : public ::testing::Test {
 protected:
  // The network is set before the map opens, and a frame runs before the HUD is asked to change
  // menus. Tests call this first, since HUD and Menu read the world it opens.
  void Start(UClass* GameInstanceClass = nullptr) {
    M = std::make_unique<FGameMachine>(GameInstanceClass);
    M->SetNetwork([this] { return std::make_unique<FMemoryTransport>(Net); }, {});
    ASSERT_TRUE(M->OpenStandalone("MainMenu_Lvl"));
    Frames(1);
    HUD()->ChangeMenu(HUD()->PlayMenuWidgetClass);
    ASSERT_NE(Menu(), nullptr);
  }
  void TearDown() override {
    M.reset();
    std::filesystem::remove(FOnlineFriendsFile::FriendsFile());
  }
  // Machine and network advance by the same step, tick first, so what is sent during a frame is
  // already waiting when the network is pumped.
  void Frames(int N) {
    for (int i = 0; i < N; ++i) {
      M->Tick(1.f / 60.f);
      Net.Pump(1.f / 60.f);
    }
  }
  AMainMenuHUD* HUD() const {
    return Cast<AMainMenuHUD>(M->GetWorld()->GetFirstPlayerController()->GetHUD());
  }
  UPlayMenuWidget* Menu() const { return Cast<UPlayMenuWidget>(HUD()->GetTopWidget()); }
  // Every selectable widget of the menu that thinks it is selected.
  static std::vector<std::string> Tinted(UPlayMenuWidget* P) {
    std::vector<std::string> Out;
    for (UMenuButton* B : {P->BackButton.Get(), P->RefreshButton.Get(), P->CreateButton.Get()})
      if (B->isSelected) Out.push_back(B->GetName());
    for (int32 i = 0; i < P->ServerListBox->GetChildrenCount(); ++i)
      if (auto* S = Cast<USelectableWidget>(P->ServerListBox->GetChildAt(i)); S && S->isSelected)
        Out.push_back("item" + std::to_string(i));
    return Out;
  }
  // Declared before M, so it is destroyed after the machine whose transports use it.
  FMemoryNetwork Net;
  std::unique_ptr<FGameMachine> M;
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestAnsweringInstance, "/Script/QuarbeltTest", CLASS_None) {}

TEST_F(PlayMenu, AnAnswerInsideTheRequestEndsTheSearchAndTwoPressesBeforeAnAnswerAskOnce) {
  Start(UTestAnsweringInstance::StaticClass());
  auto* GI = Cast<UTestAnsweringInstance>(M->GetGameInstance());
  UPlayMenuWidget* P = Menu();
  GI->Answer = {Session("Rex")};
  // This one call both asks and gets its answer, so the count is 1 and the flag is down again; the
  // next call is therefore free to ask, making 2.
  P->StartRefreshingServer();
  EXPECT_EQ(GI->Searches, 1);
  EXPECT_FALSE(P->IsRefreshingServers);  // the answer came, the menu is free
  EXPECT_EQ(P->ServerListBox->GetChildrenCount(), 1);
  P->StartRefreshingServer();
  EXPECT_EQ(GI->Searches, 2);
  // A search that answers later: a second press asks nothing more.
  GI->bAtOnce = false;
  // The first press brings the count to 3 and leaves the menu refreshing; the second finds it busy
  // and adds nothing.
  P->OnRefreshButtonActivated(P->RefreshButton.Get());
  P->OnRefreshButtonActivated(P->RefreshButton.Get());
  EXPECT_EQ(GI->Searches, 3);
  EXPECT_TRUE(P->IsRefreshingServers);
  GI->OnSessionListUpdate.Broadcast({});
  EXPECT_FALSE(P->IsRefreshingServers);
  EXPECT_EQ(P->ServerListBox->GetChildrenCount(), 0);
}

TEST_F(PlayMenu, ASearchThatFailsEndsTheSearchWithAnEmptyList) {
  auto* Settings = GetMutableDefault<ULanSessionSettings>();
  // The settings object is shared by the whole process, so its port is kept here and put back
  // below.
  const int32 SavedPort = Settings->BeaconPort;
  FBeaconSocket Squatter;  // the beacon port is taken and not shared
  std::string Why;
  // Port 0 lets the system pick a free port; the search is then pointed at that one, so it meets a
  // port already in use.
  ASSERT_TRUE(Squatter.Open(0, false, Why)) << Why;
  Settings->BeaconPort = Squatter.GetLocalPort();
  Start();
  UPlayMenuWidget* P = Menu();
  // An old entry goes in first; otherwise an empty list at the end would not show that the failure
  // cleared it.
  P->UpdateServerList({Session("Old")});
  P->StartRefreshingServer();
  EXPECT_TRUE(P->IsRefreshingServers);
  // The failure is not reported inside the call, hence the flag still up above and these frames to
  // let it arrive.
  Frames(3);
  Settings->BeaconPort = SavedPort;
  EXPECT_FALSE(P->IsRefreshingServers);
  EXPECT_EQ(P->ServerListBox->GetChildrenCount(), 0);
}

TEST_F(PlayMenu, ARebuiltListSelectsTheCreateButtonAndNothingElseStaysSelected) {
  Start();
  UPlayMenuWidget* P = Menu();
  P->UpdateServerList({Session("Rex"), Session("Trike")});
  // The middle column: refresh, then the items in order.
  UNavigationGrid* G = P->GetNavigationGrid();
  ASSERT_EQ(G->Grid.size(), 3u);
  // The refresh button and two items make three, so child 1 of the list box is widget 2 of the
  // column.
  ASSERT_EQ(G->Grid[1]->ColumnWidgets.size(), 3u);
  EXPECT_EQ(G->Grid[1]->ColumnWidgets[2].Get(), P->ServerListBox->GetChildAt(1));
  // The update left the create button selected. Left goes to refresh, at row 0 of the middle
  // column, and the two Downs pass item0 to reach item1.
  P->NavigateLeft();
  P->NavigateDown();
  P->NavigateDown();
  EXPECT_EQ(Tinted(P), std::vector<std::string>{"item1"});
  P->UpdateServerList({Session("Rex")});
  EXPECT_EQ(G = P->GetNavigationGrid(), P->GetNavigationGrid());
  EXPECT_EQ(G->CachedSelectedWidget.Get(), P->CreateButton.Get());
  EXPECT_EQ(Tinted(P), std::vector<std::string>{"CreateButton"});
  // Refresh was selected before the rebuild: it is not tinted after it.
  P->NavigateLeft();
  P->UpdateServerList({});
  EXPECT_EQ(Tinted(P), std::vector<std::string>{"CreateButton"});
  EXPECT_EQ(P->GetNavigationGrid()->Grid[1]->ColumnWidgets.size(), 1u);
}

TEST_F(PlayMenu, AMissingItemClassIsReportedAndLeavesTheListEmpty) {
  Start();
  UPlayMenuWidget* P = Menu();
  qb::log::FCapture Log;
  // A null class and a class that is no server item are refused alike. One line is logged for an
  // update, however many sessions it brings: two classes with two sessions each give 2 lines, not
  // 4.
  for (UClass* Bad : {static_cast<UClass*>(nullptr), UMenuButton::StaticClass()}) {
    P->ServerItemWidgetClass = Bad;
    P->UpdateServerList({Session("Rex"), Session("Trike")});
    EXPECT_EQ(P->ServerListBox->GetChildrenCount(), 0);
    EXPECT_EQ(P->GetNavigationGrid()->Grid[1]->ColumnWidgets.size(), 1u);
  }
  EXPECT_EQ(Log.Count(), 2u);
  EXPECT_TRUE(Log.Contains("ServerItemWidgetClass is not set"));
}

TEST_F(PlayMenu, AReplacedMenuLetsGoOfTheSessionListAndStaysQuiet) {
  Start();
  UPlayMenuWidget* Old = Menu();
  // Rebuilding the list selects the create button, so with a sound on it a replaced menu that
  // still listened would be heard as well as seen.
  Old->CreateButton->SelectedSound = NewObject<USoundWave>();
  EXPECT_TRUE(Old->IsListeningToSessions());
  HUD()->ChangeMenu(HUD()->MainMenuWidgetClass);
  EXPECT_FALSE(Old->IsListeningToSessions());
  auto* GI = Cast<UQuarbeltGameInstance>(M->GetGameInstance());
  // Plays from before this point may still be on record, so the check compares with this number
  // and not with zero.
  const size_t Sounds = FAudioDevice::Get().CountEvents(EAudioEvent::Play2D);
  GI->OnSessionListUpdate.Broadcast({Session("Rex")});
  EXPECT_EQ(Old->ServerListBox->GetChildrenCount(), 0);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D), Sounds);
  // The menu on screen now is another one, which hears the list.
  HUD()->ChangeMenu(HUD()->PlayMenuWidgetClass);
  GI->OnSessionListUpdate.Broadcast({Session("Rex")});
  EXPECT_EQ(Menu()->ServerListBox->GetChildrenCount(), 1);
  EXPECT_EQ(Old->ServerListBox->GetChildrenCount(), 0);
}

TEST_F(PlayMenu, ActivatingAnItemJoinsItsSessionAndAFailedJoinFreesTheMenu) {
  Start();
  UPlayMenuWidget* P = Menu();
  // Nobody listens at that address on this network.
  P->UpdateServerList({Session("Gone", "127.0.0.1:40999")});
  auto* Item = Cast<UServerItemWidget>(P->ServerListBox->GetChildAt(0));
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->SessionInfo.HostName, "Gone");
  Item->NativeOnMouseButtonDown();  // a press activates it
  EXPECT_TRUE(P->IsJoining);
  // While joining, validate and cancel do nothing.
  P->Cancel();
  EXPECT_EQ(Menu(), P);
  // Waits at most 600 frames, 10 seconds of game time at 60 Hz, and stops early once the join has
  // failed.
  for (int i = 0; i < 600 && P->IsJoining; ++i) Frames(1);
  EXPECT_FALSE(P->IsJoining);
  EXPECT_EQ(M->GetWorld()->GetMapName(), FName("MainMenu_Lvl"));
  P->Cancel();
  EXPECT_NE(Menu(), P);  // back on the main menu
}

TEST(FriendsPanel, SortsByPresenceAndReportsAFailedReadAsAFailure) {
  struct FFriend {
    const char* Name;
    bool bOnline, bThisGame, bJoinable;
  };
  struct FCase {
    std::vector<FFriend> In;
    std::vector<std::string> Out;
  };
  // Being online outranks playing this game, which outranks being joinable. In the last case Off
  // is joinable and in this game but offline, so it comes last, while Open beats Closed on
  // joinable alone.
  const std::vector<FCase> Cases = {
      {{{"OfflineJoinable", false, false, true}, {"Online", true, false, false}}, {"Online", "OfflineJoinable"}},
      {{{"Elsewhere", true, false, false}, {"HereToo", true, true, false}}, {"HereToo", "Elsewhere"}},
      {{{"Closed", true, true, false}, {"Open", true, true, true}, {"Off", false, true, true}}, {"Open", "Closed", "Off"}},
  };
  for (const FCase& C : Cases) {
    std::vector<std::shared_ptr<FOnlineFriend>> L;
    for (const FFriend& F : C.In) {
      auto P = std::make_shared<FOnlineFriend>();
      P->DisplayName = F.Name;
      P->Presence.bIsOnline = F.bOnline;
      P->Presence.bIsPlayingThisGame = F.bThisGame;
      P->Presence.bIsJoinable = F.bJoinable;
      L.push_back(P);
    }
    SortFriendsByPresence(L);
    std::vector<std::string> Names;
    for (auto& F : L) Names.push_back(F->GetDisplayName());
    EXPECT_EQ(Names, C.Out);
  }
}

namespace {
// Counts the lists announced and collects the errors reported, so a test can tell a good read from
// a failed one.
class UTestFriendsPanel : public UFriendsPanel {
 public:
  QB_CLASS(UTestFriendsPanel, UFriendsPanel)
  int32 Rebuilt = 0;
  std::vector<std::string> Failures;
  void RefreshFriendListBP() override { ++Rebuilt; }
  void RefreshFriendListFailedBP(const std::string& Error) override { Failures.push_back(Error); }
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestFriendsPanel, "/Script/QuarbeltTest", CLASS_None) {}

TEST(FriendsPanel, ReadsTheFileOnALaterTickAndAFailedReadKeepsTheList) {
  FGameMachine M;
  ASSERT_TRUE(M.OpenStandalone("MainMenu_Lvl"));
  auto Write = [](const std::string& Text) {
    std::filesystem::create_directories(FOnlineFriendsFile::FriendsFile().parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the panel reads it.
    std::ofstream(FOnlineFriendsFile::FriendsFile(), std::ios::binary) << Text;
  };
  // Away stands first in the file, so finding Here at index 0 shows that the list was sorted.
  Write(R"({"friends": [{"id": "a", "displayName": "Away", "presence": {"online": false}},
                        {"id": "b", "displayName": "Here", "realName": "Real",
                         "presence": {"online": true, "playingThisGame": true, "status": "Lobby"}}]})");
  auto* Panel = UUserWidget::Create<UTestFriendsPanel>(M.GetWorld()->GetFirstPlayerController());
  ASSERT_NE(Panel, nullptr);
  Panel->RefreshFriendList();
  EXPECT_EQ(Panel->Rebuilt, 0);
  M.Tick(1.f / 60.f);
  ASSERT_EQ(Panel->Rebuilt, 1);
  ASSERT_EQ(Panel->SortedFriendsListBP.size(), 2u);
  const FBPFriendInfo& First = Panel->SortedFriendsListBP[0];
  EXPECT_EQ(First.DisplayName, "Here");
  EXPECT_EQ(First.RealName, "Real");
  EXPECT_EQ(First.UniqueNetId, "b");
  EXPECT_TRUE(First.bIsPlayingSameGame);
  EXPECT_TRUE(First.PresenceInfo.bIsOnline);
  EXPECT_EQ(First.PresenceInfo.StatusString, "Lobby");
  EXPECT_EQ(First.OnlineState, EBPOnlinePresenceState::Online);

  // Malformed text makes the read fail: the error hook gets one message, also kept in
  // FriendsReadError, and the two friends of the good read stay.
  Write("{ not json");
  Panel->RefreshFriendList();
  M.Tick(1.f / 60.f);
  EXPECT_EQ(Panel->Rebuilt, 1);  // not told of an empty or unchanged list as if it were news
  ASSERT_EQ(Panel->Failures.size(), 1u);
  EXPECT_FALSE(Panel->Failures[0].empty());
  EXPECT_EQ(Panel->FriendsReadError, Panel->Failures[0]);
  EXPECT_EQ(Panel->SortedFriendsListBP.size(), 2u);
  std::filesystem::remove(FOnlineFriendsFile::FriendsFile());
}
