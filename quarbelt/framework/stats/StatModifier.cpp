/*
 * Implements the countdown of a timed stat modifier and the way a list of them is stored as JSON
 * and sent over the network. Write sends each valid entry as key, duration, class path and
 * property values; Read rebuilds the entries in the same order and merges them with the list it
 * already has. NetKey ties the two sides together: it tells whether an incoming entry is one the
 * receiver already holds. The class registrations at the end decide which modifier properties take
 * part.
 */
#include "quarbelt/framework/stats/StatModifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

UTemporaryStatModifier::UTemporaryStatModifier() {
  // One counter for the whole process, starting at 1, so each object made here gets its own key
  // until the 32-bit count wraps. Read replaces the key of a received entry with the sender's.
  static uint32 LastKey = 0;
  NetKey = ++LastKey;
}

void UTemporaryStatModifier::Init(UStatModifier* M, float D) {
  StatModifier = M;
  // A NaN duration would never run out; treat it as none.
  Duration = RemainingTime = std::isfinite(D) ? D : 0.f;
  isFinished = false;
}

void UTemporaryStatModifier::Tick(float DeltaTime) {
  if (RemainingTime > 0.f) RemainingTime -= DeltaTime;
  else isFinished = true;
}

// ---- the list on the wire -------------------------------------------------------------

namespace {
using FEntryTraits = TPropTraits<TObjectPtr<UTemporaryStatModifier>>;

// Property code takes an untyped owner pointer. Going through UObject first gives it the address
// of that base, whatever type the caller holds.
const void* AsOwner(const UObject* O) { return O; }

// An empty path stands for no modifier. The values follow without names or a count, so both sides
// must have the same properties in the same order for the class.
void WriteStatModifier(const UStatModifier* M, FArchive& Ar) {
  if (!IsValid(M)) return Ar.WriteString({});
  Ar.WriteString(M->GetClass()->GetPathName());
  for (const FPropertyInfo* P : M->GetClass()->GetAllProperties()) P->Write(AsOwner(M), Ar);
}

// Null for none; a class that is not a stat modifier is an error.
UStatModifier* ReadStatModifier(UObject* Outer, FArchive& Ar) {
  std::string Path = Ar.ReadString();
  if (Ar.IsError() || Path.empty()) return nullptr;
  UClass* Class = FTypeRegistry::Get().FindClass(Path);
  UStatModifier* M = Class && !Class->IsAbstract() ? NewObject<UStatModifier>(Outer, Class) : nullptr;
  if (!M) {
    // The values behind an unknown path have no length on the wire and cannot be skipped, so the
    // whole read has to fail.
    Ar.SetError();
    return nullptr;
  }
  for (const FPropertyInfo* P : Class->GetAllProperties())
    if (!P->Read(const_cast<void*>(AsOwner(M)), Ar)) break;
  return M;
}

bool SameStatModifier(const UStatModifier* A, const UStatModifier* B) {
  // Two missing modifiers are equal; a missing and a present one are not.
  if (!IsValid(A) || !IsValid(B)) return IsValid(A) == IsValid(B);
  if (A->GetClass() != B->GetClass()) return false;
  for (const FPropertyInfo* P : A->GetClass()->GetAllProperties())
    if (!P->Identical(AsOwner(A), AsOwner(B))) return false;
  return true;
}
}  // namespace

std::string TPropTraits<FTemporaryStatModifiers>::TypeName() { return "array<" + FEntryTraits::TypeName() + ">"; }

nlohmann::json TPropTraits<FTemporaryStatModifiers>::ToJson(const FTemporaryStatModifiers& V) {
  nlohmann::json A = nlohmann::json::array();
  for (const auto& T : V) A.push_back(FEntryTraits::ToJson(T));
  return A;
}

// Input that is not an array leaves V alone. Otherwise V is replaced even if some entries fail,
// and the result is false. The entry is read before Ok is tested, so one bad entry does not keep
// the later ones from being read and reported.
bool TPropTraits<FTemporaryStatModifiers>::FromJson(FTemporaryStatModifiers& V, const nlohmann::json& J,
                                                    const FValueReadContext& Ctx) {
  if (!J.is_array()) {
    Ctx.Fail("expected an array, got " + J.dump());
    return false;
  }
  FTemporaryStatModifiers Out(J.size());
  bool Ok = true;
  for (size_t i = 0; i < J.size(); ++i)
    Ok = FEntryTraits::FromJson(Out[i], J[i], Ctx.Child("[" + std::to_string(i) + "]")) && Ok;
  V = std::move(Out);
  return Ok;
}

void TPropTraits<FTemporaryStatModifiers>::Write(const FTemporaryStatModifiers& V, FArchive& Ar) {
  std::vector<const UTemporaryStatModifier*> Live;
  // The count goes out ahead of the entries, so null and invalid ones must be dropped first or the
  // reader would expect too many.
  for (const auto& T : V)
    if (IsValid(T.Get())) Live.push_back(T.Get());
  Ar.WriteVarU(Live.size());
  for (const UTemporaryStatModifier* T : Live) {
    Ar.WriteVarU(T->NetKey);
    // The remaining time is not sent: Init on the receiving side starts a new entry at its full
    // duration.
    Ar.WritePod<float>(T->Duration);
    WriteStatModifier(T->GetStatModifier(), Ar);
  }
}

// Everything is read into new objects first and V is replaced only at the end, so a broken message
// leaves the current list as it was.
bool TPropTraits<FTemporaryStatModifiers>::Read(FTemporaryStatModifiers& V, FArchive& Ar) {
  uint32 N = Ar.ReadCount(6);  // a key, a duration and a class path take 6 bytes at least
  std::vector<UTemporaryStatModifier*> In;
  for (uint32 i = 0; i < N && !Ar.IsError(); ++i) {
    uint64 Key = Ar.ReadVarU();
    float Duration = Ar.ReadPod<float>();
    if (Key > std::numeric_limits<uint32>::max()) Ar.SetError();
    auto* T = NewObject<UTemporaryStatModifier>(GetTransientPackage());
    // Stored before its modifier is read, so the error path below also frees an entry that failed
    // halfway.
    In.push_back(T);
    T->NetKey = uint32(Key);
    T->Init(ReadStatModifier(T, Ar), Duration);
  }
  if (Ar.IsError()) {
    for (UTemporaryStatModifier* T : In) T->MarkAsGarbage();
    return false;
  }
  // An entry already here stays the same object; whatever left the list is freed.
  FTemporaryStatModifiers Out;
  for (UTemporaryStatModifier* T : In) {
    auto Old = std::find_if(V.begin(), V.end(), [&](const TObjectPtr<UTemporaryStatModifier>& O) {
      return IsValid(O.Get()) && O->NetKey == T->NetKey;
    });
    // The key alone is not enough: an entry whose duration or modifier has changed is taken as a
    // new object. With keys 3 and 5 here and 5 and 7 arriving, an unchanged 5 keeps its object, 7
    // is added and 3 is freed. The order is that of the message.
    if (Old != V.end() && (*Old)->Duration == T->Duration &&
        SameStatModifier((*Old)->GetStatModifier(), T->GetStatModifier())) {
      Out.push_back(*Old);
      T->MarkAsGarbage();
    } else {
      Out.push_back(T);
    }
  }
  // Has to run while V still holds the old list; after the move the dropped entries could no
  // longer be found.
  for (const auto& O : V)
    if (UTemporaryStatModifier* T = O.Get(); T && std::find(Out.begin(), Out.end(), O) == Out.end()) T->MarkAsGarbage();
  V = std::move(Out);
  return true;
}

bool TPropTraits<FTemporaryStatModifiers>::Identical(const FTemporaryStatModifiers& A, const FTemporaryStatModifiers& B) {
  return A == B;
}

static constexpr uint32 EditRead = CPF_Edit | CPF_BlueprintVisible;

QB_IMPLEMENT_CLASS(UStatModifier, QB_PACKAGE_GAME, CLASS_None) {}
// Stun has no value to register: ApplyModifier needs only the class.
QB_IMPLEMENT_CLASS(UStunStatModifier, QB_PACKAGE_GAME, CLASS_None) {}
// The properties registered for these classes are the ones that WriteStatModifier sends and
// SameStatModifier compares. A field left out would keep its default on the receiving side.
QB_IMPLEMENT_CLASS(UStaticWalkMovementSpeedStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MovementSpeedModifier", &ThisClass::MovementSpeedModifier, EditRead);
}
QB_IMPLEMENT_CLASS(UGlobalMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(UWalkMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(URollMovementSpeedMultiplierStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Multiplier", &ThisClass::Multiplier, EditRead);
}
QB_IMPLEMENT_CLASS(UInventorySizeModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("InventorySlotAdded", &ThisClass::InventorySlotAdded, EditRead);
}
// RemainingTime and NetKey are not registered as properties; Write sends the key itself.
QB_IMPLEMENT_CLASS(UTemporaryStatModifier, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StatModifier", &ThisClass::StatModifier, CPF_BlueprintVisible);
  C.Property("Duration", &ThisClass::Duration, CPF_BlueprintVisible);
  C.Property("isFinished", &ThisClass::isFinished, CPF_BlueprintVisible);
  C.Function("Init").Callable();
  C.Function("Tick").Callable();
  C.Function("IsFinished").Pure();
  C.Function("GetStatModifier").Pure();
}
