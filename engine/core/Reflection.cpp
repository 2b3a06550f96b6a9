/*
 * Keeps the engine's type records and uses them to look up members, convert values and describe
 * types. Registration functions wait in FTypeRegistry's queues until ProcessPending runs them, and
 * the records made by its New functions belong to the registry until DestroyAll. Structs and
 * classes walk their super chain for lookups, while JSON, archive and reference work is passed on
 * to per-property callbacks. Object references become paths, resolved through scoped resolvers,
 * then the find hook, then the load hook. Remote functions and replicated properties are numbered
 * lazily per class, so registration has to be complete before those numbers are asked for.
 */
#include "engine/core/Reflection.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/ClassBuilder.h"
#include "engine/core/InputLimits.h"
#include "engine/core/Log.h"
#include "engine/core/ModuleManager.h"
#include "engine/core/Package.h"
#include "engine/core/StringUtil.h"

using nlohmann::json;

const char* LexToString(EFunctionKind K) {
  switch (K) {
    case EFunctionKind::Native: return "native";
    case EFunctionKind::Event: return "event";
    case EFunctionKind::Server: return "server";
    case EFunctionKind::Client: return "client";
    case EFunctionKind::Multicast: return "multicast";
    case EFunctionKind::Console: return "console";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; this
  // return covers a value outside the enum.
  return "native";
}

// ServerOnly gives "server", the same word as EFunctionKind::Server. DumpClass keeps them apart by
// key, "callRule" against "kind".
const char* LexToString(ECallRule R) {
  switch (R) {
    case ECallRule::Owner: return "owner";
    case ECallRule::ServerOnly: return "server";
    case ECallRule::Validated: return "validated";
  }
  return "owner";
}

const char* LexToString(ERepCondition C) {
  switch (C) {
    case ERepCondition::None: return "none";
    case ERepCondition::OwnerOnly: return "owner_only";
    case ERepCondition::SkipOwner: return "skip_owner";
    case ERepCondition::InitialOnly: return "initial_only";
  }
  return "none";
}

// ---- enums -------------------------------------------------------------------

std::optional<int64> UEnum::ValueByName(std::string_view N) const {
  // A qualified name is split at the last "::", and everything before it must equal CppName. For
  // an enum EMode, both "Fast" and "emode::fast" find the entry Fast, while "EOther::Fast" gives
  // nullopt.
  if (auto p = N.rfind("::"); p != std::string_view::npos) {
    if (!qb::EqualsIgnoreCase(N.substr(0, p), CppName)) return std::nullopt;
    N = N.substr(p + 2);
  }
  for (const auto& E : Entries)
    if (qb::EqualsIgnoreCase(E.Name, N)) return E.Value;
  return std::nullopt;
}

std::string UEnum::NameByValue(int64 V) const {
  // When two entries share a value, the one listed first gives the name.
  for (const auto& E : Entries)
    if (E.Value == V) return E.Name;
  // A value with no entry comes back as digits, such as "7". ValueByName does not parse digits, so
  // that text does not convert back there.
  return std::to_string(V);
}

// The match is exact: with entries 1 and 2, the combined value 3 is not valid.
bool UEnum::IsValidValue(int64 V) const {
  return std::any_of(Entries.begin(), Entries.end(), [V](const FEntry& E) { return E.Value == V; });
}

// ---- delegate signatures ------------------------------------------------------

std::string UDelegateSignature::GetPathName() const {
  // A class-scoped signature reads as the class path, a colon and the name, which is the form
  // FindDelegate takes apart.
  return Outer ? Outer->GetPathName() + ":" + Name : UField::GetPathName();
}

// ---- structs and classes -------------------------------------------------------

std::vector<const FPropertyInfo*> UStructBase::GetAllProperties() const {
  std::vector<const FPropertyInfo*> Out;
  // Recursion puts the root's properties first and the most derived last. UScriptStruct::Read
  // depends on this order matching the one Write uses.
  if (const UStructBase* S = GetSuperBase()) Out = S->GetAllProperties();
  for (const auto& P : Properties) Out.push_back(P.get());
  return Out;
}

const FPropertyInfo* UStructBase::FindProperty(std::string_view N) const {
  // The search starts at the most derived type, so a property there hides a super's property whose
  // name differs at most in case.
  for (const UStructBase* S = this; S; S = S->GetSuperBase())
    for (const auto& P : S->Properties)
      if (qb::EqualsIgnoreCase(P->Name, N)) return P.get();
  return nullptr;
}

void UStructBase::AddReferences(const void* Owner, FReferenceCollector& Collector) const {
  if (const UStructBase* S = GetSuperBase()) S->AddReferences(Owner, Collector);
  // Each level caches just its own properties that have an AddReferences callback, since the super
  // call above handles the inherited ones. The list is built on the first collection, and a
  // property added while bRefsBuilt is set is not visited.
  if (!bRefsBuilt) {
    RefProperties.clear();
    for (const auto& P : Properties)
      if (P->AddReferences) RefProperties.push_back(P.get());
    bRefsBuilt = true;
  }
  for (const FPropertyInfo* P : RefProperties) P->AddReferences(Owner, Collector);
}

// A struct counts as a child of itself. A null Other gives false, because the loop ends before S
// could compare equal to null.
bool UScriptStruct::IsChildOf(const UScriptStruct* Other) const {
  for (const UScriptStruct* S = this; S; S = S->Super)
    if (S == Other) return true;
  return false;
}

json UScriptStruct::ToJson(const void* Value) const {
  json O = json::object();
  // Supers come first, so a derived field with exactly the same name overwrites the super's entry
  // in the object.
  for (const FPropertyInfo* P : GetAllProperties()) O[P->Name] = P->ToJson(Value);
  return O;
}

// Fields missing from J keep their current values. Unlike Read, this writes straight into Value,
// so after a failure the fields that parsed have already changed.
bool UScriptStruct::FromJson(void* Value, const json& J, const FValueReadContext& Ctx) const {
  if (!J.is_object()) {
    Ctx.Fail("expected an object for " + CppName + ", got " + qb::Excerpt(J));
    return false;
  }
  bool ok = true;
  for (auto it = J.begin(); it != J.end(); ++it) {
    const FPropertyInfo* P = FindProperty(it.key());
    // If the caller supplied a list for unknown fields, such a key is recorded there with its
    // location and is not an error; without a list it fails the read.
    if (!P && Ctx.UnknownFields) {
      Ctx.UnknownFields->push_back(Ctx.Child(qb::Excerpt(it.key())).Where);
      continue;
    }
    if (!P) {
      Ctx.Fail(CppName + " has no field '" + qb::Excerpt(it.key()) + "'");
      ok = false;
      continue;
    }
    // The &= still calls FromJson after an earlier failure, where && would skip it, so one pass
    // reports the problems of all fields.
    ok &= P->FromJson(Value, it.value(), Ctx.Child(P->Name));
  }
  return ok;
}

void UScriptStruct::Write(const void* Value, FArchive& Ar) const {
  // Super's fields first, as GetAllProperties orders them, without building
  // the list: replication writes structs every frame.
  if (Super) Super->Write(Value, Ar);
  // No names or field count are added here, so both ends need the same properties in the same
  // order for Read to line up.
  for (const auto& P : Properties) P->Write(Value, Ar);
}

bool UScriptStruct::Read(void* Value, FArchive& Ar) const {
  if (Ar.IsError()) return false;
  // Read into a copy so a message cut halfway leaves no half-written value.
  void* Tmp = New();
  // Starting from the current value means that whatever a property's Read leaves alone survives
  // the copy back.
  CopyValue(Tmp, Value);
  for (const FPropertyInfo* P : GetAllProperties())
    if (!P->Read(Tmp, Ar)) break;
  bool Ok = !Ar.IsError();
  if (Ok) CopyValue(Value, Tmp);
  // Tmp came from New, so it has to be released on the failure path as well as on success.
  Delete(Tmp);
  return Ok;
}

// Only reflected properties are compared; two values of a struct that has none are identical.
bool UScriptStruct::Identical(const void* A, const void* B) const {
  for (const FPropertyInfo* P : GetAllProperties())
    if (!P->Identical(A, B)) return false;
  return true;
}

bool UClass::IsChildOf(const UClass* Other) const {
  for (const UClass* C = this; C; C = C->Super)
    if (C == Other) return true;
  return false;
}

bool UClass::ImplementsInterface(const UClass* I) const {
  // Both chains count: interfaces listed by a super are included, and so are interfaces derived
  // from I. If a class lists IB and IB derives from IA, the class implements IA.
  for (const UClass* C = this; C; C = C->Super)
    for (const UClass* X : C->Interfaces)
      if (X->IsChildOf(I)) return true;
  return false;
}

// The nearest class in the chain wins, so a function redeclared in a derived class is found before
// the super's.
const FFunctionInfo* UClass::FindFunction(std::string_view N) const {
  for (const UClass* C = this; C; C = C->Super)
    for (const auto& F : C->Functions)
      if (qb::EqualsIgnoreCase(F->Name, N)) return F.get();
  return nullptr;
}

void UClass::BuildCaches() const {
  // The lists are built once. Functions and replicated properties have to be in place by then,
  // since later additions get no entry and no index.
  if (bCachesBuilt) return;
  if (Super) {
    // The super has to be built first because its finished lists are copied as the start of this
    // class's lists.
    Super->BuildCaches();
    RemoteCache = Super->RemoteCache;
    RepCache = Super->RepCache;
  }
  for (const auto& F : Functions)
    if (F->IsRemote()) RemoteCache.push_back(F.get());
  for (const auto& R : Replicated) RepCache.push_back(R.get());
  // Indices are per class hierarchy: a record's index is its position in the
  // most-derived list that first contained it, which supers keep as well.
  for (size_t i = 0; i < RemoteCache.size(); ++i) const_cast<FFunctionInfo*>(RemoteCache[i])->NetIndex = uint16(i);
  // If Super has two replicated properties and this class adds one, Super's are rewritten with the
  // same 0 and 1 and the new one gets 2. A sibling class can also use 2, so an index has meaning
  // only together with its class. Indices are stored in 16 bits.
  for (size_t i = 0; i < RepCache.size(); ++i) const_cast<FRepPropertyInfo*>(RepCache[i])->RepIndex = uint16(i);
  bCachesBuilt = true;
}

// Because entries are numbered by position, an entry's place in this list equals its NetIndex.
const std::vector<const FFunctionInfo*>& UClass::GetRemoteFunctions() const {
  BuildCaches();
  return RemoteCache;
}

const std::vector<const FRepPropertyInfo*>& UClass::GetReplicatedProperties() const {
  BuildCaches();
  return RepCache;
}

namespace {
void (*GDefaultObjectInitHook)(UObject*) = nullptr;
}
// There is one hook for all classes: a second call replaces the first, and null turns it off.
// Default objects that already exist are not passed to a new hook.
void SetDefaultObjectInitHook(void (*Hook)(UObject*)) { GDefaultObjectInitHook = Hook; }

UObject* UClass::GetDefaultObject() const {
  // The default object is made on first request. A class without a Factory has none, so callers
  // have to expect null.
  if (!DefaultObject && Factory) {
    UObject* Cdo = StaticConstructObject(const_cast<UClass*>(this), CreatePackage(Package),
                                         FName("Default__" + Name), RF_ClassDefaultObject);
    // Stored before the hook runs, so a hook that asks this class for its default object gets this
    // one instead of starting a second construction.
    DefaultObject = Cdo;
    if (Cdo && GDefaultObjectInitHook) GDefaultObjectInitHook(Cdo);
  }
  return DefaultObject;
}

json& UClass::ContentDefaults() {
  // Created on first use; until then the pointer is null, which ApplyContentDefaults treats the
  // same as an empty object.
  if (!Defaults) Defaults = std::make_shared<json>(json::object());
  return *Defaults;
}

void UClass::ApplyContentDefaults(UObject* Obj) const {
  // Supers apply first so that a derived class's value for the same property is written last and
  // wins.
  if (Super) Super->ApplyContentDefaults(Obj);
  if (!Defaults || Defaults->empty()) return;
  std::vector<std::string> Errors;
  FValueReadContext Ctx{GetPathName(), &Errors};
  for (auto it = Defaults->begin(); it != Defaults->end(); ++it) {
    // FindProperty also searches supers, so a class can give its own default for an inherited
    // property. A bad entry is collected for the log below and does not stop the others.
    const FPropertyInfo* P = FindProperty(it.key());
    if (!P) {
      Ctx.Fail("no property '" + it.key() + "'");
      continue;
    }
    P->FromJson(Obj, it.value(), Ctx.Child(P->Name));
  }
  for (const auto& E : Errors) QB_LOG(Content, Warning, "class defaults: {}", E);
}

// ---- registry ------------------------------------------------------------------

FTypeRegistry& FTypeRegistry::Get() {
  // A function-local static is constructed on the first call, so registrations made during static
  // initialisation find a working registry whatever order the source files start in.
  static FTypeRegistry R;
  return R;
}

// The registry owns the new record. Home is the address of a pointer to it kept elsewhere: it is
// not filled in here, only remembered so that DestroyAll can null it, and it must therefore stay
// valid until then.
UClass* FTypeRegistry::NewClass(const std::string& CppName, const std::string& Name, const std::string& Package,
                                UClass* Super, uint32 Flags, UClass** Home) {
  auto* C = new UClass();
  C->CppName = CppName;
  C->Name = Name;
  C->Package = Package;
  C->Super = Super;
  C->ClassFlags = Flags;
  Classes.push_back(C);
  if (Home) ClassHomes.push_back(Home);
  return C;
}

UScriptStruct* FTypeRegistry::NewStruct(const std::string& CppName, const std::string& Name,
                                        const std::string& Package, UScriptStruct* Super, UScriptStruct** Home) {
  auto* S = new UScriptStruct();
  S->CppName = CppName;
  S->Name = Name;
  S->Package = Package;
  S->Super = Super;
  Structs.push_back(S);
  if (Home) StructHomes.push_back(Home);
  return S;
}

UEnum* FTypeRegistry::NewEnum(const std::string& CppName, const std::string& Package,
                              std::vector<UEnum::FEntry> Entries, uint32 UnderlyingBytes, UEnum** Home) {
  auto* E = new UEnum();
  E->CppName = CppName;
  // Enums keep their full name, prefix included, whereas NewDelegate strips it.
  E->Name = CppName;
  E->Package = Package;
  E->Entries = std::move(Entries);
  E->UnderlyingBytes = UnderlyingBytes;
  Enums.push_back(E);
  if (Home) EnumHomes.push_back(Home);
  return E;
}

UDelegateSignature* FTypeRegistry::NewDelegate(const std::string& CppName, const std::string& Package,
                                              const UClass* Outer, bool bDynamic, bool bMulticast,
                                              std::vector<UDelegateSignature::FParam> Params) {
  auto* D = new UDelegateSignature();
  D->CppName = CppName;
  D->Name = qb::detail::StripPrefix(CppName);
  // A signature declared in a class takes that class's package and the Package argument is
  // ignored.
  D->Package = Outer ? Outer->GetPackage() : Package;
  D->Outer = Outer;
  D->bDynamic = bDynamic;
  D->bMulticast = bMulticast;
  D->Params = std::move(Params);
  Delegates.push_back(D);
  return D;
}

template <class T>
static T* FindField(const std::vector<T*>& List, std::string_view N) {
  // "/Script/Quarbelt.CustomGameMode", "CustomGameMode" or "ACustomGameMode".
  std::string_view Pkg;
  // The last dot separates package from name: the first form above gives Pkg "/Script/Quarbelt"
  // and N "CustomGameMode". Without a dot Pkg stays empty and matches every package, so the type
  // registered first wins.
  if (auto p = N.rfind('.'); p != std::string_view::npos) {
    Pkg = N.substr(0, p);
    N = N.substr(p + 1);
  }
  for (T* F : List)
    if ((qb::EqualsIgnoreCase(F->GetName(), N) || qb::EqualsIgnoreCase(F->GetCppName(), N)) &&
        (Pkg.empty() || qb::EqualsIgnoreCase(F->GetPackage(), Pkg)))
      return F;
  return nullptr;
}

UClass* FTypeRegistry::FindClass(std::string_view N) const { return FindField(Classes, N); }
UScriptStruct* FTypeRegistry::FindStruct(std::string_view N) const { return FindField(Structs, N); }
UEnum* FTypeRegistry::FindEnum(std::string_view N) const { return FindField(Enums, N); }

const UDelegateSignature* FTypeRegistry::FindDelegate(std::string_view N) const {
  // "[/Script/Pkg.][Class:]Name"
  std::string_view Pkg, Cls;
  // Shortens Part to what follows its last dot and keeps the rest as the package; with no dot, Pkg
  // stays empty and does not filter.
  auto SplitPackage = [&Pkg](std::string_view& Part) {
    if (auto d = Part.rfind('.'); d != std::string_view::npos) {
      Pkg = Part.substr(0, d);
      Part = Part.substr(d + 1);
    }
  };
  // The colon is handled before the dot because the package sits in front of the class.
  // "/Script/Pkg.Class:Name" yields N "Name", Cls "Class" and Pkg "/Script/Pkg".
  if (auto p = N.rfind(':'); p != std::string_view::npos) {
    Cls = N.substr(0, p);
    N = N.substr(p + 1);
    SplitPackage(Cls);
  } else {
    SplitPackage(N);
  }
  auto Named = [](const UField* F, std::string_view X) {
    return qb::EqualsIgnoreCase(F->GetName(), X) || qb::EqualsIgnoreCase(F->GetCppName(), X);
  };
  const UDelegateSignature* InClass = nullptr;
  int32 InClasses = 0;
  for (const UDelegateSignature* D : Delegates) {
    if (!Named(D, N) || (!Pkg.empty() && !qb::EqualsIgnoreCase(D->GetPackage(), Pkg))) continue;
    if (!Cls.empty()) {
      if (D->Outer && Named(D->Outer, Cls)) return D;
    } else if (!D->Outer) {
      // For a name without a class, a file-level signature wins at once, even if class-level ones
      // were passed earlier in the list.
      return D;
    } else {
      InClass = D;
      ++InClasses;
    }
  }
  // A bare name may still mean a class's signature if just one class has it; with two or more it
  // is ambiguous and gives null.
  return InClasses == 1 ? InClass : nullptr;
}

// Base itself is left out, and the result follows registration order.
std::vector<UClass*> FTypeRegistry::GetDerivedClasses(const UClass* Base, bool bIncludeAbstract) const {
  std::vector<UClass*> Out;
  for (UClass* C : Classes)
    if (C != Base && C->IsChildOf(Base) && (bIncludeAbstract || !C->IsAbstract())) Out.push_back(C);
  return Out;
}

void FTypeRegistry::QueueRegistration(void (*Fn)()) { Pending.push_back(Fn); }
void FTypeRegistry::QueueSignatureRegistration(void (*Fn)()) { PendingSignatures.push_back(Fn); }

// The UObjects, default objects included, must already be gone, because the class records they
// point to are deleted here.
void FTypeRegistry::DestroyAll() {
  // Homes first: nothing may reach a record while it is being freed.
  for (UClass** H : ClassHomes) *H = nullptr;
  for (UScriptStruct** H : StructHomes) *H = nullptr;
  for (UEnum** H : EnumHomes) *H = nullptr;
  for (UClass* C : Classes) {
    C->DefaultObject = nullptr;  // went with the other objects
    delete C;
  }
  for (UScriptStruct* S : Structs) delete S;
  for (UEnum* E : Enums) delete E;
  for (UDelegateSignature* D : Delegates) delete D;
  Classes.clear();
  Structs.clear();
  Enums.clear();
  Delegates.clear();
  ClassHomes.clear();
  StructHomes.clear();
  EnumHomes.clear();
  Pending.clear();
  PendingSignatures.clear();
}

void FTypeRegistry::ProcessPending() {
  // A registration function may queue others while it runs, so the loop repeats until both queues
  // are empty.
  while (!PendingSignatures.empty() || !Pending.empty()) {
    // The queue is moved out before any function runs, since a push into the vector being iterated
    // could invalidate the loop. The clear that follows is needed because a moved-from vector has
    // unspecified contents.
    auto Batch = std::move(PendingSignatures);
    PendingSignatures.clear();
    // Signatures go first in each batch, so the ordinary registrations beside them can already
    // look those signatures up.
    Batch.insert(Batch.end(), Pending.begin(), Pending.end());
    Pending.clear();
    for (auto* Fn : Batch) Fn();
  }
}

static json DumpClass(const UClass* C) {
  json J = {{"name", C->GetName()},
            {"cpp", C->GetCppName()},
            {"super", C->GetSuperClass() ? json(C->GetSuperClass()->GetName()) : json(nullptr)},
            {"interface", C->HasAnyClassFlags(CLASS_Interface)},
            {"abstract", C->HasAnyClassFlags(CLASS_Abstract)}};
  json Fns = json::array();
  // Only the class's own functions are listed; inherited ones appear under the super's entry.
  for (const auto& F : C->Functions) {
    json Fj = {{"name", F->Name}, {"kind", LexToString(F->Kind)}, {"reliable", F->bReliable}};
    if (F->bPure) Fj["pure"] = true;
    if (F->bCallable) Fj["callable"] = true;
    if (F->Kind == EFunctionKind::Server) {
      Fj["callRule"] = LexToString(F->CallRule);
      if (!F->RuleNote.empty()) Fj["ruleNote"] = F->RuleNote;
    }
    Fns.push_back(std::move(Fj));
  }
  J["functions"] = std::move(Fns);
  json Reps = json::array();
  for (const auto& R : C->Replicated)
    Reps.push_back({{"name", R->Property->Name},
                    {"condition", LexToString(R->Condition)},
                    {"notify", R->NotifyName.empty() ? json(nullptr) : json(R->NotifyName)}});
  J["replicated"] = std::move(Reps);
  if (!C->Interfaces.empty()) {
    json I = json::array();
    for (const UClass* X : C->Interfaces) I.push_back(X->GetName());
    J["interfaces"] = std::move(I);
  }
  json Dels = json::array();
  for (const auto& P : C->GetOwnProperties()) {
    // Having a Signature callback is what marks a property as a delegate here. The callback may
    // return null, which is written as a null signature.
    if (!P->Signature) continue;
    const UDelegateSignature* S = P->Signature();
    Dels.push_back({{"name", P->Name},
                    {"signature", S ? json(S->GetPathName()) : json(nullptr)},
                    {"assignable", P->HasFlag(CPF_BlueprintAssignable)},
                    {"callable", P->HasFlag(CPF_BlueprintCallable)}});
  }
  if (!Dels.empty()) J["delegates"] = std::move(Dels);
  return J;
}

// TypeName is a callback that may be unset, in which case the type is an empty string.
static json DumpSignature(const UDelegateSignature* D) {
  json Params = json::array();
  for (const auto& P : D->GetParams())
    Params.push_back({{"name", P.Name},
                      {"type", P.TypeName ? P.TypeName() : std::string()},
                      {"const", P.bConst},
                      {"ref", P.bReference}});
  const UClass* Outer = D->GetOuterClass();
  return {{"name", D->GetName()},
          {"cpp", D->GetCppName()},
          {"path", D->GetPathName()},
          {"scope", Outer ? "class" : "file"},
          {"class", Outer ? json(Outer->GetName()) : json(nullptr)},
          {"dynamic", D->IsDynamic()},
          {"multicast", D->IsMulticast()},
          {"params", std::move(Params)}};
}

static json DumpPackage(const FTypeRegistry& R, const std::string& Package) {
  json J = {{"package", Package}};
  json Cls = json::array(), Sts = json::array(), Ens = json::array();
  // Package names are compared exactly, including case, unlike the lookups by name.
  for (const UClass* C : R.GetClasses())
    if (C->GetPackage() == Package) Cls.push_back(DumpClass(C));
  for (const UScriptStruct* S : R.GetStructs())
    if (S->GetPackage() == Package)
      Sts.push_back({{"name", S->GetName()}, {"cpp", S->GetCppName()},
                     {"super", S->GetSuperStruct() ? json(S->GetSuperStruct()->GetName()) : json(nullptr)}});
  for (const UEnum* E : R.GetEnums())
    if (E->GetPackage() == Package) {
      json V = json::array();
      for (const auto& En : E->GetEntries()) V.push_back(En.Name);
      Ens.push_back({{"name", E->GetName()}, {"cpp", E->GetCppName()}, {"values", V}});
    }
  json Sigs = json::array();
  for (const UDelegateSignature* D : R.GetDelegates())
    if (D->GetPackage() == Package) Sigs.push_back(DumpSignature(D));
  // Sorting makes the dump independent of registration order, so two dumps can be compared. Enum
  // values stay in their declared order.
  auto ByName = [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); };
  std::sort(Cls.begin(), Cls.end(), ByName);
  std::sort(Sts.begin(), Sts.end(), ByName);
  std::sort(Ens.begin(), Ens.end(), ByName);
  // Two classes may each declare a signature of the same name.
  std::sort(Sigs.begin(), Sigs.end(), [](const json& a, const json& b) { return a["path"] < b["path"]; });
  J["classes"] = std::move(Cls);
  J["structs"] = std::move(Sts);
  J["enums"] = std::move(Ens);
  J["signatures"] = std::move(Sigs);
  // A package that belongs to no known module gets a null "module" entry.
  auto Module = FModuleManager::Get().FindModuleForPackage(Package);
  J["module"] = Module ? ModuleStatusToJson(*Module) : json(nullptr);
  return J;
}

json FTypeRegistry::DumpJson(const std::string& Package) const { return DumpPackage(*this, Package); }

json FTypeRegistry::DumpAllJson() const {
  std::vector<std::string> Pkgs;
  // Packages are gathered from all four lists so that one holding nothing but enums or signatures
  // is still dumped.
  auto Add = [&](const std::string& P) {
    if (std::find(Pkgs.begin(), Pkgs.end(), P) == Pkgs.end()) Pkgs.push_back(P);
  };
  for (const UClass* C : Classes) Add(C->GetPackage());
  for (const UScriptStruct* S : Structs) Add(S->GetPackage());
  for (const UEnum* E : Enums) Add(E->GetPackage());
  for (const UDelegateSignature* D : Delegates) Add(D->GetPackage());
  std::sort(Pkgs.begin(), Pkgs.end());
  json J = json::array();
  for (const auto& P : Pkgs) J.push_back(DumpPackage(*this, P));
  json Modules = json::array();
  for (const FModuleStatus& M : FModuleManager::Get().QueryModules()) Modules.push_back(ModuleStatusToJson(M));
  return {{"packages", J}, {"modules", std::move(Modules)}};
}

// ---- builders ------------------------------------------------------------------

FFunctionInfo* FClassBuilderBase::AddFunction(std::string Name, EFunctionKind Kind) {
  auto F = std::make_shared<FFunctionInfo>();
  F->Name = std::move(Name);
  F->Kind = Kind;
  F->Owner = Class;
  // The class shares ownership through the shared_ptr, so the raw pointer returned stays good when
  // the Functions vector grows.
  Class->Functions.push_back(F);
  return F.get();
}

FFunctionRef FClassBuilderBase::Function(std::string Name, EFunctionKind Kind) {
  return FFunctionRef(AddFunction(std::move(Name), Kind));
}

namespace qb::detail {
// The second letter must be upper case, so "UObject" becomes "Object" while "Fire" stays whole.
// The cast is there because isupper is undefined for negative char values.
std::string StripPrefix(const std::string& CppName) {
  if (CppName.size() > 1 && std::string_view("AUFIE").find(CppName[0]) != std::string_view::npos &&
      std::isupper(static_cast<unsigned char>(CppName[1])))
    return CppName.substr(1);
  return CppName;
}

std::vector<std::string> SplitEnumNames(const char* List) {
  std::vector<std::string> Out;
  std::string Cur;
  for (const char* p = List; *p; ++p) {
    if (*p == ',') {
      Out.push_back(qb::Trim(Cur));
      Cur.clear();
    } else {
      Cur += *p;
    }
  }
  // A trailing comma adds no name, but an empty piece between commas is kept: "A, B," gives A and
  // B, while "A,,B" gives A, an empty name and B.
  if (!qb::Trim(Cur).empty()) Out.push_back(qb::Trim(Cur));
  return Out;
}

bool ParseBool(std::string_view T, bool& Out) {
  std::string t = qb::ToLower(qb::Trim(T));
  // The comma operator assigns Out and then returns true. Text that is not recognised returns
  // false and leaves Out as it was.
  if (t == "true" || t == "1" || t == "yes" || t == "on") return Out = true, true;
  if (t == "false" || t == "0" || t == "no" || t == "off") return Out = false, true;
  return false;
}

bool TextToJson(std::string_view Text, json& Out, std::string* Why) {
  std::string Reason;
  const bool bOk = FInputLimits::Config.ParseJson(qb::Trim(Text), Out, Reason);
  // Why may be null and is written only on failure.
  if (!bOk && Why) *Why = std::move(Reason);
  return bOk;
}

// Without a codec an object travels as its path. Null and objects lacking RF_Public are written as
// an empty string, which ReadObjectRef turns back into null.
void WriteObjectRef(FArchive& Ar, const UObject* Obj) {
  if (Ar.ObjectCodec) return Ar.ObjectCodec->WriteObject(Ar, Obj);
  Ar.WriteString(Obj && Obj->HasAnyFlags(RF_Public) ? Obj->GetPathName() : std::string());
}

UObject* ReadObjectRef(FArchive& Ar) {
  if (Ar.ObjectCodec) return Ar.ObjectCodec->ReadObject(Ar);
  std::string Path = Ar.ReadString();
  if (Path.empty() || Ar.IsError()) return nullptr;
  // Any object class is accepted here, so checking for a more specific type is up to the caller.
  return StaticLoadObject(UObject::StaticClass(), Path);
}

namespace {
// Top of a per-thread stack linked through Previous; a resolver is seen only by the thread that
// created it.
thread_local FScopedObjectRefResolver* GObjectRefResolver = nullptr;
}

FScopedObjectRefResolver::FScopedObjectRefResolver(FResolve R) : Resolve(std::move(R)), Previous(GObjectRefResolver) {
  GObjectRefResolver = this;
}
// Restoring Previous is right only if scopes end in reverse order of creation, on the same thread.
FScopedObjectRefResolver::~FScopedObjectRefResolver() { GObjectRefResolver = Previous; }

UObject* FScopedObjectRefResolver::TryResolve(UClass* Expected, const std::string& Path) {
  // The innermost resolver is asked first; one that is empty or returns null passes the question
  // outward.
  for (FScopedObjectRefResolver* R = GObjectRefResolver; R; R = R->Previous)
    if (R->Resolve)
      if (UObject* O = R->Resolve(Expected, Path)) return O;
  return nullptr;
}

json ObjectRefToJson(const UObject* Obj) { return Obj ? json(Obj->GetPathName()) : json(nullptr); }

bool ObjectRefFromJson(UObject*& Out, UClass* Expected, const json& J, const FValueReadContext& Ctx) {
  // Null, "" and "None" all clear the reference. "None" is case-sensitive here, while
  // ClassRefFromText accepts any case.
  if (J.is_null() || (J.is_string() && (J.get<std::string>().empty() || J.get<std::string>() == "None"))) {
    Out = nullptr;
    return true;
  }
  if (!J.is_string()) {
    Ctx.Fail("expected an asset path, got " + qb::Excerpt(J));
    return false;
  }
  // Scoped resolvers come before the global load, so a local object wins over an asset with the
  // same path.
  if (UObject* Local = FScopedObjectRefResolver::TryResolve(Expected, J.get<std::string>())) {
    Out = Local;
    return true;
  }
  // A failed load leaves Out null, while the wrong JSON type above leaves it unchanged. Expected
  // must not be null, because the error text uses its name.
  Out = StaticLoadObject(Expected, J.get<std::string>());
  if (!Out) {
    Ctx.Fail("cannot load '" + qb::Excerpt(J.get_ref<const std::string&>()) + "' as " + Expected->GetCppName());
    return false;
  }
  return true;
}

// Out is written only on success, null for empty text or "None" included. Base must not be null,
// as the mismatch message reads its name.
bool ClassRefFromText(UClass*& Out, UClass* Base, std::string_view Text, const FValueReadContext& Ctx) {
  std::string t = qb::Trim(Text);
  if (t.empty() || qb::EqualsIgnoreCase(t, "None")) {
    Out = nullptr;
    return true;
  }
  UClass* C = FTypeRegistry::Get().FindClass(t);
  if (!C) {
    Ctx.Fail("no class '" + qb::Excerpt(t) + "'");
    return false;
  }
  if (!C->IsChildOf(Base)) {
    Ctx.Fail("class '" + qb::Excerpt(t) + "' is not a " + Base->GetCppName());
    return false;
  }
  Out = C;
  return true;
}
}  // namespace qb::detail

// ---- soft references -------------------------------------------------------------

namespace {
// Both hooks start null; until they are set, finding and loading return null.
FAssetLoadHook GLoadHook = nullptr;
FAssetFindHook GFindHook = nullptr;
}  // namespace
void SetAssetLoadHook(FAssetLoadHook Hook) { GLoadHook = Hook; }
void SetAssetFindHook(FAssetFindHook Hook) { GFindHook = Hook; }

FSoftObjectPath::FSoftObjectPath(const UObject* Obj) : Path(Obj ? Obj->GetPathName() : std::string()) {}

// For "/Game/Maps/Arena.Arena:Mesh" the part after the first dot is "Arena:Mesh", and cutting at
// the colon leaves "Arena". Without a dot the last path segment is the name, so "/Game/Maps/Arena"
// also gives "Arena".
std::string FSoftObjectPath::GetAssetName() const {
  auto dot = Path.find('.');
  if (dot != std::string::npos) {
    std::string Rest = Path.substr(dot + 1);
    auto colon = Rest.find(':');
    return colon == std::string::npos ? Rest : Rest.substr(0, colon);
  }
  auto slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string FSoftObjectPath::GetLongPackageName() const {
  auto dot = Path.find('.');
  return dot == std::string::npos ? Path : Path.substr(0, dot);
}

UObject* FSoftObjectPath::ResolveObject() const { return Path.empty() || !GFindHook ? nullptr : GFindHook(Path); }

UObject* FSoftObjectPath::TryLoad() const {
  if (Path.empty()) return nullptr;
  // The find hook is asked first, so the load hook runs only when that finds nothing.
  if (UObject* O = ResolveObject()) return O;
  return GLoadHook ? GLoadHook(Path) : nullptr;
}

// Paths that differ only in case are equal, so any hash used with this comparison must ignore case
// too.
bool operator==(const FSoftObjectPath& a, const FSoftObjectPath& b) { return qb::EqualsIgnoreCase(a.Path, b.Path); }

// An empty path gives null without a warning, and a null Class accepts an object of any type. An
// object of the wrong type is logged and not returned.
UObject* StaticLoadObject(UClass* Class, std::string_view Path) {
  if (Path.empty()) return nullptr;
  UObject* O = FSoftObjectPath(std::string(Path)).TryLoad();
  if (!O) {
    QB_LOG(Content, Warning, "cannot load '{}'", qb::Excerpt(Path));
    return nullptr;
  }
  if (Class && !O->IsA(Class)) {
    QB_LOG(Content, Warning, "'{}' is a {}, not a {}", qb::Excerpt(Path), O->GetClass()->GetCppName(), Class->GetCppName());
    return nullptr;
  }
  return O;
}

// ---- the root class ------------------------------------------------------------

UClass* UObject::StaticClass() {
  // Registration runs once, on the first call. C must be static because its address is handed over
  // during its own initialisation; until then it holds null.
  static UClass* C = qb::detail::RegisterClass<UObject>("UObject", "Object", QB_PACKAGE_CORE, CLASS_None, &C);
  return C;
}
