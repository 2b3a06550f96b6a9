/*
 * Turns replication payloads into archive bytes and back with one Serialize per struct, so the
 * order of the calls is the wire layout in both directions. Each returns false once the archive is
 * in error, and apart from FJoinMessage each also refuses a zero GUID or an empty required name,
 * when saving as well as loading.
 */
#include "engine/net/ReplicationMessages.h"

#include "engine/core/PropertyTraits.h"

namespace {
// One field both ways: writes when saving, reads (bounded) when loading.
template <class T>
void Field(FArchive& Ar, T& V) {
  if (Ar.IsSaving())
    TPropTraits<T>::Write(V, Ar);
  else
    TPropTraits<T>::Read(V, Ar);
}
// A variable-length count, then the raw bytes; an empty vector is just the count.
void Bytes(FArchive& Ar, std::vector<uint8>& V) {
  if (Ar.IsSaving()) {
    Ar.WriteVarU(V.size());
    Ar.WriteBytes(V.data(), V.size());
  } else {
    uint32 n = Ar.ReadCount();
    V.resize(n);
    if (n) Ar.ReadBytes(V.data(), n);
  }
}
constexpr size_t MaxComponents = 64;
}  // namespace

bool FJoinMessage::Serialize(FArchive& Ar) {
  Field(Ar, MapName);
  return !Ar.IsError();
}

bool FSpawnMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, ClassPath);
  Field(Ar, StartupName);
  Field(Ar, bOwnedByReceiver);
  Field(Ar, Location);
  Field(Ar, Rotation);
  Field(Ar, ComponentNames);
  // A 65th name puts the archive in error, so the return below refuses the message.
  if (ComponentNames.size() > MaxComponents) Ar.SetError();
  Bytes(Ar, InitialProps);
  return !Ar.IsError() && GUID != 0 && !ClassPath.empty();
}

bool FPropsHeader::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, SubObject);
  return !Ar.IsError() && GUID != 0;
}

bool FDestroyMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  return !Ar.IsError() && GUID != 0;
}

bool FCallHeader::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, SubObject);
  Field(Ar, FunctionIndex);
  return !Ar.IsError() && GUID != 0;
}

bool FTravelMessage::Serialize(FArchive& Ar) {
  Field(Ar, MapName);
  Field(Ar, bSeamless);
  return !Ar.IsError() && !MapName.empty();
}

bool FOwnerMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, bOwned);
  return !Ar.IsError() && GUID != 0;
}
