#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/CoreMinimal.h"

using nlohmann::json;

namespace {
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
  ERemoteDispatch DispatchRemoteCall(const FFunctionInfo& F, const std::function<void(FArchive&)>& Pack) override {
    FArchive Ar;
    Pack(Ar);
    SentName = F.Name;
    SentBytes = Ar.GetBytes();
    return ERemoteDispatch::Handled;
  }
};

const json* FindByName(const json& List, const std::string& Name) {
  for (const json& E : List)
    if (E["name"] == Name) return &E;
  return nullptr;
}
}  // namespace

QB_IMPLEMENT_CLASS(UReflectionProbe, "/Script/Tests", CLASS_None) {
  C.Replicated("Health", &ThisClass::Health, ERepCondition::None, "OnRep_Health", &ThisClass::OnRep_Health);
  C.Replicated("Team", &ThisClass::Team, ERepCondition::OwnerOnly);
  C.Server("ServerSetHealth", &ThisClass::ServerSetHealth_Implementation);
  C.Client("ClientPing", &ThisClass::ClientPing_Implementation).Unreliable();
  C.Multicast("MulticastBurst", &ThisClass::MulticastBurst_Implementation);
  C.Console("SetStats", &ThisClass::SetStats);
  C.Function("GetHealth").Pure();
}
QB_IMPLEMENT_CLASS(UReflectionProbeRemote, "/Script/Tests", CLASS_None) {}

TEST(Reflection, DumpListsFunctionsAndReplicatedProperties) {
  json Dump = FTypeRegistry::Get().DumpJson("/Script/Tests");
  EXPECT_EQ(Dump["package"], "/Script/Tests");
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
  EXPECT_EQ(Sender->SentBytes.size(), sizeof(float));
}

TEST(Reflection, ConsoleCommandsTakeTextArguments) {
  UReflectionProbe* P = NewObject<UReflectionProbe>();
  EXPECT_TRUE(P->CallConsoleCommand("setstats", {"12", "3.5", "true", "Bob"}));
  EXPECT_EQ(P->Level, 12);
  EXPECT_FLOAT_EQ(P->Speed, 3.5f);
  EXPECT_TRUE(P->bFast);
  EXPECT_EQ(P->Tag, FName("bob"));

  // Missing arguments take their type's default.
  EXPECT_TRUE(P->CallConsoleCommand("SetStats", {"4"}));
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
