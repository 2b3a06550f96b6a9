/*
 * Turns object pointers into a kind byte plus a NetGUID and sub-object index, or an asset path,
 * and back again. Writing tries the actor route first, then the asset route, then falls back to
 * null. It also fills lists on the codec, which the sender reads once the value is packed.
 */
#include "engine/replication/NetReferences.h"

#include <algorithm>

void UNetDriver::FRefCodec::WriteObject(FArchive& Ar, const UObject* Obj) {
  if (!IsValid(Obj)) return Ar.WritePod<uint8>(uint8(ERefKind::Null));
  const AActor* A = Cast<AActor>(Obj);
  uint16 Sub = 0;
  if (!A)
    if (auto* Comp = Cast<UActorComponent>(Obj)) {
      A = Comp->GetOwner();
      auto Subs = A ? Driver.SubObjectsOf(const_cast<AActor*>(A)) : std::vector<UObject*>{};
      // The index is the position in SubObjectsOf, so both sides must build that list in the same
      // order. A component at position 2 goes out as 2; 0 reads back as the actor.
      auto it = std::find(Subs.begin(), Subs.end(), Obj);
      if (it == Subs.end()) A = nullptr;
      else Sub = uint16(it - Subs.begin());
    }
  if (A && A->bReplicates) {
    // Only the server hands out GUIDs; a client without one falls through to the asset check.
    FNetGUID G = Driver.bServer ? Driver.AssignGUID(const_cast<AActor*>(A)) : Driver.GetGUID(A);
    if (G) {
      if (Conn && !Conn->OpenActors.count(G)) NeedOpen.push_back(const_cast<AActor*>(A));
      if (Referenced) Referenced->push_back(G);
      Ar.WritePod<uint8>(uint8(ERefKind::Actor));
      Ar.WriteVarU(G);
      Ar.WriteVarU(Sub);
      return;
    }
  }
  if (Obj->HasAnyFlags(RF_Public)) {
    Ar.WritePod<uint8>(uint8(ERefKind::Asset));
    Ar.WriteString(Obj->GetPathName());
    return;
  }
  if (What) Driver.WarnUnsendable(Obj, WhatOwner, *What);
  Ar.WritePod<uint8>(uint8(ERefKind::Null));  // nothing the other side could find
}

void UNetDriver::WarnUnsendable(const UObject* Obj, const UClass* Owner, const std::string& What) {
  ++Counters.UnsendableReferences;
  // Values are written every frame: one line per kind of object and place is enough.
  if (!LoggedUnsendable.emplace(Obj->GetClass(), &What).second) return;
  QB_LOG(Net, Warning, "cannot send {} ({}) in {}.{}: it is neither a replicated actor or component nor an asset; "
         "the other side gets null", Obj->GetName(), Obj->GetClass()->GetPathName(),
         Owner ? Owner->GetCppName() : std::string("?"), What);
}
UObject* UNetDriver::FRefCodec::ReadObject(FArchive& Ar) {
  switch (ERefKind(Ar.ReadPod<uint8>())) {
    case ERefKind::Null: return nullptr;
    case ERefKind::Actor: {
      FNetGUID G = FNetGUID(Ar.ReadVarU());
      uint64 Sub = Ar.ReadVarU();
      AActor* A = Driver.FindActorByGUID(G);
      if (!A) {
        // Lets the caller tell an actor not found here from a null that was sent.
        bUnmapped = true;
        return nullptr;
      }
      if (Sub == 0) return A;
      auto Subs = Driver.SubObjectsOf(A);
      return Sub < Subs.size() ? Subs[Sub] : nullptr;
    }
    case ERefKind::Asset: {
      std::string Path = Ar.ReadString();
      return Ar.IsError() || Path.empty() ? nullptr : StaticLoadObject(UObject::StaticClass(), Path);
    }
  }
  // An unknown kind has no known length, so nothing after it can be read.
  Ar.SetError();
  return nullptr;
}
