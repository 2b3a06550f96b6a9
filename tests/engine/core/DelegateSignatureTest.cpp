// Named delegate types in the type registry: their signatures, where they are
// declared, how they are found, and the class members that use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/CoreMinimal.h"
#include "support/SignatureChecks.h"

using nlohmann::json;

namespace {
// Declared ahead because delegates below take pointers to it, while the class itself holds two of
// them as members and so has to come after.
class USignatureProbe;
struct FSignatureProbeRow {
  QB_STRUCT(FSignatureProbeRow)
  int32 Count = 0;
};

// Between them these cover single and multicast, dynamic and not, and parameters taken by const
// reference, const pointer, value and plain reference, plus none.
QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeRowsChanged, const std::vector<USignatureProbe*>&, const FSignatureProbeRow&);
QB_MULTICAST_DELEGATE(FOnProbeNative, const USignatureProbe*, std::string);
QB_DYNAMIC_DELEGATE(FOnProbeSingle, int32&);
QB_DELEGATE(FOnProbeNothing);
// Shares its name with delegates nested in USignatureProbe and USignatureProbeOther, so lookups
// must tell three signatures apart by scope.
QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeShared);

// Inside this class FOnProbeShared means the nested one with a bool, which hides the parameterless
// one at file scope; OnShared therefore has the nested type.
class USignatureProbe : public UObject {
 public:
  QB_CLASS(USignatureProbe, UObject)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeShared, bool);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeTwice);
  FOnProbeRowsChanged OnRowsChanged;
  FOnProbeShared OnShared;
  // Left out of the property registration below, so it does not appear in the class's JSON dump.
  FOnProbeNative NotReflected;
  int32 Health = 100;
};

class USignatureProbeOther : public UObject {
 public:
  QB_CLASS(USignatureProbeOther, UObject)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeOnlyHere, float);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeShared);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnProbeTwice);
  FOnProbeOnlyHere OnlyHere;
};

class USignatureProbePlain : public UObject {
 public:
  QB_CLASS(USignatureProbePlain, UObject)
  int32 Health = 100;
};

// Returns the first entry whose Key equals Value, or null. The pointer goes into List, so List
// must outlive it. The const operator[] of nlohmann::json requires the key to exist, so use this
// on lists whose entries carry Key.
const json* FindByKey(const json& List, const char* Key, const std::string& Value) {
  for (const json& E : List)
    if (E[Key] == Value) return &E;
  return nullptr;
}
}  // namespace

QB_IMPLEMENT_STRUCT(FSignatureProbeRow, "/Script/Tests") { S.Property("Count", &FSignatureProbeRow::Count); }
// C++ types carry no parameter names, so they are given here as text in declaration order: Probes
// belongs to the vector, Row to the struct.
QB_IMPLEMENT_DELEGATE(FOnProbeRowsChanged, "/Script/Tests", "Probes", "Row")
QB_IMPLEMENT_DELEGATE(FOnProbeNative, "/Script/Tests", "Who", "Why")
QB_IMPLEMENT_DELEGATE(FOnProbeSingle, "/Script/Tests", "InOut")
QB_IMPLEMENT_DELEGATE(FOnProbeNothing, "/Script/Tests")
QB_IMPLEMENT_DELEGATE(FOnProbeShared, "/Script/Tests")
QB_IMPLEMENT_CLASS_DELEGATE(USignatureProbe, FOnProbeShared, "bOn")
QB_IMPLEMENT_CLASS_DELEGATE(USignatureProbeOther, FOnProbeOnlyHere, "Amount")
QB_IMPLEMENT_CLASS_DELEGATE(USignatureProbeOther, FOnProbeShared)
QB_IMPLEMENT_CLASS_DELEGATE(USignatureProbe, FOnProbeTwice)
QB_IMPLEMENT_CLASS_DELEGATE(USignatureProbeOther, FOnProbeTwice)
QB_IMPLEMENT_CLASS(USignatureProbe, "/Script/Tests", CLASS_None) {
  // These flags become the dump's assignable and callable values; OnShared has no
  // CPF_BlueprintCallable and comes out as not callable.
  C.Property("OnRowsChanged", &ThisClass::OnRowsChanged, CPF_BlueprintAssignable | CPF_BlueprintCallable);
  C.Property("OnShared", &ThisClass::OnShared, CPF_Edit | CPF_BlueprintAssignable);
  C.Property("Health", &ThisClass::Health);
}
QB_IMPLEMENT_CLASS(USignatureProbePlain, "/Script/Tests", CLASS_None) { C.Property("Health", &ThisClass::Health); }
QB_IMPLEMENT_CLASS(USignatureProbeOther, "/Script/Tests", CLASS_None) {
  C.Property("OnlyHere", &ThisClass::OnlyHere, CPF_BlueprintAssignable);
}

TEST(DelegateSignature, RecordsItsScopeKindAndParameters) {
  struct FCase {
    const UDelegateSignature* Sig;
    const char* Cpp;
    const UClass* Outer;
    bool bDynamic, bMulticast;
    std::vector<qbtest::FExpectedParam> Params;
  };
  // In a parameter row the two flags are const and by reference. A const vector& has both, const
  // USignatureProbe* is const without being a reference, and int32& is a reference without const.
  const FCase Cases[] = {
      {FOnProbeRowsChanged::StaticSignature(), "FOnProbeRowsChanged", nullptr, true, true,
       {{"Probes", "array<object<USignatureProbe>>", true, true}, {"Row", "FSignatureProbeRow", true, true}}},
      {FOnProbeNative::StaticSignature(), "FOnProbeNative", nullptr, false, true,
       {{"Who", "object<USignatureProbe>", true, false}, {"Why", "string", false, false}}},
      {FOnProbeSingle::StaticSignature(), "FOnProbeSingle", nullptr, true, false, {{"InOut", "int32", false, true}}},
      {FOnProbeNothing::StaticSignature(), "FOnProbeNothing", nullptr, false, false, {}},
      {USignatureProbe::FOnProbeShared::StaticSignature(), "FOnProbeShared", USignatureProbe::StaticClass(), true,
       true, {{"bOn", "bool", false, false}}},
      {USignatureProbeOther::FOnProbeOnlyHere::StaticSignature(), "FOnProbeOnlyHere",
       USignatureProbeOther::StaticClass(), true, true, {{"Amount", "float", false, false}}},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Cpp);
    ASSERT_NE(C.Sig, nullptr);
    EXPECT_EQ(C.Sig->GetCppName(), C.Cpp);
    // The reflected name is the C++ name without its first letter: FOnProbeNative gives
    // OnProbeNative.
    EXPECT_EQ(C.Sig->GetName(), std::string(C.Cpp).substr(1));
    EXPECT_EQ(C.Sig->GetPackage(), "/Script/Tests");
    EXPECT_EQ(C.Sig->GetOuterClass(), C.Outer);
    EXPECT_EQ(C.Sig->IsDynamic(), C.bDynamic);
    EXPECT_EQ(C.Sig->IsMulticast(), C.bMulticast);
    qbtest::ExpectParams(*C.Sig, C.Params);
  }
  // A signature declared in a class is named through its class.
  EXPECT_EQ(USignatureProbe::FOnProbeShared::StaticSignature()->GetPathName(),
            "/Script/Tests.SignatureProbe:OnProbeShared");
  // At file scope the name follows the package directly, with no class and colon between.
  EXPECT_EQ(FOnProbeShared::StaticSignature()->GetPathName(), "/Script/Tests.OnProbeShared");
}

TEST(DelegateSignature, FoundByNameCppNameOrPathAndNeverAGuess) {
  auto& R = FTypeRegistry::Get();
  const UDelegateSignature* File = FOnProbeShared::StaticSignature();
  const UDelegateSignature* InProbe = USignatureProbe::FOnProbeShared::StaticSignature();
  const UDelegateSignature* InOther = USignatureProbeOther::FOnProbeShared::StaticSignature();
  const UDelegateSignature* OnlyHere = USignatureProbeOther::FOnProbeOnlyHere::StaticSignature();
  struct FCase {
    const char* Query;
    const UDelegateSignature* Expected;
  };
  // Case and the F or U prefix do not matter, and the package may be left out, but one that is
  // given must match: /Script/Other finds nothing. A bare name takes the file-scope signature
  // first, then a class one if exactly one class declares it.
  const FCase Cases[] = {
      {"OnProbeShared", File},  // a bare name means the file-scope one
      {"fonprobeshared", File},
      {"/Script/Tests.OnProbeShared", File},
      {"/Script/Other.OnProbeShared", nullptr},
      {"SignatureProbe:OnProbeShared", InProbe},
      {"USignatureProbeOther:FOnProbeShared", InOther},
      {"/Script/Tests.SignatureProbeOther:OnProbeShared", InOther},
      {"SignatureProbe:OnProbeOnlyHere", nullptr},  // declared in the other class
      {"OnProbeOnlyHere", OnlyHere},  // one class declares it: no doubt which
      {"OnProbeTwice", nullptr},  // two do, and none at file scope: a bare name would be a guess
      {"SignatureProbeOther:OnProbeTwice", USignatureProbeOther::FOnProbeTwice::StaticSignature()},
      {"NoSuchSignature", nullptr},
      {"", nullptr},
      {":", nullptr},
  };
  for (const FCase& C : Cases) EXPECT_EQ(R.FindDelegate(C.Query), C.Expected) << C.Query;
}

TEST(DelegateSignature, FileScopeSignaturesAreBuiltBeforeTheTypes) {
  // Static because the lambdas below capture nothing and can still name it.
  static std::vector<std::string> Order;
  // A static outlives one run, so repeated runs would otherwise see old entries.
  Order.clear();
  // A separate registry keeps these entries out of the shared one.
  FTypeRegistry R;
  R.QueueRegistration([] { Order.push_back("class"); });
  R.QueueSignatureRegistration([] { Order.push_back("signature"); });
  R.QueueRegistration([] { Order.push_back("struct"); });
  // Queued as class, signature, struct: the signature moves to the front and the other two keep
  // their order. Types can then refer to signatures that already exist.
  R.ProcessPending();
  EXPECT_EQ(Order, (std::vector<std::string>{"signature", "class", "struct"}));
}

TEST(DelegateSignature, DelegateMembersPointAtTheirSignature) {
  const UClass* C = USignatureProbe::StaticClass();
  const FPropertyInfo* Rows = C->FindProperty("OnRowsChanged");
  ASSERT_NE(Rows, nullptr);
  // Signature is a callable, not the signature itself. It is null for a property that is no
  // delegate, as Health shows below, so test it before calling.
  ASSERT_NE(Rows->Signature, nullptr);
  EXPECT_EQ(Rows->Signature(), FOnProbeRowsChanged::StaticSignature());
  EXPECT_EQ(Rows->TypeName(), "delegate<FOnProbeRowsChanged>");
  // The member's own type decides, not the name: this one is the class's.
  EXPECT_EQ(C->FindProperty("OnShared")->Signature(), USignatureProbe::FOnProbeShared::StaticSignature());
  EXPECT_EQ(C->FindProperty("Health")->Signature, nullptr);
  EXPECT_TRUE(Rows->HasFlag(CPF_Transient));  // bindings are never saved

  // Cls and the later pointers point into Dump, so it must stay alive and unchanged while they are
  // used.
  json Dump = FTypeRegistry::Get().DumpJson("/Script/Tests");
  const json* Cls = FindByKey(Dump["classes"], "name", "SignatureProbe");
  ASSERT_NE(Cls, nullptr);
  EXPECT_EQ((*Cls)["delegates"],
            (json{{{"name", "OnRowsChanged"}, {"signature", "/Script/Tests.OnProbeRowsChanged"}, {"assignable", true},
                   {"callable", true}},
                  {{"name", "OnShared"}, {"signature", "/Script/Tests.SignatureProbe:OnProbeShared"},
                   {"assignable", true}, {"callable", false}}}));
  // A class without delegate members keeps its old shape.
  EXPECT_FALSE(FindByKey(Dump["classes"], "name", "SignatureProbePlain")->contains("delegates"));

  // Searched by path, as names such as OnProbeShared occur in more than one scope.
  const json* Sig = FindByKey(Dump["signatures"], "path", "/Script/Tests.SignatureProbeOther:OnProbeOnlyHere");
  ASSERT_NE(Sig, nullptr);
  EXPECT_EQ(*Sig, (json{{"name", "OnProbeOnlyHere"},
                        {"cpp", "FOnProbeOnlyHere"},
                        {"path", "/Script/Tests.SignatureProbeOther:OnProbeOnlyHere"},
                        {"scope", "class"},
                        {"class", "SignatureProbeOther"},
                        {"dynamic", true},
                        {"multicast", true},
                        {"params", {{{"name", "Amount"}, {"type", "float"}, {"const", false}, {"ref", false}}}}}));
  const json* FileSig = FindByKey(Dump["signatures"], "path", "/Script/Tests.OnProbeNative");
  ASSERT_NE(FileSig, nullptr);
  EXPECT_EQ((*FileSig)["scope"], "file");
  // The key is there with a null value rather than missing.
  EXPECT_EQ((*FileSig)["class"], nullptr);
  EXPECT_EQ((*FileSig)["dynamic"], false);
}

TEST(DelegateSignature, ADelegateMemberIsNotData) {
  USignatureProbe* P = NewObject<USignatureProbe>();
  int32 Heard = 0;
  P->OnShared.AddLambda([&](bool) { ++Heard; });
  const FPropertyInfo* Shared = USignatureProbe::StaticClass()->FindProperty("OnShared");
  // A delegate member has no value to save, so it reads as JSON null.
  EXPECT_EQ(Shared->ToJson(P), nullptr);
  std::vector<std::string> Errors;
  // Both readers refuse with false and add one message each, which makes the two errors counted
  // below.
  EXPECT_FALSE(Shared->FromJson(P, json("BindMe"), FValueReadContext{"map", &Errors}));
  EXPECT_FALSE(Shared->FromText(P, "BindMe", FValueReadContext{"ini", &Errors}));
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_NE(Errors[0].find("delegate"), std::string::npos) << Errors[0];
  P->OnShared.Broadcast(true);
  EXPECT_EQ(Heard, 1);  // the binding survived the refused writes
}
