/*
 * Exercises the class registry: what a class registers, how that appears in the JSON dump, and how
 * remote and console calls reach their bodies. The probe classes route calls through QB_REMOTE,
 * and the QB_IMPLEMENT_CLASS blocks register the matching _Implementation functions by name. On a
 * plain object a routed call runs the body on the spot, while an object whose DispatchRemoteCall
 * answers Handled only packs the arguments. Such bytes can be fed to InvokeFromArchive or
 * InvokeIfValid with another object, which decode them and run the body. Registration order
 * matters, because it sets the indices of remote functions and replicated properties.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/CoreMinimal.h"

using nlohmann::json;

namespace {
// The fields double as evidence: a body that ran leaves a changed value, and the defaults (Health
// 100, Level 1) show that nothing ran. A remote call needs three matching parts: the routing
// wrapper, the _Implementation body and a registration under the same name.
class UReflectionProbe : public UObject {
 public:
  QB_CLASS(UReflectionProbe, UObject)
  int32 Health = 100;
  FName Team;
  int32 Notifies = 0;
  std::string LastWhy;
  int32 Pings = 0;
  int32 Level = 1;
  float Speed = 1.f;
  bool bFast = false;
  FName Tag;

  void OnRep_Health() { ++Notifies; }
  void ServerSetHealth(int32 H, const std::string& Why) { QB_REMOTE(ServerSetHealth, H, Why); }
  void ServerSetHealth_Implementation(int32 H, const std::string& Why) {
    Health = H;
    LastWhy = Why;
  }
  void ClientPing() { QB_REMOTE(ClientPing); }
  void ClientPing_Implementation() { ++Pings; }
  void MulticastBurst(float Radius) { QB_REMOTE(MulticastBurst, Radius); }
  void MulticastBurst_Implementation(float Radius) { Speed = Radius; }
  void SetStats(int32 InLevel, float InSpeed, bool bInFast, FName InTag) {
    Level = InLevel;
    Speed = InSpeed;
    bFast = bInFast;
    Tag = InTag;
  }
  int32 GetHealth() const { return Health; }
  // Routed but never registered.
  void ServerForgotten() { QB_REMOTE(ServerForgotten); }
  void ServerForgotten_Implementation() { ++Pings; }
};

// Sends every remote call away instead of running it, keeping the bytes.
class UReflectionProbeRemote : public UReflectionProbe {
 public:
  QB_CLASS(UReflectionProbeRemote, UReflectionProbe)
  std::string SentName;
  std::vector<uint8> SentBytes;
  // Pack writes the call's arguments into the archive. Answering Handled tells the caller that the
  // call has been dealt with, so the local body is skipped and Health stays as it was.
  ERemoteDispatch DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) override {
    FArchive Ar;
    Pack(Ar);
    SentName = F.Name;
    SentBytes = Ar.GetBytes();
    return ERemoteDispatch::Handled;
  }
};

// Server calls registered with each rule at the door.
class UCallRuleProbe : public UObject {
 public:
  QB_CLASS(UCallRuleProbe, UObject)
  int32 Cap = 3;
  // Names of the bodies that ran, in order; ServerPick adds its values, so (2, apple) leaves
  // apple=2.
  std::vector<std::string> Ran;
  void ServerAnyone() { QB_REMOTE(ServerAnyone); }
  void ServerAnyone_Implementation() { Ran.push_back("anyone"); }
  void ServerHostOnly() { QB_REMOTE(ServerHostOnly); }
  void ServerHostOnly_Implementation() { Ran.push_back("host"); }
  void ServerDebug() { QB_REMOTE(ServerDebug); }
  void ServerDebug_Implementation() { Ran.push_back("debug"); }
  void ServerPick(int32 N, const std::string& What) { QB_REMOTE(ServerPick, N, What); }
  void ServerPick_Implementation(int32 N, const std::string& What) { Ran.push_back(What + "=" + std::to_string(N)); }
  // Reads the object's own state as well as the values.
  bool PickIsFair(int32 N, const std::string& What) const { return N >= 0 && N <= Cap && !What.empty(); }
};

// Linear search that returns a pointer into List, so the list must outlive the result. It returns
// null when no entry has the name, which callers must rule out before dereferencing.
const json* FindByName(const json& List, const std::string& Name) {
  for (const json& E : List)
    if (E["name"] == Name) return &E;
  return nullptr;
}
}  // namespace

// Health is registered before Team, so they get replication indices 0 and 1. The three remote
// calls get net indices 0 to 2 in the order written here, so moving a line changes the indices the
// tests expect.
QB_IMPLEMENT_CLASS(UReflectionProbe, "/Script/Tests", CLASS_None) {
  C.Replicated("Health", &ThisClass::Health, ERepCondition::None, "OnRep_Health", &ThisClass::OnRep_Health);
  C.Replicated("Team", &ThisClass::Team, ERepCondition::OwnerOnly);
  C.Server("ServerSetHealth", &ThisClass::ServerSetHealth_Implementation);
  C.Client("ClientPing", &ThisClass::ClientPing_Implementation).Unreliable();
  C.Multicast("MulticastBurst", &ThisClass::MulticastBurst_Implementation);
  C.Console("SetStats", &ThisClass::SetStats);
  C.Function("GetHealth").Pure();
}
// Registers nothing of its own, so its lookups show what is inherited: three remote functions and
// two replicated properties.
QB_IMPLEMENT_CLASS(UReflectionProbeRemote, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UCallRuleProbe, "/Script/Tests", CLASS_None) {
  C.Server("ServerAnyone", &ThisClass::ServerAnyone_Implementation);
  C.Server("ServerHostOnly", &ThisClass::ServerHostOnly_Implementation).Unreliable().ServerOnly();
  // The predicate ends up in OwnerMayCallWhen and the text in RuleNote. The tests look at whether
  // the predicate was stored, not at its answer.
  C.Server("ServerDebug", &ThisClass::ServerDebug_Implementation).ServerOnlyUnless([](const UObject*) { return true; }, "debugging");
  // The validator takes the same parameters as the body, since both are given the one set of
  // decoded values.
  C.Server("ServerPick", &ThisClass::ServerPick_Implementation).Callable().Validate(&ThisClass::PickIsFair, "a fair pick");
  C.Function("PickIsFair");
}

TEST(Reflection, DumpListsFunctionsAndReplicatedProperties) {
  json Dump = FTypeRegistry::Get().DumpJson("/Script/Tests");
  EXPECT_EQ(Dump["package"], "/Script/Tests");
  // The dump's name drops the leading U; the full C++ name sits under cpp.
  const json* Cls = FindByName(Dump["classes"], "ReflectionProbe");
  ASSERT_NE(Cls, nullptr);
  EXPECT_EQ((*Cls)["cpp"], "UReflectionProbe");
  EXPECT_EQ((*Cls)["super"], "Object");

  struct FFn {
    const char* Name;
    const char* Kind;
    bool Reliable;
  };
  const FFn Fns[] = {{"ServerSetHealth", "server", true}, {"ClientPing", "client", false},
                     {"MulticastBurst", "multicast", true}, {"SetStats", "console", true},
                     {"GetHealth", "native", true}};
  // The exact count also shows that ServerForgotten, which is routed but not registered, has no
  // entry.
  EXPECT_EQ((*Cls)["functions"].size(), std::size(Fns));
  for (const FFn& F : Fns) {
    SCOPED_TRACE(F.Name);
    const json* Fj = FindByName((*Cls)["functions"], F.Name);
    ASSERT_NE(Fj, nullptr);
    EXPECT_EQ((*Fj)["kind"], F.Kind);
    EXPECT_EQ((*Fj)["reliable"], F.Reliable);
  }
  EXPECT_EQ((*FindByName((*Cls)["functions"], "GetHealth"))["pure"], true);

  const json& Reps = (*Cls)["replicated"];
  ASSERT_EQ(Reps.size(), 2u);
  EXPECT_EQ(Reps[0], (json{{"name", "Health"}, {"condition", "none"}, {"notify", "OnRep_Health"}}));
  // Without a notify function the key is still present, holding null.
  EXPECT_EQ(Reps[1], (json{{"name", "Team"}, {"condition", "owner_only"}, {"notify", nullptr}}));

  // The subclass inherits the records; its own entry lists only its own.
  const json* Sub = FindByName(Dump["classes"], "ReflectionProbeRemote");
  ASSERT_NE(Sub, nullptr);
  EXPECT_TRUE((*Sub)["functions"].empty());
  EXPECT_EQ(UReflectionProbeRemote::StaticClass()->GetRemoteFunctions().size(), 3u);
  EXPECT_EQ(UReflectionProbeRemote::StaticClass()->GetReplicatedProperties().size(), 2u);
}

TEST(Reflection, RemoteAndReplicationRecordsAreIndexedInOrder) {
  const auto& Remote = UReflectionProbe::StaticClass()->GetRemoteFunctions();
  ASSERT_EQ(Remote.size(), 3u);
  for (size_t i = 0; i < Remote.size(); ++i) EXPECT_EQ(Remote[i]->NetIndex, i);
  EXPECT_EQ(Remote[0]->Name, "ServerSetHealth");
  const auto& Reps = UReflectionProbe::StaticClass()->GetReplicatedProperties();
  ASSERT_EQ(Reps.size(), 2u);
  EXPECT_EQ(Reps[1]->RepIndex, 1);

  UReflectionProbe* P = NewObject<UReflectionProbe>();
  ASSERT_TRUE(Reps[0]->Notify);
  Reps[0]->Notify(P);
  EXPECT_EQ(P->Notifies, 1);
  EXPECT_FALSE(Reps[1]->Notify);
}

TEST(Reflection, RemoteCallOnAPlainObjectRunsHere) {
  UReflectionProbe* P = NewObject<UReflectionProbe>();
  P->ServerSetHealth(42, "potion");
  EXPECT_EQ(P->Health, 42);
  EXPECT_EQ(P->LastWhy, "potion");
  P->ClientPing();
  P->ClientPing();
  EXPECT_EQ(P->Pings, 2);
}

TEST(Reflection, UnregisteredRemoteCallIsDroppedWithAnError) {
  UReflectionProbe* P = NewObject<UReflectionProbe>();
  // The capture has to exist before the call whose error it should record.
  qb::log::FCapture Log;
  P->ServerForgotten();
  EXPECT_EQ(P->Pings, 0);
  EXPECT_TRUE(Log.Contains("ServerForgotten", ELogVerbosity::Error));
}

TEST(Reflection, RemoteCallSentAwayCarriesItsArguments) {
  UReflectionProbeRemote* Sender = NewObject<UReflectionProbeRemote>();
  Sender->ServerSetHealth(-7, "fell off the belt");
  EXPECT_EQ(Sender->Health, 100);  // not run here
  EXPECT_EQ(Sender->SentName, "ServerSetHealth");

  // Written in lower case to show that the lookup ignores case.
  const FFunctionInfo* F = UReflectionProbe::StaticClass()->FindFunction("serversethealth");
  ASSERT_NE(F, nullptr);
  UReflectionProbe* Receiver = NewObject<UReflectionProbe>();
  {
    FArchive Ar{std::span<const uint8>(Sender->SentBytes)};
    EXPECT_TRUE(F->InvokeFromArchive(Receiver, Ar));
  }
  EXPECT_EQ(Receiver->Health, -7);
  EXPECT_EQ(Receiver->LastWhy, "fell off the belt");

  // Cut short or with bytes left over: refused, and the body does not run.
  std::vector<uint8> Cut(Sender->SentBytes.begin(), Sender->SentBytes.end() - 1);
  // One byte missing breaks the string at the end, and one byte more leaves something unread. In
  // the cut case the bytes of -7 are still whole, but the arguments must all decode before the
  // body runs, so Health stays 100.
  std::vector<uint8> Extra = Sender->SentBytes;
  Extra.push_back(0);
  for (const auto* Bytes : {&Cut, &Extra}) {
    UReflectionProbe* Other = NewObject<UReflectionProbe>();
    FArchive Ar{std::span<const uint8>(*Bytes)};
    EXPECT_FALSE(F->InvokeFromArchive(Other, Ar));
    EXPECT_EQ(Other->Health, 100);
    EXPECT_EQ(Other->LastWhy, "");
  }

  Sender->MulticastBurst(2.5f);
  EXPECT_EQ(Sender->SentName, "MulticastBurst");
  // Only the argument is packed; the function's name travels outside the bytes.
  EXPECT_EQ(Sender->SentBytes.size(), sizeof(float));
}

TEST(Reflection, EachServerCallKeepsTheRuleItWasRegisteredWithAndTheDumpShowsIt) {
  const UClass* Cls = UCallRuleProbe::StaticClass();
  json Dump = FTypeRegistry::Get().DumpJson("/Script/Tests");
  const json* Dumped = FindByName(Dump["classes"], "CallRuleProbe");
  ASSERT_NE(Dumped, nullptr);
  struct FRuleCase {
    const char* Name;
    ECallRule Rule;
    const char* Shown;
    const char* Note;
    bool bReliable;
  };
  // ServerHostOnly was registered with both Unreliable and ServerOnly, so it checks that neither
  // setting wipes out the other.
  for (const FRuleCase& R : {FRuleCase{"ServerAnyone", ECallRule::Owner, "owner", "", true},
                             FRuleCase{"ServerHostOnly", ECallRule::ServerOnly, "server", "", false},
                             FRuleCase{"ServerDebug", ECallRule::ServerOnly, "server", "debugging", true},
                             FRuleCase{"ServerPick", ECallRule::Validated, "validated", "a fair pick", true}}) {
    SCOPED_TRACE(R.Name);
    const FFunctionInfo* F = Cls->FindFunction(R.Name);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->CallRule, R.Rule);
    EXPECT_EQ(F->RuleNote, R.Note);
    EXPECT_EQ(F->bReliable, R.bReliable);  // the rule chains with the other settings
    EXPECT_EQ(bool(F->OwnerMayCallWhen), std::string(R.Name) == "ServerDebug");
    EXPECT_EQ(bool(F->InvokeIfValid), R.Rule == ECallRule::Validated);
    const json* Fj = FindByName((*Dumped)["functions"], R.Name);
    ASSERT_NE(Fj, nullptr);
    EXPECT_EQ((*Fj)["callRule"], R.Shown);
    // A note counts as present when its first character is not the terminator, so the key must be
    // missing for the two calls with an empty note.
    EXPECT_EQ(Fj->contains("ruleNote"), *R.Note != 0);  // absent rather than empty
    EXPECT_EQ(Fj->value("ruleNote", ""), R.Note);
  }
  // Only server calls have a rule.
  const json* Native = FindByName((*Dumped)["functions"], "PickIsFair");
  ASSERT_NE(Native, nullptr);
  EXPECT_FALSE(Native->contains("callRule"));
  for (const char* Other : {"ClientPing", "MulticastBurst"})
    EXPECT_FALSE((*FindByName((*FindByName(Dump["classes"], "ReflectionProbe"))["functions"], Other)).contains("callRule"));
}

TEST(Reflection, AValidatedCallRunsOnlyWhenItsValidatorAcceptsTheDecodedValues) {
  const FFunctionInfo* F = UCallRuleProbe::StaticClass()->FindFunction("ServerPick");
  ASSERT_TRUE(F && F->InvokeIfValid);
  auto Bytes = [](int32 N, const std::string& What) {
    FArchive Ar;
    TPropTraits<int32>::Write(N, Ar);
    TPropTraits<std::string>::Write(What, Ar);
    return Ar.TakeBytes();
  };
  struct FPickCase {
    int32 N;
    const char* What;
    int32 Cap;
    ECheckedInvoke Expected;
  };
  // PickIsFair wants 0 <= N <= Cap and some text. N = 4 is refused with Cap 3 and runs with Cap 4,
  // which shows that the validator reads the receiving object and not just the values.
  for (const FPickCase& P : {FPickCase{2, "apple", 3, ECheckedInvoke::Ran}, FPickCase{3, "pear", 3, ECheckedInvoke::Ran},
                             FPickCase{4, "apple", 3, ECheckedInvoke::Refused}, FPickCase{4, "apple", 4, ECheckedInvoke::Ran},
                             FPickCase{-1, "apple", 3, ECheckedInvoke::Refused}, FPickCase{1, "", 3, ECheckedInvoke::Refused}}) {
    SCOPED_TRACE(std::to_string(P.N) + " " + P.What + " cap " + std::to_string(P.Cap));
    UCallRuleProbe* O = NewObject<UCallRuleProbe>();
    O->Cap = P.Cap;
    std::vector<uint8> B = Bytes(P.N, P.What);
    FArchive Ar{std::span<const uint8>(B)};
    EXPECT_EQ(F->InvokeIfValid(O, Ar), P.Expected);
    EXPECT_EQ(O->Ran.size(), P.Expected == ECheckedInvoke::Ran ? 1u : 0u);
  }
  // Bytes that do not decode are not asked about, and nothing runs.
  std::vector<uint8> Cut = Bytes(1, "apple");
  Cut.pop_back();
  UCallRuleProbe* O = NewObject<UCallRuleProbe>();
  FArchive Ar{std::span<const uint8>(Cut)};
  // Malformed is kept apart from Refused: the string lost its last byte, so there were no complete
  // values to judge.
  EXPECT_EQ(F->InvokeIfValid(O, Ar), ECheckedInvoke::Malformed);
  EXPECT_TRUE(O->Ran.empty());

  // Server code calling it where it runs is not held to the validator.
  O->ServerPick(99, "");
  // PickIsFair would refuse 99 with an empty text, yet the direct call runs; the empty text gives
  // the bare =99.
  EXPECT_EQ(O->Ran, (std::vector<std::string>{"=99"}));
}

TEST(Reflection, ConsoleCommandsTakeTextArguments) {
  UReflectionProbe* P = NewObject<UReflectionProbe>();
  // Command names match without regard to case, and so do FName values: Bob equals bob.
  EXPECT_TRUE(P->CallConsoleCommand("setstats", {"12", "3.5", "true", "Bob"}));
  EXPECT_EQ(P->Level, 12);
  EXPECT_FLOAT_EQ(P->Speed, 3.5f);
  EXPECT_TRUE(P->bFast);
  EXPECT_EQ(P->Tag, FName("bob"));

  // Missing arguments take their type's default.
  EXPECT_TRUE(P->CallConsoleCommand("SetStats", {"4"}));
  // Level came from the one argument given. Speed, bFast and Tag fall back to 0, false and none,
  // not to the values left by the call before or to the initial Speed of 1.
  EXPECT_EQ(P->Level, 4);
  EXPECT_FLOAT_EQ(P->Speed, 0.f);
  EXPECT_FALSE(P->bFast);
  EXPECT_TRUE(P->Tag.IsNone());
}

TEST(Reflection, BadConsoleCallsAreRefusedAndLogged) {
  struct FCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Logged;
  };
  // Arguments are numbered from 1 in the log. Too many are refused just like unreadable ones,
  // whereas too few are accepted. ServerSetHealth is registered as a server call and not with
  // Console, so its body must not run and Health stays 100.
  const FCase Cases[] = {
      {"SetStats", {"twelve"}, "argument 1"},
      {"SetStats", {"1", "fast"}, "argument 2"},
      {"SetStats", {"1", "2", "perhaps"}, "argument 3"},
      {"SetStats", {"1", "2", "true", "x", "extra"}, "takes 4"},
      {"NoSuchCommand", {}, "NoSuchCommand"},
      {"ServerSetHealth", {"5", "why"}, "ServerSetHealth"},  // not a console command
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    UReflectionProbe* P = NewObject<UReflectionProbe>();
    qb::log::FCapture Log;
    EXPECT_FALSE(P->CallConsoleCommand(C.Name, C.Args));
    EXPECT_TRUE(Log.Contains(C.Logged)) << (Log.Lines().empty() ? "nothing logged" : Log.Lines()[0].Message);
    EXPECT_EQ(P->Level, 1);
    EXPECT_EQ(P->Health, 100);
  }
}
