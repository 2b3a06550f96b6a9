// The replication driver between a real host and clients over the in-memory network.
#include <gtest/gtest.h>

#include "engine/gameframework/GameModeBase.h"
#include "support/DamagedFiles.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

// A replicated actor with one property of each condition that matters here and
// one remote call of each kind, counting what runs where.
class ANetProbe : public AActor {
 public:
  QB_CLASS(ANetProbe, AActor)
  ANetProbe() { bReplicates = true; }
  // Only Value, Hidden and Ref are registered as replicated. The counters, bOpen and Limit are
  // not, so each machine's copy keeps its own, and a test can tell where a call ran by which copy
  // counted it.
  int32 Value = 0;
  int32 Hidden = 0;  // not sent to the owner
  int32 ValueNotifies = 0;
  int32 Multicasts = 0;
  int32 ReliableCalls = 0;
  int32 UnreliableCalls = 0;
  void OnRep_Value() { ++ValueNotifies; }
  // The plain name is what callers use and hands the call to the driver; the _Implementation is
  // the body registered below, which runs wherever the call is delivered.
  void MulticastPing() { QB_REMOTE(MulticastPing); }
  void MulticastPing_Implementation() { ++Multicasts; }
  void ServerReliable() { QB_REMOTE(ServerReliable); }
  void ServerReliable_Implementation() { ++ReliableCalls; }
  void ServerUnreliable() { QB_REMOTE(ServerUnreliable); }
  void ServerUnreliable_Implementation() { ++UnreliableCalls; }
  TObjectPtr<UObject> Ref;
  int32 RefCalls = 0;
  TObjectPtr<UObject> LastRefArgument;
  void MulticastRef(UObject* O) { QB_REMOTE(MulticastRef, O); }
  // RefCalls counts even when the argument is null, which lets a test tell a call that arrived
  // without its reference from one that never arrived.
  void MulticastRef_Implementation(TObjectPtr<UObject> O) {
    ++RefCalls;
    LastRefArgument = O;
  }
  // One server call per rule at the door, each recording what ran.
  std::vector<std::string> RuleCalls;
  bool bOpen = false;  // opens ServerWhenOpen to the owner
  int32 Limit = 10;    // the most ServerChecked accepts
  void ServerHostOnly(int32 V) { QB_REMOTE(ServerHostOnly, V); }
  void ServerHostOnly_Implementation(int32 V) { RuleCalls.push_back("ServerHostOnly=" + std::to_string(V)); }
  void ServerWhenOpen(int32 V) { QB_REMOTE(ServerWhenOpen, V); }
  void ServerWhenOpen_Implementation(int32 V) { RuleCalls.push_back("ServerWhenOpen=" + std::to_string(V)); }
  void ServerChecked(int32 V) { QB_REMOTE(ServerChecked, V); }
  void ServerChecked_Implementation(int32 V) { RuleCalls.push_back("ServerChecked=" + std::to_string(V)); }
  // Both ends are allowed. It reads Limit from the copy that receives the call, so what the
  // caller's copy holds does not matter.
  bool WithinLimit(int32 V) const { return V >= 0 && V <= Limit; }
};

// Plain objects: neither actors, components nor assets, so the wire cannot name them.
class UNetPlainThing : public UObject {
 public:
  QB_CLASS(UNetPlainThing, UObject)
};
class UNetOtherPlainThing : public UNetPlainThing {
 public:
  // A subclass, so that a report for it shows the reports are told apart by the object's own class
  // and not by a shared base.
  QB_CLASS(UNetOtherPlainThing, UNetPlainThing)
};

// Nth counts from 0 over remote controllers only: the local one fails the test before Nth-- is
// reached and uses up no number. Returns null when there are not that many. The tests take 0 for
// the first client that joined and 1 for the second.
APlayerController* RemoteControllerOnHost(FGameMachine& Host, int Nth = 0) {
  for (auto& P : Host.GetWorld()->GetPlayerControllers())
    if (P.Get() && !P->IsLocalController() && Nth-- == 0) return P.Get();
  return nullptr;
}

// Takes the first probe found, so a test should have one probe at a time on a machine, or it may
// look at the wrong one. Null when there is none.
ANetProbe* ProbeOn(FGameMachine& M) {
  auto Found = M.GetWorld()->GetActorsOfClass<ANetProbe>();
  return Found.empty() ? nullptr : Found.front();
}

class NetDriverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(H.StartHost("DevArena_Lvl")); }
  // Returns once the client has a world and a player controller, so tests can use both at once.
  // The options go to the login, as in "?Name=Ann?Id=ann-1". The expectations do not stop the
  // test, hence the null check inside the wait.
  FGameMachine* Join(const std::string& Options = {}) {
    FGameMachine* C = H.AddClient(Options);
    EXPECT_NE(C, nullptr);
    EXPECT_TRUE(H.StepUntil([&] { return C && C->GetWorld() && C->GetWorld()->GetFirstPlayerController(); }));
    return C;
  }
  // A probe on the host, optionally owned by a remote player, open on every given client.
  ANetProbe* SpawnProbe(APlayerController* Owner, std::initializer_list<FGameMachine*> SeenBy) {
    ANetProbe* P = H.Host->GetWorld()->SpawnActor<ANetProbe>();
    // Set before the first step, so no client sees the probe without its owner.
    if (Owner) P->SetOwner(Owner);
    // Any probe on the client ends the wait, so one left over from before would satisfy it too
    // early.
    EXPECT_TRUE(H.StepUntil([&] {
      for (FGameMachine* C : SeenBy)
        if (!ProbeOn(*C)) return false;
      return true;
    }));
    return P;
  }
  FNetHarness H;
};
}  // namespace

QB_IMPLEMENT_CLASS(ANetProbe, "/Script/Tests", CLASS_None) {
  // The notify is registered with the property and runs on the receiving side; setting Value on
  // the host does not call it.
  C.Replicated("Value", &ThisClass::Value, ERepCondition::None, "OnRep_Value", &ThisClass::OnRep_Value);
  C.Replicated("Hidden", &ThisClass::Hidden, ERepCondition::SkipOwner);
  C.Multicast("MulticastPing", &ThisClass::MulticastPing_Implementation);
  C.Server("ServerReliable", &ThisClass::ServerReliable_Implementation);
  // Calls are reliable unless marked like this, which is all that sets the two apart on the wire.
  C.Server("ServerUnreliable", &ThisClass::ServerUnreliable_Implementation).Unreliable();
  C.Replicated("Ref", &ThisClass::Ref);
  C.Multicast("MulticastRef", &ThisClass::MulticastRef_Implementation);
  C.Server("ServerHostOnly", &ThisClass::ServerHostOnly_Implementation).ServerOnly();
  // The predicate gets the object as a UObject; the cast holds because the rule belongs to this
  // class. It is asked on the server's copy, and the text after it ends up in the log line of a
  // refusal.
  C.Server("ServerWhenOpen", &ThisClass::ServerWhenOpen_Implementation)
      .ServerOnlyUnless([](const UObject* O) { return static_cast<const ANetProbe*>(O)->bOpen; }, "the probe is open");
  C.Server("ServerChecked", &ThisClass::ServerChecked_Implementation).Validate(&ThisClass::WithinLimit, "0 to the limit");
}
QB_IMPLEMENT_CLASS(UNetPlainThing, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UNetOtherPlainThing, "/Script/Tests", CLASS_None) {}

TEST_F(NetDriverTest, ARepNotifyRunsOnTheClientOnlyWhenTheValueChangesThere) {
  FGameMachine* C = Join();
  ANetProbe* OnHost = SpawnProbe(nullptr, {C});
  ANetProbe* OnClient = ProbeOn(*C);
  OnHost->Value = 1;
  EXPECT_TRUE(H.StepUntil([&] { return OnClient->Value == 1; }));
  EXPECT_EQ(OnClient->ValueNotifies, 1);
  // The client guessed the next value itself: its arrival changes nothing there.
  OnClient->Value = 2;
  OnHost->Value = 2;
  // A fixed number of steps, since there is nothing to wait for: the arrival is expected to change
  // nothing that can be seen.
  H.Step(20);
  EXPECT_EQ(OnClient->ValueNotifies, 1);
  OnHost->Value = 3;
  EXPECT_TRUE(H.StepUntil([&] { return OnClient->Value == 3; }));
  EXPECT_EQ(OnClient->ValueNotifies, 2);
  EXPECT_EQ(OnHost->ValueNotifies, 0);  // the server never notifies itself
}

TEST_F(NetDriverTest, ASkipOwnerPropertyReachesEveryoneButTheOwner) {
  FGameMachine* Owner = Join();
  FGameMachine* Other = Join();
  // Controller 0 belongs to the client that joined first, the one called Owner here.
  ANetProbe* OnHost = SpawnProbe(RemoteControllerOnHost(*H.Host, 0), {Owner, Other});
  OnHost->Hidden = 7;
  OnHost->Value = 7;
  // Waits for Value on the owner as well. Otherwise Hidden could still be 0 there just because no
  // update had arrived yet.
  EXPECT_TRUE(H.StepUntil([&] { return ProbeOn(*Other)->Hidden == 7 && ProbeOn(*Owner)->Value == 7; }));
  H.Step(20);
  EXPECT_EQ(ProbeOn(*Owner)->GetLocalRole(), ENetRole::AutonomousProxy);
  EXPECT_EQ(ProbeOn(*Owner)->Hidden, 0);
}

TEST_F(NetDriverTest, UnreliableCallsMayBeLostButReliableOnesNeverAre) {
  FGameMachine* C = Join();
  ANetProbe* OnHost = SpawnProbe(RemoteControllerOnHost(*H.Host), {C});
  ANetProbe* OnClient = ProbeOn(*C);
  // Server calls are made from the owning client, so the role is checked before anything is sent.
  ASSERT_EQ(OnClient->GetLocalRole(), ENetRole::AutonomousProxy);
  constexpr int Calls = 40;
  auto SendAll = [&] {
    for (int i = 0; i < Calls; ++i) {
      OnClient->ServerReliable();
      OnClient->ServerUnreliable();
      H.Step();
    }
    // Gives the last calls time to arrive, and lost reliable ones time to be sent again.
    H.Step(30);
  };
  SendAll();  // a clean network delivers everything
  EXPECT_EQ(OnHost->ReliableCalls, Calls);
  EXPECT_EQ(OnHost->UnreliableCalls, Calls);

  H.Net.SetUnreliableLoss(0.5f);
  SendAll();
  // The counters run on from the first pass, so the totals are out of 80, not 40.
  EXPECT_EQ(OnHost->ReliableCalls, 2 * Calls);
  EXPECT_LT(OnHost->UnreliableCalls, 2 * Calls);
  // More than the 40 from the clean pass, so some of the second pass did get through; the loss is
  // partial and not a cut.
  EXPECT_GT(OnHost->UnreliableCalls, Calls);
  // At least and not exactly, because other unreliable traffic may be lost too. With 58 of 80
  // arrived, 22 are missing and the network must have lost 22 or more.
  EXPECT_GE(H.Net.UnreliableLost(), uint64(2 * Calls - OnHost->UnreliableCalls));  // each missing call was lost
  EXPECT_EQ(OnClient->ReliableCalls + OnClient->UnreliableCalls, 0);  // none ran on the caller
}

TEST_F(NetDriverTest, EachServerCallFromTheOwnerIsCheckedByTheRuleItWasRegisteredWith) {
  FGameMachine* C = Join();
  ANetProbe* OnHost = SpawnProbe(RemoteControllerOnHost(*H.Host), {C});
  ANetProbe* OnClient = ProbeOn(*C);
  UNetConnection* Owner = H.Host->GetNetDriver()->GetOwningConnection(OnHost);
  ASSERT_NE(Owner, nullptr);
  // The counter belongs to the whole driver, so the test measures the increase from here.
  const int32 Refused = H.Host->GetNetDriver()->GetCounters().RefusedCalls;
  qb::log::FCapture Log;
  // The client's copy keeps its limit of 10, so the 6 sent below would pass there and is refused
  // only by the host's 5.
  OnHost->Limit = 5;  // the validator reads the host's copy
  // Two rounds of four calls make the 8 refusals counted below, and the second round shows that
  // repeats are counted but not logged again.
  for (int i = 0; i < 2; ++i) {
    OnClient->ServerHostOnly(1);
    OnClient->ServerWhenOpen(2);
    OnClient->ServerChecked(6);
    OnClient->ServerChecked(-1);
  }
  H.Step(10);
  EXPECT_TRUE(OnHost->RuleCalls.empty());
  EXPECT_EQ(H.Host->GetNetDriver()->GetCounters().RefusedCalls, Refused + 8);
  EXPECT_EQ(Owner->RefusedCalls, 8);
  // Logged once per call, rule and connection, naming all three and the object.
  const std::string From = " on " + OnHost->GetName() + " from connection " + std::to_string(Owner->ConnectionId) + ": ";
  EXPECT_TRUE(Log.Contains("refused ServerHostOnly" + From + "server code only"));
  EXPECT_TRUE(Log.Contains("refused ServerWhenOpen" + From + "server code only, unless the probe is open"));
  EXPECT_TRUE(Log.Contains("refused ServerChecked" + From + "the validator refused it: 0 to the limit"));
  // Three lines for eight refusals: the 6 and the -1 break the same rule of the same call and
  // share one.
  EXPECT_EQ(Log.Count(), 3u);
  EXPECT_TRUE(C->IsConnected());  // refused, not thrown out

  // What each rule lets through runs: server code, the open condition, accepted values.
  OnHost->ServerHostOnly(3);
  // bOpen is not replicated and the server asks its own copy, so setting it on the client would
  // open nothing.
  OnHost->bOpen = true;
  OnClient->ServerWhenOpen(4);
  OnClient->ServerChecked(5);
  EXPECT_TRUE(H.StepUntil([&] { return OnHost->RuleCalls.size() == 3; }));
  // Compares the order as well: the host's call runs at once, and the two from the client keep the
  // order they were made in.
  EXPECT_EQ(OnHost->RuleCalls, (std::vector<std::string>{"ServerHostOnly=3", "ServerWhenOpen=4", "ServerChecked=5"}));
  EXPECT_EQ(H.Host->GetNetDriver()->GetCounters().RefusedCalls, Refused + 8);
  EXPECT_TRUE(OnClient->RuleCalls.empty());
}

TEST_F(NetDriverTest, AMulticastRunsOnTheServerAndOnEveryClientThatHasTheActor) {
  FGameMachine* A = Join();
  FGameMachine* B = Join();
  ANetProbe* Everyone = SpawnProbe(nullptr, {A, B});
  Everyone->MulticastPing();
  EXPECT_TRUE(H.StepUntil([&] { return ProbeOn(*A)->Multicasts == 1 && ProbeOn(*B)->Multicasts == 1; }));
  EXPECT_EQ(Everyone->Multicasts, 1);
  // Gone from both clients before the next probe is spawned, because ProbeOn only returns the
  // first one it finds.
  Everyone->Destroy();
  EXPECT_TRUE(H.StepUntil([&] { return !ProbeOn(*A) && !ProbeOn(*B); }));

  // Relevant to its owner only: B never has it, so B never runs it.
  ANetProbe* OwnerOnly = H.Host->GetWorld()->SpawnActor<ANetProbe>();
  // Set before any step, so B is never sent the probe in the meantime.
  OwnerOnly->bOnlyRelevantToOwner = true;
  OwnerOnly->SetOwner(RemoteControllerOnHost(*H.Host, 0));
  EXPECT_TRUE(H.StepUntil([&] { return ProbeOn(*A) != nullptr; }));
  OwnerOnly->MulticastPing();
  EXPECT_TRUE(H.StepUntil([&] { return ProbeOn(*A)->Multicasts == 1; }));
  // Time for a stray spawn or call to reach B before the check that it has nothing.
  H.Step(20);
  EXPECT_EQ(OwnerOnly->Multicasts, 1);
  EXPECT_EQ(ProbeOn(*B), nullptr);
}

TEST_F(NetDriverTest, AnActorDestroyedOnTheServerDisappearsOnClients) {
  FGameMachine* C = Join();
  ANetProbe* OnHost = SpawnProbe(nullptr, {C});
  // A weak pointer, as the client's probe is about to be destroyed and a raw one could not be
  // asked whether it still exists.
  TWeakObjectPtr<ANetProbe> OnClient = ProbeOn(*C);
  OnHost->Destroy();
  EXPECT_TRUE(H.StepUntil([&] { return !OnClient.IsValid(); }));
  EXPECT_EQ(ProbeOn(*C), nullptr);
  EXPECT_TRUE(C->IsConnected());
}

TEST_F(NetDriverTest, ALeavingPlayerLeavesAnInactiveCopyThatAReturnTakesBack) {
  FGameMachine* Stay = Join("?Name=Stay?Id=stay");
  FGameMachine* Leaver = Join("?Name=Ann?Id=ann-1");
  auto* GM = Cast<AGameMode>(H.Host->GetWorld()->GetAuthGameMode());
  ASSERT_NE(GM, nullptr);
  H.Step(60);  // let the game's own login traffic settle
  // Controller 1 is the second client to join; the id check below makes sure it is the right
  // player before it is renamed.
  APlayerState* Live = RemoteControllerOnHost(*H.Host, 1)->GetPlayerState();
  ASSERT_EQ(Live->GetUniqueId(), "ann-1");
  // Renamed on the host after login, so the kept name differs from the "Ann" in the join options
  // and can only come from the live player state.
  Live->SetPlayerName("Annie");  // what the player was called when they left
  H.RemoveClient(Leaver);
  EXPECT_TRUE(H.StepUntil([&] { return GM->GetInactivePlayers().size() == 1; }));
  APlayerState* Copy = GM->GetInactivePlayers().front().Get();
  ASSERT_NE(Copy, nullptr);
  EXPECT_TRUE(Copy->IsInactive());
  EXPECT_EQ(Copy->GetPlayerName(), "Annie");
  // The copy is nobody's seat: no machine lists it among the players.
  H.Step(20);
  auto Listed = [](FGameMachine& M) { return M.GetWorld()->GetGameState()->PlayerArray.size(); };
  // The host's own player and Stay; the inactive copy would make it three.
  EXPECT_EQ(Listed(*H.Host), 2u);
  EXPECT_EQ(Listed(*Stay), 2u);

  // Back under the same id with another name: the login takes the old name back.
  FGameMachine* Back = H.AddClient("?Name=Zed?Id=ann-1");
  ASSERT_NE(Back, nullptr);
  APlayerState* Returned = nullptr;
  EXPECT_TRUE(H.StepUntil([&] {
    // Index 1 again: the old controller is gone, so the returning player is once more the second
    // remote one.
    APlayerController* PC = RemoteControllerOnHost(*H.Host, 1);
    Returned = PC ? PC->GetPlayerState() : nullptr;
    return Returned != nullptr;
  }));
  ASSERT_NE(Returned, nullptr);
  // Neither the "Zed" of this login nor the "Ann" of the first, so the name was taken from the
  // inactive copy, which the next check shows is used up.
  EXPECT_EQ(Returned->GetPlayerName(), "Annie");
  EXPECT_TRUE(GM->GetInactivePlayers().empty());
  EXPECT_EQ(Listed(*H.Host), 3u);
}

TEST_F(NetDriverTest, AReferenceTheWireCannotNameArrivesAsNullAndIsReportedOncePerKindAndPlace) {
  FGameMachine* C = Join();
  ANetProbe* OnHost = SpawnProbe(nullptr, {C});
  ANetProbe* OnClient = ProbeOn(*C);
  qb::log::FCapture Log;
  // Counts warnings or worse that name both the class and the place. The class appears without its
  // U prefix, while the place keeps the A of ANetProbe.
  auto Warnings = [&](const std::string& Class, const std::string& Place) {
    int N = 0;
    for (const auto& L : Log.Lines())
      if (L.Verbosity >= ELogVerbosity::Warning && L.Message.find("cannot send") != std::string::npos &&
          L.Message.find("/Script/Tests." + Class + ")") != std::string::npos &&
          L.Message.find(Place) != std::string::npos)
        ++N;
    return N;
  };
  // A reference the wire can name goes as usual and says nothing.
  OnHost->Ref = OnHost;
  EXPECT_TRUE(H.StepUntil([&] { return OnClient->Ref.Get() == OnClient; }));
  EXPECT_EQ(Log.Count(), 0u);

  // Written every frame, reported once: per class of object and per property or call.
  OnHost->Ref = NewObject<UNetPlainThing>(GetTransientPackage());
  EXPECT_TRUE(H.StepUntil([&] { return OnClient->Ref.Get() == nullptr; }));
  H.Step(30);
  OnHost->MulticastRef(NewObject<UNetPlainThing>(GetTransientPackage()));
  // A second call with another object of the same class, which must not add a report.
  OnHost->MulticastRef(NewObject<UNetPlainThing>(GetTransientPackage()));
  EXPECT_TRUE(H.StepUntil([&] { return OnClient->RefCalls == 2; }));
  EXPECT_EQ(OnClient->LastRefArgument.Get(), nullptr);
  OnHost->Ref = NewObject<UNetOtherPlainThing>(GetTransientPackage());
  // Null follows null on the client, so there is no change to wait for.
  H.Step(30);
  EXPECT_EQ(Warnings("NetPlainThing", "ANetProbe.Ref"), 1);
  EXPECT_EQ(Warnings("NetPlainThing", "ANetProbe.MulticastRef"), 1);
  EXPECT_EQ(Warnings("NetOtherPlainThing", "ANetProbe.Ref"), 1);
  EXPECT_EQ(Log.Count(), 3u);
  // Counts each reference that could not be sent and not just the three that were logged, so it
  // keeps rising while Ref is written again and again.
  EXPECT_GT(H.Host->GetNetDriver()->GetCounters().UnsendableReferences, 30);
  EXPECT_TRUE(C->IsConnected());
}

TEST_F(NetDriverTest, NamesFromThePeerAreLoggedEscaped) {
  FGameMachine* C = Join();
  ASSERT_NE(C, nullptr);
  // Holds an escape character, which could start a colour sequence in a terminal, and a line
  // break, which could pass for a new log line.
  const std::string Hostile = "\x1B[31mEvil\nmap";
  struct FCase {
    const char* Why;
    bool bToHost;
    ENetMessageKind Kind;
    std::vector<uint8> Payload;
    std::string Logged;  // where the name shows, escaped
  };
  // Takes the message by value, so a temporary works as well, and fits any message type that has
  // Serialize.
  auto Encode = [](auto Msg) {
    FArchive Ar;
    Msg.Serialize(Ar);
    return Ar.TakeBytes();
  };
  FSpawnMessage Spawn;
  Spawn.GUID = 9999;
  Spawn.ClassPath = "/Script/" + Hostile;
  const FCase Cases[] = {
      {"a join to another map", true, ENetMessageKind::TravelDone, Encode(FJoinMessage{Hostile}),
       "joined map '\\x1b[31mEvil\\nmap'"},
      {"a spawn of an unknown class", false, ENetMessageKind::ActorSpawn, Encode(Spawn),
       "unknown class '/Script/\\x1b[31mEvil\\nmap'"},
  };
  for (const FCase& K : Cases) {
    SCOPED_TRACE(K.Why);
    // A fresh capture per case, so a line from the case before cannot satisfy this one.
    qb::log::FCapture Log;
    UNetDriver* From = K.bToHost ? C->GetNetDriver() : H.Host->GetNetDriver();
    // Each side has its own id for the connection: the client's driver knows the server's, while
    // the host looks up the one for its client.
    const int32 Conn = K.bToHost ? From->GetServerConnectionId() : H.Host->GetNetDriver()->GetClientConnections()[0]->ConnectionId;
    // Goes straight to the hook with a finished payload, so the bytes arrive as a peer could send
    // them, whatever the driver itself would have written.
    From->SendHook(Conn, K.Kind, K.Payload, true);
    H.Step(5);
    // An empty result means that no captured line had such a character; the next check makes sure
    // the name was logged at all, in its escaped form.
    EXPECT_EQ(qbtest::FirstUnprintableLine(Log), "");
    EXPECT_TRUE(Log.Contains(K.Logged, ELogVerbosity::Log));
    EXPECT_TRUE(C->IsConnected());
  }
}
