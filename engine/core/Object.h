#pragma once
// The object model. Objects are made with NewObject (or spawned into a world)
// and owned by the object table; an object's outer keeps it alive and takes it
// down with it. Destruction is two-step: MarkAsGarbage makes the object (and
// everything inside it) invalid at once, the memory goes at the end of the
// frame in CollectGarbage, so a handler may destroy what it is running on.
// Objects in the transient package belong to nobody: a reachability pass
// (CollectUnreachable) frees the ones nothing holds any more.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <type_traits>

#include "engine/core/CoreTypes.h"
#include "engine/core/Name.h"

class UClass;
class UObject;
class UWorld;
class UPackage;
struct FFunctionInfo;
class FArchive;

enum EObjectFlags : uint32 {
  RF_NoFlags = 0,
  RF_ClassDefaultObject = 1 << 0,
  RF_Transient = 1 << 1,
  RF_Garbage = 1 << 2,
  RF_BeginDestroyed = 1 << 3,
  RF_Public = 1 << 4,  // assets that may be referenced by path
  RF_Rooted = 1 << 5,  // kept by the reachability pass whatever holds it
  // An inner that its outer does not keep alive: it lives while something
  // holds it (a widget its player made) and still goes with its outer.
  RF_KeptByReference = 1 << 6,
};
constexpr EObjectFlags operator|(EObjectFlags a, EObjectFlags b) { return EObjectFlags(uint32(a) | uint32(b)); }

// How a remote call leaves the caller. The object decides (actors ask their
// world's net driver); a plain object just runs the call where it is.
enum class ERemoteDispatch { RunLocally, Handled };

// What the reachability pass hands to AddReferencedObjects: every object added
// is kept, with what it holds in turn.
class FReferenceCollector {
 public:
  void AddReferencedObject(const UObject* Obj);
  template <class Range>
  void AddReferencedObjects(const Range& Objects) {
    for (const auto& O : Objects) AddReferencedObject(O);
  }

 private:
  friend class FUObjectArray;
  FReferenceCollector(std::vector<uint8>& Reached, std::vector<int32>& Work) : Reached(Reached), Work(Work) {}
  std::vector<uint8>& Reached;
  std::vector<int32>& Work;
};

class UObject {
 public:
  using ThisClass = UObject;
  static UClass* StaticClass();
  static void QbDescribe(class FClassBuilderBase&) {}

  UObject();
  virtual ~UObject();
  UObject(const UObject&) = delete;
  UObject& operator=(const UObject&) = delete;

  UClass* GetClass() const { return ClassPrivate; }
  UObject* GetOuter() const;
  FName GetFName() const { return NamePrivate; }
  std::string GetName() const { return NamePrivate.ToString(); }
  std::string GetPathName() const;
  UPackage* GetOutermost() const;
  int32 GetUniqueID() const { return InternalIndex; }

  bool IsA(const UClass* Cls) const;
  template <class T>
  bool IsA() const { return IsA(T::StaticClass()); }
  bool IsIn(const UObject* SomeOuter) const;

  bool HasAnyFlags(EObjectFlags F) const { return (Flags & F) != 0; }
  void SetFlags(EObjectFlags F) { Flags |= F; }
  void ClearFlags(EObjectFlags F) { Flags &= ~uint32(F); }
  bool IsTemplate() const { return HasAnyFlags(RF_ClassDefaultObject); }
  bool IsGarbage() const { return HasAnyFlags(RF_Garbage); }

  // Invalid from now on, with everything inside it; freed at the end of the frame.
  void MarkAsGarbage();

  // A rooted object survives the reachability pass even when nothing holds
  // it (native code outside any object that keeps one across frames).
  void AddToRoot() { SetFlags(RF_Rooted); }
  void RemoveFromRoot() { ClearFlags(RF_Rooted); }
  bool IsRooted() const { return HasAnyFlags(RF_Rooted); }

  // Native references the reachability pass cannot see in the reflected
  // properties: an override adds them and calls its super's.
  virtual void AddReferencedObjects(FReferenceCollector& Collector) const {}

  virtual UWorld* GetWorld() const;
  // After construction and after content defaults were applied.
  virtual void PostInitProperties() {}
  // Once, when the object is marked as garbage (before its inners).
  virtual void BeginDestroy() {}

  // Remote calls: see ERemoteDispatch. Pack writes the call's arguments.
  virtual ERemoteDispatch DispatchRemoteCall(const FFunctionInfo& Function,
                                             const std::function<void(FArchive&)>& Pack) {
    return ERemoteDispatch::RunLocally;
  }

  // Calls a reflected console command by name with text arguments.
  bool CallConsoleCommand(const std::string& Name, const std::vector<std::string>& Args);

 private:
  friend class FUObjectArray;
  friend class FReferenceCollector;
  friend UObject* StaticConstructObject(UClass*, UObject*, FName, EObjectFlags);
  UClass* ClassPrivate = nullptr;
  int32 OuterIndex = -1;
  uint32 OuterSerial = 0;
  FName NamePrivate;
  uint32 Flags = 0;
  int32 InternalIndex = -1;
};

// The table of live objects: index + serial make weak handles that never
// dangle. Game thread only.
class FUObjectArray {
 public:
  static FUObjectArray& Get();

  UObject* Resolve(int32 Index, uint32 Serial) const;
  uint32 SerialOf(int32 Index) const;
  int32 Num() const { return int32(Slots.size()); }
  UObject* At(int32 Index) const { return Index >= 0 && Index < Num() ? Slots[Index].Obj : nullptr; }
  int32 LiveCount() const { return Live; }

  // Frees every object marked as garbage. Returns how many went.
  int32 CollectGarbage();
  // At teardown: destroys every object (inner objects before their outers)
  // and releases the table. Handles read null from then on and no object can
  // be made. Returns how many went.
  int32 DestroyAll();
  bool IsTornDown() const { return bTornDown; }

  void ForEachObject(const std::function<void(UObject*)>& Fn) const;
  // Slot indices of the inner objects, in the order they were made; an entry
  // of -1 is a freed one.
  const std::vector<int32>& InnersOf(const UObject* Obj) const;
  // The live inner of Outer with that name, or null: one hash lookup.
  UObject* FindInner(const UObject* Outer, FName Name) const;

  // The reachability pass, for a safe point between frames: marks what can be
  // reached from the roots (rooted objects, class default objects, packages
  // other than the transient one), following each object's outer and inner
  // objects, its reflected object references and AddReferencedObjects; what
  // is left (only objects of the transient package can be) is destroyed and
  // freed with the rest of the garbage. Returns how many objects went.
  int32 CollectUnreachable();
  // Native holders outside any object (a room's tables) report what they
  // keep through a function registered here, during static initialisation.
  using FReferencerFn = void (*)(FReferenceCollector& Collector);
  static void AddReferencer(FReferencerFn Fn);

 private:
  friend class UObject;
  friend class FReferenceCollector;
  friend UObject* StaticConstructObject(UClass*, UObject*, FName, EObjectFlags);
  // The inner objects of one outer, made on its first inner.
  struct FInners {
    std::vector<int32> List;
    int32 Freed = 0;                               // -1 entries in List
    std::unordered_map<FName, int32> ByName;       // live inners only
    std::unordered_map<FName, uint32> NextSuffix;  // per base name, for unique names
  };
  struct FSlot {
    UObject* Obj = nullptr;
    uint32 Serial = 1;
    int32 PosInOuter = -1;
    std::unique_ptr<FInners> Inners;
  };
  int32 Allocate(UObject* Obj);
  void Release(int32 Index);
  void AddInner(int32 OuterIndex, int32 Index);
  void RemoveInner(int32 OuterIndex, int32 Index);
  void ForgetName(const UObject* Obj);
  FName MakeUniqueName(UObject* Outer, FName Base);
  void MarkReachable(std::vector<uint8>& Reached) const;
  std::vector<FSlot> Slots;
  std::vector<int32> FreeList;
  std::vector<int32> PendingKill;
  int32 Live = 0;
  bool bTornDown = false;
};

// Weak handle: index + serial in the object table.
class FWeakObjectPtr {
 public:
  FWeakObjectPtr() = default;
  FWeakObjectPtr(const UObject* Obj) { Set(Obj); }
  void Set(const UObject* Obj);
  void Reset() { Index = -1; Serial = 0; }
  // The object while its memory lives (garbage included).
  UObject* GetEvenIfGarbage() const;
  // The object while it is alive and not marked as garbage.
  UObject* Get() const;
  bool IsValid() const { return Get() != nullptr; }
  bool IsStale() const { return Index >= 0 && GetEvenIfGarbage() == nullptr; }
  bool IsExplicitlyNull() const { return Index < 0; }
  friend bool operator==(const FWeakObjectPtr& a, const FWeakObjectPtr& b) {
    return a.Index == b.Index && a.Serial == b.Serial;
  }

 private:
  int32 Index = -1;
  uint32 Serial = 0;
};

// True when the object is set and not pending destruction.
inline bool IsValid(const UObject* Obj) { return Obj && !Obj->IsGarbage(); }

UPackage* GetTransientPackage();

// Creates an object of Class (a subclass of T) inside Outer. Refuses (and logs)
// an abstract class or a class that is not a T.
UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name = NAME_None,
                               EObjectFlags Flags = RF_NoFlags);

template <class T>
T* NewObject(UObject* Outer = nullptr, UClass* Class = nullptr, FName Name = NAME_None,
             EObjectFlags Flags = RF_NoFlags);

// Finds a direct inner of Outer by name.
UObject* StaticFindObject(UClass* Class, UObject* Outer, FName Name);
template <class T>
T* FindObject(UObject* Outer, FName Name) {
  return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name));
}

// The object being constructed right now, for constructors that need their
// outer, class or name (subobjects are made in constructors).
struct FObjectInitializer {
  UClass* Class = nullptr;
  UObject* Outer = nullptr;
  FName Name;
  EObjectFlags Flags = RF_NoFlags;
  static const FObjectInitializer* Current();
};

template <class T>
T* Cast(UObject* Obj);
template <class T>
const T* Cast(const UObject* Obj);
