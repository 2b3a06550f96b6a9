#include "engine/core/Object.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/ObjectPtr.h"
#include "engine/core/Package.h"
#include "engine/core/Reflection.h"

namespace {
thread_local std::vector<FObjectInitializer> GConstructing;
std::unordered_map<const UClass*, uint32> GNameCounters;
// Handles, so that a package that is gone is never looked at.
std::unordered_map<std::string, TWeakObjectPtr<UPackage>>& Packages() {
  static std::unordered_map<std::string, TWeakObjectPtr<UPackage>> P;
  return P;
}
}  // namespace

const FObjectInitializer* FObjectInitializer::Current() {
  return GConstructing.empty() ? nullptr : &GConstructing.back();
}

FUObjectArray& FUObjectArray::Get() {
  static FUObjectArray A;
  return A;
}

int32 FUObjectArray::Allocate(UObject* Obj) {
  int32 Index;
  if (!FreeList.empty()) {
    Index = FreeList.back();
    FreeList.pop_back();
  } else {
    Index = int32(Slots.size());
    Slots.emplace_back();
  }
  Slots[Index].Obj = Obj;
  Slots[Index].Inners.clear();
  ++Live;
  return Index;
}

void FUObjectArray::Release(int32 Index) {
  FSlot& S = Slots[Index];
  S.Obj = nullptr;
  S.Inners.clear();
  ++S.Serial;  // every handle to the old object now reads null
  FreeList.push_back(Index);
  --Live;
}

UObject* FUObjectArray::Resolve(int32 Index, uint32 Serial) const {
  if (Index < 0 || Index >= int32(Slots.size())) return nullptr;
  const FSlot& S = Slots[Index];
  return S.Serial == Serial ? S.Obj : nullptr;
}

uint32 FUObjectArray::SerialOf(int32 Index) const {
  return Index >= 0 && Index < int32(Slots.size()) ? Slots[Index].Serial : 0;
}

const std::vector<int32>& FUObjectArray::InnersOf(const UObject* Obj) const {
  static const std::vector<int32> None;
  if (!Obj || Obj->InternalIndex < 0) return None;
  return Slots[Obj->InternalIndex].Inners;
}

void FUObjectArray::ForEachObject(const std::function<void(UObject*)>& Fn) const {
  for (size_t i = 0; i < Slots.size(); ++i)
    if (UObject* O = Slots[i].Obj) Fn(O);
}

int32 FUObjectArray::CollectGarbage() {
  int32 Freed = 0;
  while (!PendingKill.empty()) {
    std::vector<int32> Batch;
    Batch.swap(PendingKill);
    // Inner objects were queued after their outer; free them first.
    for (auto it = Batch.rbegin(); it != Batch.rend(); ++it) {
      UObject* O = Slots[*it].Obj;
      if (!O) continue;
      if (UObject* Outer = O->GetOuter()) {
        auto& Inners = Slots[Outer->InternalIndex].Inners;
        Inners.erase(std::remove(Inners.begin(), Inners.end(), *it), Inners.end());
      }
      Release(*it);
      delete O;
      ++Freed;
    }
  }
  return Freed;
}

int32 FUObjectArray::DestroyAll() {
  if (bTornDown) return 0;
  // What was already on its way out goes first, so that below every object
  // is queued after its outer and freed before it.
  int32 Freed = CollectGarbage();
  // Marking an outermost object marks everything inside it. BeginDestroy may
  // make objects; the next round takes them.
  for (int Round = 0; Live > 0 && Round < 16; ++Round) {
    std::vector<FWeakObjectPtr> Outermost;
    for (const FSlot& S : Slots)
      if (S.Obj && !S.Obj->GetOuter()) Outermost.emplace_back(S.Obj);
    for (const FWeakObjectPtr& O : Outermost)
      if (UObject* Obj = O.GetEvenIfGarbage()) Obj->MarkAsGarbage();
    Freed += CollectGarbage();
  }
  if (Live > 0) QB_LOG(Object, Error, "{} objects kept making objects as they were destroyed; left alone", Live);
  // No slot is reused from here on, so no handle can find a new object.
  bTornDown = true;
  std::vector<FSlot>().swap(Slots);
  std::vector<int32>().swap(FreeList);
  std::vector<int32>().swap(PendingKill);
  Live = 0;
  Packages().clear();
  GNameCounters.clear();
  return Freed;
}

UObject::UObject() {
  const FObjectInitializer* Init = FObjectInitializer::Current();
  if (Init) {
    ClassPrivate = Init->Class;
    NamePrivate = Init->Name;
    Flags = Init->Flags;
    if (Init->Outer) {
      OuterIndex = Init->Outer->InternalIndex;
      OuterSerial = FUObjectArray::Get().SerialOf(OuterIndex);
    }
  }
  FUObjectArray& A = FUObjectArray::Get();
  InternalIndex = A.Allocate(this);
  if (OuterIndex >= 0) A.Slots[OuterIndex].Inners.push_back(InternalIndex);
}

UObject::~UObject() = default;

UObject* UObject::GetOuter() const { return FUObjectArray::Get().Resolve(OuterIndex, OuterSerial); }

UPackage* UObject::GetOutermost() const {
  const UObject* O = this;
  while (UObject* Outer = O->GetOuter()) O = Outer;
  return const_cast<UPackage*>(Cast<UPackage>(O));
}

std::string UObject::GetPathName() const {
  UObject* Outer = GetOuter();
  if (!Outer) return GetName();
  const char* Sep = ".";
  if (!Outer->IsA<UPackage>() && Outer->GetOuter() && Outer->GetOuter()->IsA<UPackage>()) Sep = ":";
  return Outer->GetPathName() + Sep + GetName();
}

bool UObject::IsA(const UClass* Cls) const { return ClassPrivate && Cls && ClassPrivate->IsChildOf(Cls); }

bool UObject::IsIn(const UObject* SomeOuter) const {
  for (UObject* O = GetOuter(); O; O = O->GetOuter())
    if (O == SomeOuter) return true;
  return false;
}

void UObject::MarkAsGarbage() {
  if (IsGarbage()) return;
  FUObjectArray& A = FUObjectArray::Get();
  SetFlags(RF_Garbage);
  A.PendingKill.push_back(InternalIndex);
  if (!HasAnyFlags(RF_BeginDestroyed)) {
    SetFlags(RF_BeginDestroyed);
    BeginDestroy();
  }
  // Copy: BeginDestroy of an inner may create or destroy objects.
  std::vector<int32> Inners = A.Slots[InternalIndex].Inners;
  for (int32 i : Inners)
    if (UObject* In = A.Slots[i].Obj) In->MarkAsGarbage();
}

UWorld* UObject::GetWorld() const {
  UObject* Outer = GetOuter();
  return Outer ? Outer->GetWorld() : nullptr;
}

bool UObject::CallConsoleCommand(const std::string& Name, const std::vector<std::string>& Args) {
  const FFunctionInfo* F = GetClass() ? GetClass()->FindFunction(Name) : nullptr;
  if (!F || F->Kind != EFunctionKind::Console || !F->InvokeFromText) {
    QB_LOG(Console, Warning, "{} has no console command {}", GetName(), Name);
    return false;
  }
  return F->InvokeFromText(this, Args);
}

void FWeakObjectPtr::Set(const UObject* Obj) {
  if (!Obj) {
    Reset();
    return;
  }
  Index = Obj->GetUniqueID();
  Serial = FUObjectArray::Get().SerialOf(Index);
}

UObject* FWeakObjectPtr::GetEvenIfGarbage() const { return FUObjectArray::Get().Resolve(Index, Serial); }

UObject* FWeakObjectPtr::Get() const {
  UObject* O = GetEvenIfGarbage();
  return O && !O->IsGarbage() ? O : nullptr;
}

UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags) {
  if (FUObjectArray::Get().IsTornDown()) {
    QB_LOG(Object, Error, "no object can be made after teardown");
    return nullptr;
  }
  if (!Class) {
    QB_LOG(Object, Error, "NewObject with no class");
    return nullptr;
  }
  if (Class->IsAbstract()) {
    QB_LOG(Object, Error, "cannot create an object of abstract class {}", Class->GetPathName());
    return nullptr;
  }
  if (!Outer && !Class->IsChildOf(UPackage::StaticClass())) Outer = GetTransientPackage();
  if (Name.IsNone() || (Outer && StaticFindObject(nullptr, Outer, Name))) {
    std::string Base = Name.IsNone() ? Class->GetName() : Name.ToString();
    do {
      Name = FName(Base + "_" + std::to_string(GNameCounters[Class]++));
    } while (Outer && StaticFindObject(nullptr, Outer, Name));
  }
  GConstructing.push_back({Class, Outer, Name, Flags});
  UObject* O = Class->Factory();
  GConstructing.pop_back();
  Class->ApplyContentDefaults(O);
  O->PostInitProperties();
  return O;
}

UObject* StaticFindObject(UClass* Class, UObject* Outer, FName Name) {
  FUObjectArray& A = FUObjectArray::Get();
  for (int32 i : A.InnersOf(Outer)) {
    UObject* O = A.At(i);
    if (O && O->GetFName() == Name && !O->IsGarbage() && (!Class || O->IsA(Class))) return O;
  }
  return nullptr;
}

UPackage* CreatePackage(const std::string& PackagePath) {
  auto& P = Packages();
  auto it = P.find(qb::ToLower(PackagePath));
  if (it != P.end() && it->second.IsValid()) return it->second.Get();
  UPackage* Pkg = static_cast<UPackage*>(StaticConstructObject(UPackage::StaticClass(), nullptr, FName(PackagePath)));
  if (Pkg) P[qb::ToLower(PackagePath)] = Pkg;
  return Pkg;
}

UPackage* FindPackage(const std::string& PackagePath) {
  auto& P = Packages();
  auto it = P.find(qb::ToLower(PackagePath));
  return it != P.end() ? it->second.Get() : nullptr;
}

UPackage* GetTransientPackage() {
  static TWeakObjectPtr<UPackage> P;
  if (!P.IsValid()) P = CreatePackage("/Engine/Transient");
  return P.Get();
}

QB_IMPLEMENT_CLASS(UPackage, QB_PACKAGE_CORE, CLASS_None) {}
