/*
 * Creates, names, finds and frees objects through one array of slots, each with a serial that
 * makes old handles read null. StaticConstructObject leaves the class, outer, name and flags on a
 * stack, where the UObject constructor picks them up before it takes a slot and joins its outer's
 * list. Destruction has two steps: MarkAsGarbage flags and queues an object with what is inside
 * it, and CollectGarbage frees the queue. CollectUnreachable first works out what the roots still
 * reach, and DestroyAll empties the array for good.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/ObjectPtr.h"
#include "engine/core/Package.h"
#include "engine/core/Reflection.h"

namespace {
// A stack, because a constructor may create further objects: each construction reads the top, and
// the outer one's entry is on top again once the inner one is popped. A nested push may move the
// entries, so a pointer from Current is for immediate use.
thread_local std::vector<FObjectInitializer> GConstructing;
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

// Serial is left alone when a slot is reused, since it is what tells the new object from the old
// one.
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
  Slots[Index].PosInOuter = -1;
  Slots[Index].Inners.reset();
  ++Live;
  return Index;
}

void FUObjectArray::Release(int32 Index) {
  FSlot& S = Slots[Index];
  S.Obj = nullptr;
  S.PosInOuter = -1;
  S.Inners.reset();
  ++S.Serial;  // every handle to the old object now reads null
  FreeList.push_back(Index);
  --Live;
}

void FUObjectArray::AddInner(int32 OuterIndex, int32 Index) {
  auto& In = Slots[OuterIndex].Inners;
  if (!In) In = std::make_unique<FInners>();
  Slots[Index].PosInOuter = int32(In->List.size());
  In->List.push_back(Index);
  In->ByName[Slots[Index].Obj->GetFName()] = Index;
}

// Needs the slot's Obj still set, so it must run before Release. With four inners, the first
// removal leaves one hole (2 < 4) and stops; the second makes 4 < 4 false, so the two left are
// moved to positions 0 and 1.
void FUObjectArray::RemoveInner(int32 OuterIndex, int32 Index) {
  FInners* In = Slots[OuterIndex].Inners.get();
  const int32 Pos = Slots[Index].PosInOuter;
  if (!In || Pos < 0 || Pos >= int32(In->List.size()) || In->List[Pos] != Index) return;
  ForgetName(Slots[Index].Obj);
  // A hole keeps the order of the others; once holes are half the list it is
  // packed again, so freeing many siblings stays linear.
  In->List[Pos] = -1;
  Slots[Index].PosInOuter = -1;
  if (++In->Freed * 2 < int32(In->List.size())) return;
  int32 Out = 0;
  for (int32 i : In->List) {
    if (i < 0) continue;
    Slots[i].PosInOuter = Out;
    In->List[Out++] = i;
  }
  In->List.resize(Out);
  In->Freed = 0;
}

void FUObjectArray::ForgetName(const UObject* Obj) {
  UObject* Outer = Obj->GetOuter();
  FInners* In = Outer ? Slots[Outer->InternalIndex].Inners.get() : nullptr;
  if (!In) return;
  auto It = In->ByName.find(Obj->GetFName());
  // A garbage object gives up its name at once, and a new sibling may have taken it before this
  // runs again from RemoveInner. The index check keeps the newcomer's entry.
  if (It != In->ByName.end() && It->second == Obj->InternalIndex) In->ByName.erase(It);
}

UObject* FUObjectArray::FindInner(const UObject* Outer, FName Name) const {
  if (!Outer || Outer->InternalIndex < 0) return nullptr;
  const FInners* In = Slots[Outer->InternalIndex].Inners.get();
  if (!In) return nullptr;
  auto It = In->ByName.find(Name);
  if (It == In->ByName.end()) return nullptr;
  UObject* O = Slots[It->second].Obj;
  return O && !O->IsGarbage() ? O : nullptr;
}

// The first unnamed "Door" in an outer becomes "Door_0", the next "Door_1". The counter never goes
// back, so a freed object's generated name is not handed out again by the same outer.
FName FUObjectArray::MakeUniqueName(UObject* Outer, FName Base) {
  // Outermost objects (packages) are named by their path; the rest count per
  // outer and base name, and only a name someone chose by hand can be in the way.
  static std::unordered_map<FName, uint32> TopLevel;
  std::unordered_map<FName, uint32>* Counters = &TopLevel;
  if (Outer) {
    auto& In = Slots[Outer->InternalIndex].Inners;
    if (!In) In = std::make_unique<FInners>();
    Counters = &In->NextSuffix;
  }
  const std::string Prefix = Base.ToString() + "_";
  uint32& Next = (*Counters)[Base];
  FName Name;
  do {
    Name = FName(Prefix + std::to_string(Next++));
  } while (Outer && FindInner(Outer, Name));
  return Name;
}

// If slot 5 has serial 3 and its object is released, the serial becomes 4. A handle holding (5, 3)
// then reads null, even after a new object moves into slot 5.
UObject* FUObjectArray::Resolve(int32 Index, uint32 Serial) const {
  if (Index < 0 || Index >= int32(Slots.size())) return nullptr;
  const FSlot& S = Slots[Index];
  return S.Serial == Serial ? S.Obj : nullptr;
}

uint32 FUObjectArray::SerialOf(int32 Index) const {
  return Index >= 0 && Index < int32(Slots.size()) ? Slots[Index].Serial : 0;
}

// The list may hold -1 for removed inners, so callers must skip negative entries.
const std::vector<int32>& FUObjectArray::InnersOf(const UObject* Obj) const {
  static const std::vector<int32> None;
  if (!Obj || Obj->InternalIndex < 0 || !Slots[Obj->InternalIndex].Inners) return None;
  return Slots[Obj->InternalIndex].Inners->List;
}

void FUObjectArray::ForEachObject(const std::function<void(UObject*)>& Fn) const {
  // Goes by index and rereads the size, because Fn may create objects and so reallocate Slots.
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
      // An outer freed earlier in the batch, as when the inner was marked before it, resolves to
      // null by its serial, so its list is not touched.
      if (UObject* Outer = O->GetOuter()) RemoveInner(Outer->InternalIndex, *it);
      Release(*it);
      delete O;
      ++Freed;
    }
  }
  return Freed;
}

void FReferenceCollector::AddReferencedObject(const UObject* Obj) {
  // Garbage goes whatever holds it: destroying is always explicit.
  if (!Obj || Obj->IsGarbage()) return;
  const int32 i = Obj->InternalIndex;
  if (i < 0 || i >= int32(Reached.size()) || Reached[i]) return;
  // Marked before it is queued, so each object is worked on at most once and reference cycles come
  // to an end.
  Reached[i] = 1;
  Work.push_back(i);
}

namespace {
std::vector<FUObjectArray::FReferencerFn>& Referencers() {
  static std::vector<FUObjectArray::FReferencerFn> R;
  return R;
}
}  // namespace

void FUObjectArray::AddReferencer(FReferencerFn Fn) { Referencers().push_back(Fn); }

void FUObjectArray::MarkReachable(std::vector<uint8>& Reached) const {
  Reached.assign(Slots.size(), 0);
  std::vector<int32> Work;
  FReferenceCollector Collector(Reached, Work);
  // Fetched before the loop over Slots, because this call may create the package and grow the
  // array.
  const UObject* Transient = GetTransientPackage();
  for (const FSlot& S : Slots) {
    const UObject* O = S.Obj;
    if (O && (O->HasAnyFlags(RF_Rooted | RF_ClassDefaultObject) || !O->GetOuter()))
      Collector.AddReferencedObject(O);
  }
  for (FReferencerFn Fn : Referencers()) Fn(Collector);
  while (!Work.empty()) {
    const int32 i = Work.back();
    Work.pop_back();
    const UObject* O = Slots[i].Obj;
    // An inner keeps its outer, and an outer its inners, but the transient
    // package holds on to nothing: what is in it lives by references alone.
    Collector.AddReferencedObject(O->GetOuter());
    if (O != Transient && Slots[i].Inners)
      for (int32 In : Slots[i].Inners->List)
        if (In >= 0 && !Slots[In].Obj->HasAnyFlags(RF_KeptByReference)) Collector.AddReferencedObject(Slots[In].Obj);
    if (const UClass* C = O->GetClass()) C->AddReferences(O, Collector);
    O->AddReferencedObjects(Collector);
  }
}

int32 FUObjectArray::CollectUnreachable() {
  if (bTornDown) return 0;
  std::vector<uint8> Reached;
  MarkReachable(Reached);
  // Handles: BeginDestroy may make objects, which may reuse no slot before
  // the free below, but must not be taken for what was not reached.
  std::vector<FWeakObjectPtr> Unreached;
  // Stops at the size Reached had when marking began, so slots added since are not judged. A
  // reached inner also reaches its outer, so marking an unreached object does not drag down an
  // inner that was reached.
  for (size_t i = 0; i < Reached.size(); ++i)
    if (UObject* O = Slots[i].Obj; O && !Reached[i] && !O->IsGarbage()) Unreached.emplace_back(O);
  for (const FWeakObjectPtr& W : Unreached)
    if (UObject* O = W.Get()) O->MarkAsGarbage();  // its inners go with it
  return CollectGarbage();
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
  // With no slots left, Resolve finds every index out of range, so handles still held elsewhere
  // read null.
  std::vector<FSlot>().swap(Slots);
  std::vector<int32>().swap(FreeList);
  std::vector<int32>().swap(PendingKill);
  Live = 0;
  Packages().clear();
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
  // Comes last, because AddInner reads the object back from its slot and files it under its name.
  if (OuterIndex >= 0) A.AddInner(OuterIndex, InternalIndex);
}

UObject::~UObject() = default;

UObject* UObject::GetOuter() const { return FUObjectArray::Get().Resolve(OuterIndex, OuterSerial); }

UPackage* UObject::GetOutermost() const {
  const UObject* O = this;
  while (UObject* Outer = O->GetOuter()) O = Outer;
  return const_cast<UPackage*>(Cast<UPackage>(O));
}

// The colon marks the step below an object that sits directly in a package. For package P holding
// A, A holding B and B holding C, the path is "P.A:B.C".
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
  // Set first, so that a second call, even from BeginDestroy, returns at once. The object is also
  // queued before its inners, which is the order CollectGarbage reverses.
  SetFlags(RF_Garbage);
  A.ForgetName(this);  // the name is free for a new object at once
  A.PendingKill.push_back(InternalIndex);
  if (!HasAnyFlags(RF_BeginDestroyed)) {
    SetFlags(RF_BeginDestroyed);
    BeginDestroy();
  }
  // Copy: BeginDestroy of an inner may create or destroy objects.
  std::vector<int32> Inners = A.InnersOf(this);
  for (int32 i : Inners)
    if (UObject* In = A.At(i)) In->MarkAsGarbage();
}

UWorld* UObject::GetWorld() const {
  UObject* Outer = GetOuter();
  return Outer ? Outer->GetWorld() : nullptr;
}

// Only functions of the Console kind that can be invoked from text are run; others are logged and
// give false.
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
  // Packages are let through without an outer. Otherwise creating the transient package would ask
  // for the transient package, without end.
  if (!Outer && !Class->IsChildOf(UPackage::StaticClass())) Outer = GetTransientPackage();
  FUObjectArray& A = FUObjectArray::Get();
  // A name already taken in the outer is used as a base, so a second "Door" becomes "Door_0" and
  // does not replace the first.
  if (Name.IsNone() || A.FindInner(Outer, Name)) Name = A.MakeUniqueName(Outer, Name.IsNone() ? FName(Class->GetName()) : Name);
  GConstructing.push_back({Class, Outer, Name, Flags});
  UObject* O = Class->Factory();
  GConstructing.pop_back();
  // Runs after the constructor so that content defaults override its values, and before
  // PostInitProperties so that it sees the final ones.
  Class->ApplyContentDefaults(O);
  O->PostInitProperties();
  return O;
}

UObject* StaticFindObject(UClass* Class, UObject* Outer, FName Name) {
  UObject* O = FUObjectArray::Get().FindInner(Outer, Name);
  return O && (!Class || O->IsA(Class)) ? O : nullptr;
}

// Returns the existing package for a path in any case. An entry whose package is gone counts as
// missing and is overwritten with the new one.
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

// Made on first use and again if it was destroyed; after teardown this returns null.
UPackage* GetTransientPackage() {
  static TWeakObjectPtr<UPackage> P;
  if (!P.IsValid() && !FUObjectArray::Get().IsTornDown()) P = CreatePackage("/Engine/Transient");
  return P.Get();
}

QB_IMPLEMENT_CLASS(UPackage, QB_PACKAGE_CORE, CLASS_None) {}
