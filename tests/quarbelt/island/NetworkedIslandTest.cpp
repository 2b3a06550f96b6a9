// The island economy across a real host and two clients over the in-memory
// network: claims settled on the server and seen alike everywhere, and
// forged grants from a client refused; timed stat modifiers seen alike.
#include <gtest/gtest.h>

#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/framework/stats/DinoStatManagerComponent.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandPartyEnv.h"

namespace {
using qbtest::ControllerOf;
using qbtest::FNetHarness;
using qbtest::GameStateOf;
using qbtest::PlayerOn;
using qbtest::SeatOn;

// A missing entry and an entry with count 0 both read as 0 here, so a check for 0 holds whether or
// not the list keeps an emptied resource. Ids are compared exactly and the first match decides.
int32 Stored(AIslandPlayerState* PS, const std::string& Id) {
  for (const FResourceCount& C : PS->GetResourceCounts())
    if (C.ResourceElementId == Id) return C.Count;
  return 0;
}

// Adds nothing to the party fixture and serves to give these tests their own suite name. They lean
// on its harness H, the client machines A (Ann) and B (Bob), and the host's copies of their player
// states, AnnOnHost and BobOnHost.
class NetworkedIsland : public qbtest::FIslandPartyTest {};
}  // namespace

TEST_F(NetworkedIsland, TwoPlayersClaimOneTaskAndExactlyOneIsPaid) {
  // Both players get exactly the price of the task, so each could pay and a shortage cannot be
  // what stops the second claim.
  AnnOnHost->ServerAddResourceById("wood_r", 3);
  BobOnHost->ServerAddResourceById("wood_r", 3);
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  T.Name = "HELP !";
  T.ResourcesAsked = {{"wood_r", 3}};
  T.Reward.RewardedEnergyAmount = 60;
  T.Reward.DinoUpgrade = {"backpack_u", utMk1};
  GameStateOf(*H.Host)->SetTasks({T});
  // Players are told apart by seat: a name need not be unique (the host's
  // own player takes the name its saved profile keeps, which an earlier
  // party in this process may have left as "Bob").
  ASSERT_TRUE(H.StepUntil([&] {
    // Waits for the task and for each player's own wood on that player's machine. The local check
    // below reads the client's copies, so it could answer wrongly if the stock had not arrived
    // yet.
    return GameStateOf(*A)->GetAvailableDeliveryTasks().size() == 1 && GameStateOf(*B)->GetAvailableDeliveryTasks().size() == 1 &&
           Stored(SeatOn(*A, *A), "wood_r") == 3 && Stored(SeatOn(*B, *B), "wood_r") == 3;
  }));
  EXPECT_EQ(GameStateOf(*A)->GetAvailableDeliveryTasks()[0], T);
  // Asked on the client before anything is sent, so the answer comes from the state Ann's machine
  // has received so far.
  EXPECT_EQ(ControllerOf(*A)->CheckClaimTask(T.Id), EClaimTaskResult::OK);
  // One counter serves both clients, so the 2 awaited below stands for one announcement on each
  // machine, though the sum alone does not tell which machine raised it.
  int ClientAnnouncements = 0;
  for (FGameMachine* M : {A, B}) GameStateOf(*M)->OnClaimedTasksChanged.AddLambda([&] { ++ClientAnnouncements; });

  // Both claims are made with no step between them, so neither client has heard of the other's
  // claim when it asks. The test does not assume which one the server takes first.
  ControllerOf(*A)->ClaimTask(T.Id);
  ControllerOf(*B)->ClaimTask(T.Id);
  AIslandGameState* HostGS = GameStateOf(*H.Host);
  // Until every machine has the claim and the host's economy, whenever the
  // players' own updates carrying the payment come.
  auto SameEverywhere = [&] {
    // Compares both clients' copies of both players with the host, four pairs in all, and gives up
    // at the first difference. A player state that has not reached a client counts as a difference
    // instead of being dereferenced.
    for (FGameMachine* M : {A, B}) {
      if (GameStateOf(*M)->GetClaimedTasks() != HostGS->GetClaimedTasks()) return false;
      for (FGameMachine* Owner : {A, B}) {
        AIslandPlayerState* Seen = SeatOn(*M, *Owner);
        AIslandPlayerState* OnHost = SeatOn(*H.Host, *Owner);
        if (!Seen || Seen->GetEnergyCount() != OnHost->GetEnergyCount() ||
            Seen->GetResourceCounts() != OnHost->GetResourceCounts() ||
            Seen->GetDinoUpgrades() != OnHost->GetDinoUpgrades() || Seen->GetInventorySize() != OnHost->GetInventorySize())
          return false;
      }
    }
    return true;
  };
  // Claims, announcements and economies are awaited together because they need not arrive in the
  // same step. Checking the economy as soon as the claim shows could catch a payment still on its
  // way.
  ASSERT_TRUE(H.StepUntil([&] {
    return GameStateOf(*A)->IsTaskClaimed(T.Id) && GameStateOf(*B)->IsTaskClaimed(T.Id) && ClientAnnouncements == 2 &&
           SameEverywhere();
  }));
  // Waiting stops at the first moment all agree, so these extra steps give a second payment or a
  // second claim time to show before the totals are read.
  H.Step(10);  // and it stays so
  ASSERT_EQ(HostGS->GetClaimedTasks().size(), 1u);
  // The winner is read from the recorded claim by player id, which keeps the test valid whichever
  // request the server handled first.
  const bool AnnPaid = HostGS->GetClaimedTasks()[0].PlayerId == AnnOnHost->GetPlayerId();
  AIslandPlayerState* Winner = AnnPaid ? AnnOnHost : BobOnHost;
  AIslandPlayerState* Other = AnnPaid ? BobOnHost : AnnOnHost;
  // The winner goes from 0 to 60 energy and from 3 wood to 0, and the Mk1 backpack takes the
  // inventory from 3 slots to 4. The other player must keep all 3 wood, since a refused claim may
  // not take the price.
  EXPECT_EQ(Winner->GetEnergyCount(), 60);
  EXPECT_EQ(Stored(Winner, "wood_r"), 0);
  EXPECT_EQ(Winner->GetInventorySize(), 4);
  EXPECT_EQ(Other->GetEnergyCount(), 0);
  EXPECT_EQ(Stored(Other, "wood_r"), 3);
  EXPECT_TRUE(Other->GetDinoUpgrades().empty());

  // Every machine sees the same claims and the same economy.
  for (FGameMachine* M : {A, B}) {
    EXPECT_EQ(GameStateOf(*M)->GetClaimedTasks(), HostGS->GetClaimedTasks());
    // Holds for the winner's machine too, where the wood is already spent: being claimed is
    // reported ahead of lacking the resources.
    EXPECT_EQ(ControllerOf(*M)->CheckClaimTask(T.Id), EClaimTaskResult::AlreadyClaimed);
    for (FGameMachine* Owner : {A, B}) {
      AIslandPlayerState* OnHost = SeatOn(*H.Host, *Owner);
      AIslandPlayerState* Seen = SeatOn(*M, *Owner);
      EXPECT_EQ(Seen->GetEnergyCount(), OnHost->GetEnergyCount());
      EXPECT_EQ(Seen->GetResourceCounts(), OnHost->GetResourceCounts());
      EXPECT_EQ(Seen->GetDinoUpgrades(), OnHost->GetDinoUpgrades());
      EXPECT_EQ(Seen->GetInventorySize(), OnHost->GetInventorySize());
    }
  }
}

// Ann's controller sends a claim that names Bob's player state as the one to pay. The server must
// refuse it, or one client could spend another player's stock.
TEST_F(NetworkedIsland, AClaimOnSomeoneElsesAccountDoesNothing) {
  // Bob holds the full price, so a refusal here cannot be put down to missing wood.
  BobOnHost->ServerAddResourceById("wood_r", 1);
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  T.ResourcesAsked = {{"wood_r", 1}};
  T.Reward.RewardedEnergyAmount = 20;
  GameStateOf(*H.Host)->SetTasks({T});
  ASSERT_TRUE(H.StepUntil([&] { return !GameStateOf(*A)->GetAvailableDeliveryTasks().empty(); }));
  // Calls the server request directly, with Ann's local copy of Bob's state as the account,
  // instead of going through ClaimTask, which takes no account from the caller.
  ControllerOf(*A)->ServerTryToClaimTask(T.Id, SeatOn(*A, *B));
  // A refusal leaves no change to wait for, so the test runs a fixed number of steps to give the
  // request time to arrive and then checks that nothing moved.
  H.Step(20);
  EXPECT_FALSE(GameStateOf(*H.Host)->IsTaskClaimed(T.Id));
  EXPECT_EQ(Stored(BobOnHost, "wood_r"), 1);
}

// Runs the same batch of forged calls twice, first with the debug switch off and then with it on.
// The second run shows that the calls do reach the host and have an effect when allowed, so the
// first run's silence means refusal and not lost requests.
TEST_F(NetworkedIsland, AForgedGrantFromAClientChangesNothingUnlessTheHostAllowsIt) {
  AIslandPlayerState* Own = Cast<AIslandPlayerState>(ControllerOf(*A)->GetPlayerState());
  ASSERT_NE(Own, nullptr);
  FReward Loot;
  Loot.RewardedEnergyAmount = 999;
  Loot.RewardedResourcesIds = {{"crystal_r", 50}};
  // Calls the server functions on the client's own player state, so the requests come over Ann's
  // own connection. The batch includes a removal of -100, which would be a grant if it were simply
  // subtracted, and null modifiers. The steps at the end let the requests arrive before the caller
  // looks at the host.
  auto Forge = [&] {
    Own->ServerAddEnergy(1000);
    Own->ServerAddResourceById("wood_r", 100);
    Own->ServerRemoveResourceById("stone_r", -100);
    Own->ServerClaimReward(Loot);
    Own->ServerAddUpgrade({"speed_u", utMk3});
    Own->ServerChangeConsumable("speedboost_c");
    Own->ServerTryAddResourceToCarry("iron_r");
    Own->ServerAddTemporaryModifier(nullptr, 5.f);
    Own->GetStatManager()->ServerAddTemporaryModifier(nullptr, 5.f);
    H.Step(30);
  };
  // Comparing the whole saved form before and after covers its fields in one check, so no forged
  // call needs a check of its own. Timed modifiers are looked at separately below.
  FIslandPlayerDTO Before = AnnOnHost->GetPlayerDTO();
  Forge();
  EXPECT_EQ(AnnOnHost->GetPlayerDTO(), Before);
  EXPECT_TRUE(AnnOnHost->GetStatManager()->GetTemporaryModifiers().empty());
  // Refused requests are dropped without closing the client's connection.
  EXPECT_TRUE(A->IsConnected());

  // The host's own flows on the server are unaffected, and the switch lets debug grants through.
  AnnOnHost->ServerAddEnergy(5);
  EXPECT_EQ(AnnOnHost->GetEnergyCount(), 5);
  // GetDefault hands out the class's shared default object as const, hence the cast. Host and
  // clients live in one process and read the same object, so the switch has to be put back or
  // later tests would run with it on.
  auto* Settings = const_cast<UQuarbeltIslandSettings*>(GetDefault<UQuarbeltIslandSettings>());
  ASSERT_FALSE(Settings->bAllowClientDebugCommands);
  Settings->bAllowClientDebugCommands = true;
  // Forge steps the network before it returns, so the requests are handled while the switch is
  // still on. Clearing it any earlier would refuse them.
  Forge();
  Settings->bAllowClientDebugCommands = false;
  // The 5 granted by the host, 1000 from the direct grant and 999 from the forged reward make
  // 2004. The refused first batch must have left nothing behind, or the sum would be higher.
  EXPECT_EQ(AnnOnHost->GetEnergyCount(), 5 + 1000 + 999);
  EXPECT_EQ(Stored(AnnOnHost, "wood_r"), 100);
  EXPECT_EQ(AnnOnHost->GetActiveConsumableId(), "speedboost_c");
  EXPECT_EQ(AnnOnHost->GetCarriedResource(), (std::vector<std::string>{"iron_r"}));
  EXPECT_TRUE(H.StepUntil([&] { return Own->GetEnergyCount() == AnnOnHost->GetEnergyCount(); }));
}

TEST_F(NetworkedIsland, TheEconomyGoesToAMinigameAndComesBackWithItsRewardGrantedOnce) {
  AnnOnHost->ServerAddResourceById("wood_r", 4);
  AnnOnHost->ServerAddEnergy(30);
  AnnOnHost->ServerAddUpgrade({"backpack_u", utMk1});
  AnnOnHost->ServerTryAddResourceToCarry("stone_r");
  // Starts the travel on the host and steps until all three machines are on the map and each sees
  // three player states: the host's own player, Ann and Bob. The game state is tested for null
  // because a machine may have the new map before its game state.
  auto Travel = [&](const char* Map) {
    Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode())->TravelToMap(Map);
    return H.StepUntil([&] {
      for (FGameMachine* M : {H.Host.get(), A, B}) {
        auto* GS = Cast<ACustomGameState>(M->GetWorld()->GetGameState());
        if (M->GetWorld()->GetMapName() != FName(Map) || !GS || GS->GetCustomPlayerStates().size() != 3) return false;
      }
      return true;
    });
  };
  ASSERT_TRUE(Travel("DevArena_Lvl"));
  // The minigame's player state holds the economy and gets a reward written into it.
  ACustomPlayerState* InMinigame = nullptr;
  for (ACustomPlayerState* PS : Cast<ACustomGameState>(H.Host->GetWorld()->GetGameState())->GetCustomPlayerStates())
    if (PS->GetPlayerName() == "Ann") InMinigame = PS;
  ASSERT_NE(InMinigame, nullptr);
  EXPECT_EQ(InMinigame->GetIslandData().EnergyAmount, 30);
  // Edits a copy and writes it back whole, so the economy that was carried in stays as it was and
  // just the reward is added.
  FIslandPlayerDTO Data = InMinigame->GetIslandData();
  Data.Reward.RewardedEnergyAmount = 12;
  Data.Reward.DinoUpgrade = {"backpack_u", utMk2};
  InMinigame->SetIslandData(Data);

  ASSERT_TRUE(Travel("DevIsland_Lvl"));
  // Ann is looked up again by name after the travel; AnnOnHost was taken before the first map
  // change and is not used from here on.
  AIslandPlayerState* Back = PlayerOn(*H.Host, "Ann");
  ASSERT_NE(Back, nullptr);
  // The 30 energy carried through plus the reward's 12 make 42, so the reward was paid during the
  // return without a further call from the test.
  EXPECT_EQ(Back->GetEnergyCount(), 42);
  EXPECT_EQ(Stored(Back, "wood_r"), 4);
  EXPECT_EQ(Back->GetCarriedResource(), (std::vector<std::string>{"stone_r"}));
  // The Mk2 reward raises the Mk1 backpack in place: there is still one entry, not one for each
  // tier.
  ASSERT_EQ(Back->GetDinoUpgrades().size(), 1u);
  EXPECT_EQ(Back->GetDinoUpgrades()[0].CurrentTier, utMk2);
  // The reward must be emptied once it is paid, since a reward still lying there would be paid
  // again by the next request.
  EXPECT_EQ(Back->GetRewardClaimable(), FReward{});
  Back->ServerClaimSavedReward();  // the day start asks again: nothing more
  EXPECT_EQ(Back->GetEnergyCount(), 42);
  // The client's copy may not exist yet when this starts, hence the null test. Five slots match
  // the Mk2 backpack, where Mk1 gives four and no backpack gives three.
  EXPECT_TRUE(H.StepUntil([&] {
    AIslandPlayerState* OnClient = PlayerOn(*A, "Ann");
    return OnClient && OnClient->GetEnergyCount() == 42 && OnClient->GetInventorySize() == 5;
  }));
}

TEST_F(NetworkedIsland, TimedModifiersReachClientsAsTheirOwnCopiesAndAreFreedOnceTheyExpire) {
  auto* Walk = NewObject<UWalkMovementSpeedMultiplierStatModifier>(GetTransientPackage());
  Walk->Multiplier = 0.5f;
  auto* Bag = NewObject<UInventorySizeModifier>(GetTransientPackage());
  Bag->InventorySlotAdded = 2;
  // Held by this test alone once the entries are gone: rooted, as native holders must.
  Walk->AddToRoot();
  Bag->AddToRoot();
  UDinoStatManagerComponent* OnHost = AnnOnHost->GetStatManager();
  auto Seen = [&](FGameMachine* M) { return PlayerOn(*M, "Ann")->GetStatManager(); };
  auto AllHave = [&](size_t N) {
    for (FGameMachine* M : {H.Host.get(), A, B})
      if (Seen(M)->GetTemporaryModifiers().size() != N) return false;
    return true;
  };
  // Lets pending traffic settle, then counts the live objects with Walk and Bag already made. They
  // are thus in both counts, and any difference at the end comes from entries or copies left
  // behind.
  H.Step(10);
  const int32 LiveBefore = FUObjectArray::Get().LiveCount();
  // The order matters to the checks below, which expect the walk modifier at index 0 and the bag
  // at index 1. The different durations let the bag run out first while the walk entry still has
  // time left.
  OnHost->ServerAddTemporaryModifier(Walk, 1.f);
  OnHost->ServerAddTemporaryModifier(Bag, 0.5f);
  // All three machines must hold both entries in the same step, so the copies have to reach the
  // clients before the bag's half second is over.
  ASSERT_TRUE(H.StepUntil([&] { return AllHave(2); }));

  // Weak pointers watch the objects without keeping them alive. Ten are collected: the host's two
  // entries, and on each of two clients two entries with a modifier each.
  std::vector<TWeakObjectPtr<UObject>> Made;  // every entry and every copy, to see them go
  for (const auto& T : OnHost->GetTemporaryModifiers()) Made.push_back(T.Get());
  for (FGameMachine* M : {A, B}) {
    const auto& List = Seen(M)->GetTemporaryModifiers();
    for (size_t i = 0; i < List.size(); ++i) {
      UTemporaryStatModifier* Mine = List[i];
      UTemporaryStatModifier* Server = OnHost->GetTemporaryModifiers()[i];
      ASSERT_TRUE(Mine && Mine->GetStatModifier()) << i;
      // The machines share one process, so a client could by mistake end up holding the host's
      // pointer. Differing addresses with equal net keys show a separate object that still stands
      // for the same entry.
      EXPECT_NE(Mine, Server) << i;
      EXPECT_NE(Mine->GetStatModifier(), Server->GetStatModifier()) << i;
      EXPECT_EQ(Mine->GetNetKey(), Server->GetNetKey()) << i;
      EXPECT_EQ(Mine->Duration, Server->Duration) << i;
      EXPECT_EQ(Mine->GetStatModifier()->GetClass(), Server->GetStatModifier()->GetClass()) << i;
      Made.push_back(Mine);
      Made.push_back(Mine->GetStatModifier());
    }
    EXPECT_FLOAT_EQ(Cast<UWalkMovementSpeedMultiplierStatModifier>(List[0]->GetStatModifier())->Multiplier, 0.5f);
    EXPECT_EQ(Cast<UInventorySizeModifier>(List[1]->GetStatModifier())->InventorySlotAdded, 2);
    // The base speed is 800 and a multiplier of 0.5 adds half of it, giving 1200. The bag's two
    // slots on top of the base three give 5.
    EXPECT_FLOAT_EQ(Seen(M)->GetWalkMovementSpeed(), 1200.f);
    EXPECT_EQ(Seen(M)->GetInventorySize(), 5);
  }
  EXPECT_FLOAT_EQ(OnHost->GetWalkMovementSpeed(), 1200.f);

  // The shorter one runs out: the one left stays the same copy on a client.
  TWeakObjectPtr<UTemporaryStatModifier> WalkOnA = Seen(A)->GetTemporaryModifiers()[0].Get();
  ASSERT_TRUE(H.StepUntil([&] { return AllHave(1); }));
  // Had the client rebuilt its list when the bag entry went, the walk entry would be a new object,
  // or the weak pointer would be empty, and this would fail.
  EXPECT_EQ(Seen(A)->GetTemporaryModifiers()[0].Get(), WalkOnA.Get());
  for (FGameMachine* M : {H.Host.get(), A, B}) EXPECT_EQ(Seen(M)->GetInventorySize(), 3);

  ASSERT_TRUE(H.StepUntil([&] { return AllHave(0); }));
  // Leaving the list is not yet being destroyed, so two more steps run before the weak pointers
  // are checked.
  H.Step(2);
  for (FGameMachine* M : {H.Host.get(), A, B}) EXPECT_FLOAT_EQ(Seen(M)->GetWalkMovementSpeed(), 800.f);
  for (size_t i = 0; i < Made.size(); ++i) EXPECT_TRUE(Made[i].IsStale()) << i;
  EXPECT_EQ(FUObjectArray::Get().LiveCount(), LiveBefore);
  EXPECT_TRUE(IsValid(Walk) && IsValid(Bag));  // the shared modifiers are not the entries'
}

// For each link in the table, Ann claims free tasks one after another. Each grant must happen once
// on the host and reach both clients once, within the link's time bound, however packets are lost
// or repeated.
TEST_F(NetworkedIsland, AGrantFromAClaimReachesEveryClientOnceOverALossyLink) {
  // Several claims per link, so that the lossy ones lose some of the claims' own packets.
  constexpr int ClaimsPerLink = 4;
  constexpr int32 Energy = 7, Wood = 2;
  uint64 LostOnLossyLinks = 0;
  for (const qbtest::FLossyLink& L : qbtest::FLossyLink::Table()) {
    // The link settings change while the party stays connected, and 120 steps, two seconds at 60
    // steps a second, pass before the losses are first read.
    L.Apply(H.Net);
    H.Step(120);
    const uint64 LostBefore = H.Net.GetCounters(EChannel::Reliable).Lost + H.Net.GetCounters(EChannel::Unreliable).Lost;
    for (int Claim = 0; Claim < ClaimsPerLink; ++Claim) {
      SCOPED_TRACE(L.Name() + ", claim " + std::to_string(Claim));
      // The task asks for nothing, so Ann can claim again and again, and the new id keeps each
      // round apart from the last.
      FDeliveryTask T;
      T.Id = FGuid::NewGuid();
      T.Name = "Bring nothing";
      T.Reward.RewardedEnergyAmount = Energy;
      T.Reward.RewardedResourcesIds = {{"wood_r", Wood}};
      GameStateOf(*H.Host)->SetTasks({T});
      // Looks for this id instead of a count, because the client may still be showing the previous
      // round's task.
      ASSERT_TRUE(H.StepUntil([&] {
        const auto Tasks = GameStateOf(*A)->GetAvailableDeliveryTasks();
        return std::any_of(Tasks.begin(), Tasks.end(), [&](const FDeliveryTask& K) { return K.Id == T.Id; });
      }));
      // The targets build on what Ann already holds, since her stock carries over between claims
      // and links: each round adds 7 energy and 2 wood.
      const int32 EnergyAfter = AnnOnHost->GetEnergyCount() + Energy;
      const int32 WoodAfter = Stored(AnnOnHost, "wood_r") + Wood;
      uint64 Frame = 0, GrantedFrame = 0;
      int Grants = 0;
      // The first change records the frame and later ones just raise the count, so a repeated
      // grant cannot move the starting point of the delay.
      const FDelegateHandle OnHost = AnnOnHost->OnEnergyAmountChanged.AddLambda([&](int32) {
        if (!Grants++) GrantedFrame = Frame;
      });
      // What each client has of Ann's economy and of the claims, and when it had all of it.
      struct FSeen {
        FGameMachine* M = nullptr;
        int EnergyNotifies = 0;
        // Zero means not complete yet. Frames are looked at after the counter has gone up, so the
        // first possible value is 1 and zero cannot be mistaken for a real frame.
        uint64 AllFrame = 0;
        FDelegateHandle Handle;
      } Seen[2];
      Seen[0].M = A;
      Seen[1].M = B;
      for (FSeen& S : Seen)
        S.Handle = PlayerOn(*S.M, "Ann")->OnEnergyAmountChanged.AddLambda([&S](int32) { ++S.EnergyNotifies; });
      // The grant fires inside H.Step, before Frame goes up, while the clients are looked at after
      // it. A grant in the first step is recorded at 0, and a client complete by the end of that
      // step at 1, so the delay counts the granting step as well.
      auto Step = [&] {
        H.Step();
        ++Frame;
        for (FSeen& S : Seen) {
          AIslandPlayerState* Ann = PlayerOn(*S.M, "Ann");
          // Energy, wood and claim must all be there at once, and the first such frame is kept. A
          // client showing the energy alone has not yet received the whole grant.
          if (!S.AllFrame && Grants && Ann->GetEnergyCount() == EnergyAfter && Stored(Ann, "wood_r") == WoodAfter &&
              GameStateOf(*S.M)->IsTaskClaimed(T.Id))
            S.AllFrame = Frame;
        }
      };
      ControllerOf(*A)->ClaimTask(T.Id);  // the client asks; the server checks, pays and grants
      for (int i = 0; i < 600 && !Grants; ++i) Step();
      ASSERT_EQ(Grants, 1);
      // Then long enough for every late copy, repeat and resend to have come.
      for (int i = 0; i < int(L.EventBound() * 60.f) + 120; ++i) Step();
      EXPECT_EQ(Grants, 1);
      EXPECT_EQ(AnnOnHost->GetEnergyCount(), EnergyAfter);
      EXPECT_EQ(Stored(AnnOnHost, "wood_r"), WoodAfter);
      for (FSeen& S : Seen) {
        const std::string Who = S.M == A ? "Ann's machine" : "Bob's machine";
        ASSERT_NE(S.AllFrame, 0u) << Who;
        EXPECT_LE(float(S.AllFrame - GrantedFrame) / 60.f, L.EventBound()) << Who;
        // One notification for each client shows that repeated or resent packets did not announce
        // the same change again.
        EXPECT_EQ(S.EnergyNotifies, 1) << Who;
        EXPECT_EQ(PlayerOn(*S.M, "Ann")->GetEnergyCount(), EnergyAfter) << Who;
        // The handlers refer to locals of this round, so they are removed before the round ends; a
        // later change of energy would otherwise call into variables that are gone.
        PlayerOn(*S.M, "Ann")->OnEnergyAmountChanged.Remove(S.Handle);
      }
      AnnOnHost->OnEnergyAmountChanged.Remove(OnHost);
    }
    // The losses are summed over all links with loss, because a single link may happen to lose
    // nothing in its few claims.
    if (L.Loss > 0.f)
      LostOnLossyLinks +=
          H.Net.GetCounters(EChannel::Reliable).Lost + H.Net.GetCounters(EChannel::Unreliable).Lost - LostBefore;
  }
  // Guards the test itself: without a single lost packet, the checks above would say nothing about
  // loss.
  EXPECT_GT(LostOnLossyLinks, 0u);
}
