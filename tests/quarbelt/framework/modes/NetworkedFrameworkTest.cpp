// The base game framework across a real host and clients exchanging messages.
#include <gtest/gtest.h>

#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

ACustomGameState* GameStateOf(FGameMachine& M) { return Cast<ACustomGameState>(M.GetWorld()->GetGameState()); }

// Gives an empty list while the machine has no custom game state, so a test can poll it during a
// join or a travel.
std::vector<ACustomPlayerState*> PlayersOf(FGameMachine& M) {
  auto* GS = GameStateOf(M);
  return GS ? GS->GetCustomPlayerStates() : std::vector<ACustomPlayerState*>{};
}

// On a client the first controller is its own, the only one it has; on the host it is the host's
// own, which was there before the clients joined. The machine must already have a world.
ACustomQuarbeltPlayerController* LocalControllerOf(FGameMachine& M) {
  return Cast<ACustomQuarbeltPlayerController>(M.GetWorld()->GetFirstPlayerController());
}

// Compares the name as this machine knows it now, so polling it shows when a rename has arrived
// there. The first match wins, so players in a test need different names.
ACustomPlayerState* FindByName(FGameMachine& M, const std::string& Name) {
  for (ACustomPlayerState* PS : PlayersOf(M))
    if (PS->GetPlayerName() == Name) return PS;
  return nullptr;
}

// The host plays too, so the counts in these tests include it: one client joined makes two
// players.
class NetworkedFramework : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(H.StartHost("DevArena_Lvl")); }
  // Steps the network until the client has a world, its own controller and a pawn. Other
  // replicated values may still be on their way, so tests keep polling for player lists, indices
  // and names. BeforeJoin runs on the new machine before it connects, for settings such as the
  // profile that must be there from the start.
  FGameMachine* Join(const std::string& Name, const std::function<void(FGameMachine&)>& BeforeJoin = nullptr) {
    FGameMachine* C = H.AddClient("?Name=" + Name, BeforeJoin);
    EXPECT_NE(C, nullptr);
    // The order of the checks matters: the world and the controller can still be null in the early
    // steps, and each test guards the next.
    EXPECT_TRUE(H.StepUntil([&] { return C->GetWorld() && LocalControllerOf(*C) && LocalControllerOf(*C)->GetPawn(); }));
    return C;
  }
  FNetHarness H;
};
}  // namespace

TEST_F(NetworkedFramework, AJoiningPlayerGetsAControllerAPawnAndAPlayerStateEverywhere) {
  FGameMachine* C = Join("Pip");
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->GetWorld()->GetMapName(), FName("DevArena_Lvl"));
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*C).size() == 2 && PlayersOf(*H.Host).size() == 2; }));
  ACustomQuarbeltPlayerController* PC = LocalControllerOf(*C);
  ASSERT_NE(PC, nullptr);
  EXPECT_TRUE(PC->IsLocalController());
  APawn* Pawn = PC->GetPawn();
  ASSERT_NE(Pawn, nullptr);
  // An autonomous proxy is the copy that its own player drives; the other player's dinosaur is a
  // simulated proxy, counted below.
  EXPECT_EQ(Pawn->GetLocalRole(), ENetRole::AutonomousProxy);
  EXPECT_EQ(PC->GetAcknowledgedPawn(), Pawn);
  // The client sees exactly one controller: its own.
  EXPECT_EQ(C->GetWorld()->GetActorsOfClass<APlayerController>().size(), 1u);
  // Both dinosaurs are on the client, the other one simulated.
  auto Dinos = C->GetWorld()->GetActorsOfClass<AQuarbeltCharacter>();
  ASSERT_EQ(Dinos.size(), 2u);
  int Simulated = 0;
  // The comparison adds 1 for each simulated dinosaur. With two in the world, a sum of 1 leaves
  // exactly the client's own.
  for (auto* D : Dinos) Simulated += D->GetLocalRole() == ENetRole::SimulatedProxy;
  EXPECT_EQ(Simulated, 1);
}

TEST_F(NetworkedFramework, PlayerIndicesAreUniqueAndAFreedOneIsGivenAgain) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  // Reads the index from the machine's own controller. A negative value means that none has
  // arrived yet, hence the waits for 0 or more.
  auto IndexOn = [&](FGameMachine& M) { return LocalControllerOf(M)->GetPlayerIndex(); };
  EXPECT_TRUE(H.StepUntil([&] { return IndexOn(*A) >= 0 && IndexOn(*B) >= 0; }));
  EXPECT_EQ(IndexOn(*H.Host), 0);
  EXPECT_EQ(IndexOn(*A), 1);
  EXPECT_EQ(IndexOn(*B), 2);
  H.RemoveClient(A);
  // Ann's index is free only once the host has dropped her controller. Without this wait Cid could
  // join while 1 is still taken.
  EXPECT_TRUE(H.StepUntil([&] { return H.Host->GetWorld()->GetPlayerControllers().size() == 2; }));
  FGameMachine* C = Join("Cid");
  EXPECT_TRUE(H.StepUntil([&] { return IndexOn(*C) >= 0; }));
  // 0 and 2 are in use by the host and Bob, so the gap at 1 is filled before a new number is used.
  EXPECT_EQ(IndexOn(*C), 1);
  // Player states carry the index to everyone.
  EXPECT_TRUE(H.StepUntil([&] {
    // Asked on Bob's machine, which has no controller for Cid, so the index can only have come
    // with the player state.
    auto* PS = FindByName(*B, "Cid");
    return PS && PS->GetCachedPlayerIndex() == 1;
  }));
}

TEST_F(NetworkedFramework, TheCountdownReplicatesAndEndsOnTheServerOnly) {
  FGameMachine* C = Join("Pip");
  ACustomGameState* HostGS = GameStateOf(*H.Host);
  ACustomGameState* ClientGS = GameStateOf(*C);
  ASSERT_TRUE(HostGS && ClientGS);
  int ServerEnds = 0, ClientEnds = 0;
  std::vector<float> Published;
  // The flag is true when the time ran out, so an end by a stop would leave this count at 0.
  HostGS->OnTimerEnd.AddLambda([&](bool bStop) { ServerEnds += bStop ? 1 : 0; });
  ClientGS->OnTimerEnd.AddLambda([&](bool) { ++ClientEnds; });
  HostGS->ServerStartTimer(3.f);
  float LastSync = 3.f;
  // Four seconds at 60 steps a second, one second more than the countdown, so anything sent after
  // the end would be recorded too.
  for (int i = 0; i < 4 * 60; ++i) {
    H.Step();
    // Notes a value only when it differs from the last one seen. LastSync begins at 3, the
    // starting value, so the start itself is not counted.
    if (HostGS->GetSyncTimer() != LastSync) Published.push_back(LastSync = HostGS->GetSyncTimer());
  }
  // Just below 3, 2 and 1 as it crosses them, then 0 at the end.
  ASSERT_EQ(Published.size(), 4u);
  // The windows are 2.9 to 3, 1.9 to 2 and 0.9 to 1. A step is about 0.017 s, so the first value
  // after crossing a whole second falls inside its window.
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(Published[i], 3.f - i);
    EXPECT_GT(Published[i], 2.9f - i);
  }
  EXPECT_EQ(Published[3], 0.f);
  EXPECT_EQ(ServerEnds, 1);
  // The client reaches zero and pauses through replicated values alone; the end event stays with
  // the server, so rules hooked to it run once.
  EXPECT_EQ(ClientEnds, 0);
  EXPECT_TRUE(ClientGS->IsTimerPaused());
  EXPECT_EQ(ClientGS->GetTimer(), 0.f);
}

TEST_F(NetworkedFramework, APausedTimerShowsTheSameValueEverywhere) {
  FGameMachine* C = Join("Pip");
  ACustomGameState* HostGS = GameStateOf(*H.Host);
  // 12.9 less 0.2 s is about 12.7, which crosses no whole second. The client can therefore get the
  // exact value only from the pause itself.
  HostGS->ServerStartTimer(12.9f);
  H.Step(12);  // 0.2 s
  HostGS->ServerPauseTimer();
  float Shown = HostGS->GetTimer();
  ACustomGameState* ClientGS = GameStateOf(*C);
  // Exact equality is meant: a paused client shows the published value and not the result of its
  // own counting.
  EXPECT_TRUE(H.StepUntil([&] { return ClientGS->IsTimerPaused() && ClientGS->GetTimer() == Shown; }));
}

TEST_F(NetworkedFramework, TheProfileTravelsToEveryMachineCheckedByTheServer) {
  FGameMachine* C = Join("Pip");
  auto* Profiles = C->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>();
  ASSERT_NE(Profiles, nullptr);
  // Changing the profile updates the client's own player state within this call, so the next
  // checks need no step. The host learns of it by message, so its side is polled.
  Profiles->SetPseudo("Rex");
  auto* ClientOwn = Cast<ACustomPlayerState>(LocalControllerOf(*C)->GetPlayerState());
  ASSERT_NE(ClientOwn, nullptr);
  EXPECT_EQ(ClientOwn->GetPlayerProfil().Pseudo, "Rex");  // at once on the owner
  EXPECT_EQ(ClientOwn->GetPlayerName(), "Rex");
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Rex") != nullptr; }));

  // A name too long and skins nobody has: the server keeps what is sound.
  FSkinPlayerDTO Bad{"no_such_body", "head_trex", "no_such_hat", ""};
  // Set before the name, so that once the host shows the long name it has dealt with the skin
  // choice as well.
  Profiles->SetSkinProfile(Bad);
  Profiles->SetPseudo(std::string(80, 'x'));
  ACustomPlayerState* OnHost = nullptr;
  EXPECT_TRUE(H.StepUntil([&] {
    // Looks for a prefix, because the host cuts the name and the full 80 letters would not match.
    for (ACustomPlayerState* PS : PlayersOf(*H.Host))
      if (PS->GetPlayerProfil().Pseudo.rfind("xxx", 0) == 0) OnHost = PS;
    return OnHost != nullptr;
  }));
  ASSERT_NE(OnHost, nullptr);
  EXPECT_EQ(OnHost->GetPlayerProfil().Pseudo.size(), ACustomPlayerState::MaxPseudoBytes);
  // Each id is judged alone: the unknown body becomes the default raptor, the known head passes,
  // and the unknown hat is emptied.
  EXPECT_EQ(OnHost->GetPlayerProfil().SkinProfile.BodySkinId, "body_raptor");
  EXPECT_EQ(OnHost->GetPlayerProfil().SkinProfile.HeadSkinId, "head_trex");
  EXPECT_TRUE(OnHost->GetPlayerProfil().SkinProfile.HeadAccessoryId.empty());
}

TEST_F(NetworkedFramework, EachDinosaurWearsItsPlayersSkinAndIndexOnEveryMachine) {
  // The skin is chosen before joining; possession dresses the dinosaur in it.
  FGameMachine* C = Join("Pip", [](FGameMachine& M) {
    // The t-rex body differs from the default, which lets the host's side pick out this player's
    // dinosaur by its body id.
    M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetSkinProfile({"body_trex", "head_stego", "", "backpack"});
  });
  APawn* ClientPawnOnClient = LocalControllerOf(*C)->GetPawn();
  // The client's dinosaur as the host sees it.
  AQuarbeltCharacter* OnHost = nullptr;
  EXPECT_TRUE(H.StepUntil([&] {
    for (auto* D : H.Host->GetWorld()->GetActorsOfClass<AQuarbeltCharacter>())
      if (D->GetSkinComponent()->GetSkinPlayerDto().BodySkinId == "body_trex") OnHost = D;
    return OnHost != nullptr;
  }));
  ASSERT_NE(OnHost, nullptr);
  // The material variant follows the player index: 0 for the host and 1 for the first client.
  EXPECT_EQ(OnHost->GetSkinComponent()->GetSkinMaterialIndex(), 1);
  ASSERT_TRUE(OnHost->GetMesh()->GetSkeletalMeshAsset());
  EXPECT_EQ(OnHost->GetMesh()->GetSkeletalMeshAsset()->GetName(), "SK_Dino_Body_Trex");
  // And on the client, through replication.
  auto* ClientDino = Cast<AQuarbeltCharacter>(ClientPawnOnClient);
  ASSERT_NE(ClientDino, nullptr);
  // The body id must arrive before the material is read, since the client's dinosaur is dressed
  // from the replicated choice.
  EXPECT_TRUE(H.StepUntil([&] { return ClientDino->GetSkinComponent()->GetSkinPlayerDto().BodySkinId == "body_trex"; }));
  ASSERT_TRUE(ClientDino->GetMesh()->GetMaterial(0));
  EXPECT_EQ(ClientDino->GetMesh()->GetMaterial(0)->GetName(), "MI_Body_Trex_Blue");  // variant 1
  // The host's dinosaur on the client wears variant 0.
  for (auto* D : C->GetWorld()->GetActorsOfClass<AQuarbeltCharacter>()) {
    // Skips the client's own dinosaur, which wears variant 1.
    if (D == ClientDino) continue;
    EXPECT_EQ(D->GetSkinComponent()->GetSkinMaterialIndex(), 0);
  }
}

TEST_F(NetworkedFramework, AServerCallFromAConnectionThatDoesNotOwnTheActorIsRefused) {
  FGameMachine* C = Join("Pip");
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*C).size() == 2; }));
  // The host's player state, as the client knows it.
  ACustomPlayerState* HostPSOnClient = nullptr;
  for (ACustomPlayerState* PS : PlayersOf(*C))
    if (PS != LocalControllerOf(*C)->GetPlayerState()) HostPSOnClient = PS;
  ASSERT_NE(HostPSOnClient, nullptr);
  // A forged call, as a cheating client would send it.
  FNetGUID G = C->GetNetDriver()->GetGUID(HostPSOnClient);
  const FFunctionInfo* F = ACustomPlayerState::StaticClass()->FindFunction("ServerSetIsReady");
  ASSERT_TRUE(G && F);
  FArchive Ar;
  // The header names the target object and the function by its net index; the argument is written
  // after it, in the order the receiver reads.
  FCallHeader Hdr{G, 0, F->NetIndex};
  Hdr.Serialize(Ar);
  TPropTraits<bool>::Write(true, Ar);
  C->GetEndpoint()->GetServerConnection()->SendMessage(ENetMessageKind::RemoteCall, Ar.GetBytes());
  // Read before the next step, while the host has not yet handled the message, so this is still
  // the old count.
  int32 Before = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  H.Step(10);
  EXPECT_EQ(H.Host->GetNetDriver()->GetCounters().RefusedCalls, Before + 1);
  // All of the host's player states are checked, so a call applied to the wrong player would show
  // up as well.
  for (ACustomPlayerState* PS : PlayersOf(*H.Host)) EXPECT_FALSE(PS->GetIsReady());
  EXPECT_TRUE(C->IsConnected());  // refused, not thrown out

  // The same call from the owner goes through.
  auto* Own = Cast<ACustomPlayerState>(LocalControllerOf(*C)->GetPlayerState());
  // Without this half the test would also pass if the host refused every such call.
  Own->ServerSetIsReady(true);
  EXPECT_TRUE(H.StepUntil([&] {
    for (ACustomPlayerState* PS : PlayersOf(*H.Host))
      if (PS->GetIsReady()) return true;
    return false;
  }));
}

TEST_F(NetworkedFramework, AMalformedMessageClosesOnlyThatConnection) {
  FGameMachine* Bad = Join("Bad");
  FGameMachine* Good = Join("Good");
  ENetCloseCause Cause = ENetCloseCause::None;
  // The cause is read at the client's end, so it shows what the host told that client and not
  // merely what the host decided.
  Bad->GetEndpoint()->OnClosed = [&](FNetConnection& C, const std::string&) { Cause = C.GetCloseCause(); };
  std::vector<uint8> Garbage = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  Bad->GetEndpoint()->GetServerConnection()->SendMessage(ENetMessageKind::RemoteCall, Garbage);
  EXPECT_TRUE(H.StepUntil([&] { return !Bad->IsConnected(); }));
  // Told it was its fault, not that the game ended.
  EXPECT_EQ(Cause, ENetCloseCause::PeerFault);
  EXPECT_TRUE(Good->IsConnected());
  // A timer started after the close and seen by the other client shows that the host still runs
  // and replicates, which the connection flag alone would not.
  GameStateOf(*H.Host)->ServerStartTimer(5.f);
  EXPECT_TRUE(H.StepUntil([&] { return !GameStateOf(*Good)->IsTimerPaused(); }));
}

TEST_F(NetworkedFramework, ALateJoinerStillLearnsThePartySize) {
  FGameMachine* C = Join("Late");
  ACustomGameState* GS = GameStateOf(*C);
  // The size was set when the host's map began, before this client joined, so no later change
  // carries it; it has to come with the game state's first copy.
  EXPECT_TRUE(H.StepUntil([&] { return GS->GetCachedPartyPlayerMax() == 4; }));
}

TEST_F(NetworkedFramework, SeamlessTravelTakesEveryoneAlongWithTheirState) {
  FGameMachine* C = Join("Pip");
  C->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Rex");
  // Travel copies the state that the host holds at that moment, so the rename must have reached it
  // first.
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Rex") != nullptr; }));
  auto* HostGM = Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(HostGM, nullptr);
  HostGM->TravelToMap("DevArena2_Lvl");
  EXPECT_TRUE(H.StepUntil([&] {
    // The map name comes first because the old map's controller, pawn and two players would
    // already meet the other conditions.
    return C->GetWorld()->GetMapName() == FName("DevArena2_Lvl") && LocalControllerOf(*C) &&
           LocalControllerOf(*C)->GetPawn() && PlayersOf(*C).size() == 2;
  }));
  EXPECT_EQ(H.Host->GetWorld()->GetMapName(), FName("DevArena2_Lvl"));
  EXPECT_EQ(LocalControllerOf(*H.Host)->GetPlayerIndex(), 0);
  EXPECT_TRUE(H.StepUntil([&] { return LocalControllerOf(*C)->GetPlayerIndex() == 1; }));
  // The name came along through the travel copy, and the profile is applied again.
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Rex") && FindByName(*C, "Rex"); }));
  // Still two: travel leaves no extra controllers behind on the host.
  EXPECT_EQ(H.Host->GetWorld()->GetPlayerControllers().size(), 2u);
}

TEST_F(NetworkedFramework, TimerCommandsOnAClientAreIgnored) {
  FGameMachine* C = Join("Pip");
  ACustomGameState* ClientGS = GameStateOf(*C);
  ACustomGameState* HostGS = GameStateOf(*H.Host);
  int ClientEnds = 0;
  ClientGS->OnTimerEnd.AddLambda([&](bool) { ++ClientEnds; });
  // Called straight on the client's copy. Neither that copy nor, ten steps later, the host's timer
  // may start.
  ClientGS->ServerStartTimer(30.f);
  EXPECT_TRUE(ClientGS->IsTimerPaused());
  EXPECT_EQ(ClientGS->GetTimer(), 0.f);
  H.Step(10);
  EXPECT_TRUE(HostGS->IsTimerPaused());

  HostGS->ServerStartTimer(30.f);
  EXPECT_TRUE(H.StepUntil([&] { return !ClientGS->IsTimerPaused(); }));
  ClientGS->ServerPauseTimer();
  ClientGS->ServerStopTimer();
  EXPECT_FALSE(ClientGS->IsTimerPaused());
  // The countdown from 30 has only just begun. A stop that took effect would have set it to 0.
  EXPECT_GT(ClientGS->GetTimer(), 29.f);
  H.Step(10);
  EXPECT_FALSE(HostGS->IsTimerPaused());
  EXPECT_EQ(ClientEnds, 0);
}

TEST_F(NetworkedFramework, TheHostsOwnPlayerStateAppliesAndServesTheHostsProfile) {
  FGameMachine* C = Join("Pip", [](FGameMachine& M) {
    M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Guest");
  });
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Guest") != nullptr; }));
  auto* HostOwn = Cast<ACustomPlayerState>(LocalControllerOf(*H.Host)->GetPlayerState());
  ACustomPlayerState* GuestOnHost = FindByName(*H.Host, "Guest");
  // Both states live in the host's world, so the test must be sure it holds two different ones
  // before counting their events separately.
  ASSERT_TRUE(HostOwn && GuestOnHost && HostOwn != GuestOnHost);
  int OwnUpdates = 0, GuestUpdates = 0;
  HostOwn->OnPlayerProfilUpdated.AddLambda([&](FPlayerProfil) { ++OwnUpdates; });
  GuestOnHost->OnPlayerProfilUpdated.AddLambda([&](FPlayerProfil) { ++GuestUpdates; });
  H.Host->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Boss");
  // Applied locally, then served: both halves run on the host, at once.
  EXPECT_EQ(OwnUpdates, 2);
  EXPECT_EQ(HostOwn->GetPlayerName(), "Boss");
  // The guest's state is in the same world as the host's profile, yet a change of that profile
  // must touch only the host's own state.
  EXPECT_EQ(GuestUpdates, 0);
  EXPECT_EQ(GuestOnHost->GetPlayerProfil().Pseudo, "Guest");
  EXPECT_TRUE(H.StepUntil([&] {
    ACustomPlayerState* OnClient = FindByName(*C, "Boss");
    // Name and profile are asked for in one poll, so the wait does not end when the name alone has
    // arrived.
    return OnClient && OnClient->GetPlayerProfil().Pseudo == "Boss";
  }));
  EXPECT_EQ(GuestOnHost->GetPlayerName(), "Guest");
}

TEST_F(NetworkedFramework, ARenameReachesEveryMachineWhileTheOwnerKeepsItsOwnProfile) {
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*B).size() == 3; }));
  // A name longer than the server keeps: the owner's profile keeps the whole of it.
  const std::string Long(40, 'r');
  A->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Long);
  auto* OwnOnA = Cast<ACustomPlayerState>(LocalControllerOf(*A)->GetPlayerState());
  EXPECT_EQ(OwnOnA->GetPlayerProfil().Pseudo, Long);
  EXPECT_EQ(OwnOnA->GetPlayerName(), Long);
  // The test depends on MaxPseudoBytes being below 40. At 40 or more Kept would equal Long, and
  // the checks could not tell a cut name from a whole one.
  const std::string Kept = Long.substr(0, ACustomPlayerState::MaxPseudoBytes);
  std::vector<std::string> HeardOnB;
  // Attached before the network is stepped again, so the rename cannot reach Bob's machine
  // unheard.
  for (ACustomPlayerState* PS : PlayersOf(*B)) PS->OnPlayerName.AddLambda([&](std::string N) { HeardOnB.push_back(N); });
  auto Sees = [&](FGameMachine& M) {
    ACustomPlayerState* PS = FindByName(M, Kept);
    return PS && PS->GetPlayerProfil().Pseudo == Kept;
  };
  EXPECT_TRUE(H.StepUntil([&] { return Sees(*H.Host) && Sees(*B); }));
  EXPECT_NE(std::find(HeardOnB.begin(), HeardOnB.end(), Kept), HeardOnB.end());
  // The server's name comes back to the owner; its profile is not sent back to it.
  EXPECT_TRUE(H.StepUntil([&] { return OwnOnA->GetPlayerName() == Kept; }));
  // Leaves time for a profile to come back to its owner, which would replace the long name checked
  // next.
  H.Step(20);
  EXPECT_EQ(OwnOnA->GetPlayerProfil().Pseudo, Long);
}

TEST_F(NetworkedFramework, APlayerWhoLeavesIsNotAnnouncedAsANewOne) {
  FGameMachine* Leaver = Join("Ann");
  FGameMachine* Stay = Join("Bob");
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*Stay).size() == 3; }));
  int Added = 0;
  // The listeners are added once Stay knows all three players, so the joins themselves are not
  // counted.
  for (FGameMachine* M : {H.Host.get(), Stay}) GameStateOf(*M)->OnPlayerStateAdd.AddLambda([&](APlayerState*) { ++Added; });
  H.RemoveClient(Leaver);
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*H.Host).size() == 2 && PlayersOf(*Stay).size() == 2; }));
  // Gives a late announcement time to arrive before the count is read.
  H.Step(20);
  EXPECT_EQ(Added, 0);
  EXPECT_EQ(PlayersOf(*Stay).size(), 2u);
}

TEST_F(NetworkedFramework, AClientHearsItsOwnNameOncePerChangeAndAgainWhenTheServerCutsIt) {
  const std::string Long(40, 'q');
  const std::string Kept = Long.substr(0, ACustomPlayerState::MaxPseudoBytes);
  // Join would step until the pawn exists, and by then the first name events would have gone
  // unheard, so the client is added directly.
  FGameMachine* C = H.AddClient("?Name=Pip", [&](FGameMachine& M) {
    M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Long);
  });
  ASSERT_NE(C, nullptr);
  // Listen to every player state from the moment it arrives, before it begins play.
  using FHeard = std::vector<std::pair<ACustomPlayerState*, std::string>>;
  FHeard Heard;
  // The spawn listener belongs to one world, so it must wait for the arena's; on an earlier world
  // it would not hear the arena's actors arrive.
  ASSERT_TRUE(H.StepUntil([&] { return C->GetWorld() && C->GetWorld()->GetMapName() == FName("DevArena_Lvl"); }));
  C->GetWorld()->OnActorSpawned.AddLambda([&](AActor* A) {
    // PS is captured by value because it is local to the spawn callback, while Heard lives as long
    // as the test body.
    if (auto* PS = Cast<ACustomPlayerState>(A)) PS->OnPlayerName.AddLambda([&Heard, PS](std::string N) {
      Heard.emplace_back(PS, N);
    });
  });
  ACustomPlayerState* Own = nullptr;
  ASSERT_TRUE(H.StepUntil([&] {
    Own = LocalControllerOf(*C) ? Cast<ACustomPlayerState>(LocalControllerOf(*C)->GetPlayerState()) : nullptr;
    return Own && Own->GetPlayerName() == Kept;
  }));
  H.Step(20);
  // The long name is applied locally first, then the server's cut one replaces it. The pairs hold
  // the player state too, so an event on another player would fail the comparison.
  EXPECT_EQ(Heard, (FHeard{{Own, Long}, {Own, Kept}}));

  // A name the server keeps as it is: said once, and its echo changes nothing.
  Heard.clear();
  C->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Rex");
  // No step has run since the change, so this one entry is the local announcement. After the steps
  // below the list must still be the same, echo included.
  EXPECT_EQ(Heard, (FHeard{{Own, "Rex"}}));
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Rex") != nullptr; }));
  H.Step(20);
  EXPECT_EQ(Heard, (FHeard{{Own, "Rex"}}));
  EXPECT_EQ(Own->GetPlayerName(), "Rex");
}

TEST_F(NetworkedFramework, OverABadLinkPlayersJoinTheProfileArrivesAndTravelCompletes) {
  // 100 ms each way; 5% of copies lost, doubled or out of turn, on both
  // streams. The seed is one under which reliable packets are resent too.
  H.Net.SetConditions({0.1f, 0, 0.05f, 0.05f, 0.05f});
  // A fixed seed repeats the same pattern of losses from run to run, and the counter checks at the
  // end rely on that. It is set before the clients are added, so joining goes over the bad link as
  // well.
  H.Net.SetSeed(4);
  FGameMachine* A = Join("Ann");
  FGameMachine* B = Join("Bob");
  ASSERT_TRUE(A && B);
  auto EveryoneSeesThree = [&] {
    return PlayersOf(*H.Host).size() == 3 && PlayersOf(*A).size() == 3 && PlayersOf(*B).size() == 3;
  };
  EXPECT_TRUE(H.StepUntil(EveryoneSeesThree));
  A->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Rex");
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "Rex") && FindByName(*B, "Rex"); }));

  auto* HostGM = Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(HostGM, nullptr);
  HostGM->TravelToMap("DevArena2_Lvl");
  // As in the travel over a good link, the map name is what separates arrival from still being
  // complete on the old map.
  auto Arrived = [&](FGameMachine& C) {
    return C.GetWorld()->GetMapName() == FName("DevArena2_Lvl") && LocalControllerOf(C) &&
           LocalControllerOf(C)->GetPawn() && PlayersOf(C).size() == 3;
  };
  EXPECT_TRUE(H.StepUntil([&] { return Arrived(*A) && Arrived(*B); }));
  EXPECT_TRUE(H.StepUntil([&] {
    return FindByName(*H.Host, "Rex") && FindByName(*A, "Rex") && FindByName(*B, "Rex");
  }));
  EXPECT_TRUE(H.StepUntil([&] {
    return LocalControllerOf(*A)->GetPlayerIndex() == 1 && LocalControllerOf(*B)->GetPlayerIndex() == 2;
  }));
  EXPECT_EQ(H.Host->GetWorld()->GetPlayerControllers().size(), 3u);
  // Two seconds, or ten round trips at 0.2 s each, in which a connection harmed by the travel
  // would have time to drop.
  H.Step(120);
  EXPECT_TRUE(A->IsConnected());
  EXPECT_TRUE(B->IsConnected());
  // The link really was that bad.
  const FLinkCounters Reliable = H.Net.GetCounters(EChannel::Reliable);
  const FLinkCounters Unreliable = H.Net.GetCounters(EChannel::Unreliable);
  // These bounds ask only for more than zero, since the exact counts depend on how many packets
  // the test happens to send.
  EXPECT_GT(Reliable.Resent, 0u);
  EXPECT_GT(Reliable.Duplicated, 0u);
  EXPECT_GT(Unreliable.Lost, 0u);
  EXPECT_GT(Unreliable.Duplicated, 0u);
  EXPECT_GT(Unreliable.Reordered, 0u);
}

TEST_F(NetworkedFramework, APlayerPastThePartySizeIsTurnedAwayAndOnlyPlayersAreAnnounced) {
  std::vector<std::string> HostSaid;
  // Installed before the first join, so the host's lines about each player are all collected.
  H.Host->OnEvent = [&](const std::string& Line) { HostSaid.push_back(Line); };
  // The party is four: the host and three clients.
  FGameMachine* First = Join("Ann");
  Join("Bob");
  Join("Cid");
  std::vector<std::string> FifthSaid;
  // Join expects a pawn at the end, which a refused player does not get, so this client is added
  // directly.
  FGameMachine* Fifth = H.AddClient("?Name=Dee", [&](FGameMachine& M) {
    M.OnEvent = [&](const std::string& Line) { FifthSaid.push_back(Line); };
  });
  ASSERT_NE(Fifth, nullptr);
  EXPECT_TRUE(H.StepUntil([&] { return Fifth->GetEndpoint()->GetConnections().empty(); }));
  EXPECT_FALSE(Fifth->IsConnected());
  EXPECT_NE(std::find(FifthSaid.begin(), FifthSaid.end(), "disconnected: the party is full"), FifthSaid.end());
  EXPECT_EQ(PlayersOf(*H.Host).size(), 4u);
  // The refused one was never a player, so nobody "left"; a place freed is taken again.
  for (const std::string& L : HostSaid) EXPECT_EQ(L.find("left"), std::string::npos) << L;
  H.RemoveClient(First);
  // The place counts as free once the host's list is down to three; the next join has to wait for
  // that.
  EXPECT_TRUE(H.StepUntil([&] { return PlayersOf(*H.Host).size() == 3; }));
  FGameMachine* Again = Join("Eve");
  EXPECT_TRUE(Again->IsConnected());
  EXPECT_EQ(PlayersOf(*H.Host).size(), 4u);
  // Both handlers refer to vectors local to this test, while the machines belong to the fixture
  // and outlive it. Without the reset, a line reported during teardown would be written to a
  // destroyed vector.
  H.Host->OnEvent = nullptr;
  Fifth->OnEvent = nullptr;
}

TEST_F(NetworkedFramework, NamesFromClientsAreMadeSafeAtLoginAndInTheProfile) {
  // A machine without a profile: the host keeps the name of the join options.
  auto Plain = std::make_unique<FGameMachine>(UGameInstance::StaticClass());
  ASSERT_TRUE(Plain->Join("mem:host", std::make_unique<FMemoryTransport>(H.Net),
                          "?Name=\x1B]0;owned\x07\xE2\x80\xAE" "Eve\nplayer"));
  // The harness steps the machines in its list, so this one, joined by hand, must be added before
  // the wait below can make progress.
  H.Clients.push_back(std::move(Plain));
  // The visible characters keep their order and the escaped ones vanish without a replacement,
  // which is why "owned", "Eve" and "player" run together.
  EXPECT_TRUE(H.StepUntil([&] { return FindByName(*H.Host, "]0;ownedEveplayer") != nullptr; }));

  // A profile name: the same rule, and the default name when nothing is left.
  FGameMachine* C = Join("Pip");
  // The player is followed by id because the name is the very thing that changes here.
  const int32 Id = LocalControllerOf(*C)->GetPlayerState()->GetPlayerId();
  auto PseudoOnHost = [&] {
    for (ACustomPlayerState* PS : PlayersOf(*H.Host))
      if (PS->GetPlayerId() == Id) return PS->GetPlayerProfil().Pseudo;
    return std::string("?");
  };
  auto* Profiles = C->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>();
  // The spaces at both ends go along with the escaped characters, leaving just "Rex".
  Profiles->SetPseudo("  \xE2\x81\xA6Rex\r\n\xE2\x81\xA9 ");
  EXPECT_TRUE(H.StepUntil([&] { return PseudoOnHost() == "Rex"; })) << PseudoOnHost();
  Profiles->SetPseudo("\xE2\x80\x8B\x1B");
  EXPECT_TRUE(H.StepUntil([&] { return PseudoOnHost() == UPlayerProfilSubSystem::DefaultPseudo; })) << PseudoOnHost();
}
