#include "engine/replication/ReplicationMessages.h"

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
  NetSerializeVarU(Ar, FirstUpdate);
  Field(Ar, ClassPath);
  Field(Ar, StartupName);
  Field(Ar, bOwnedByReceiver);
  Field(Ar, Location);
  Field(Ar, Rotation);
  Field(Ar, ComponentNames);
  if (ComponentNames.size() > MaxComponents) Ar.SetError();
  Bytes(Ar, InitialProps);
  return !Ar.IsError() && GUID != 0 && FirstUpdate != 0 && !ClassPath.empty();
}

bool FPropsHeader::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, Update);
  return !Ar.IsError() && Update != 0;
}

bool FPropsBlockHeader::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, SubObject);
  NetSerializeVarU(Ar, Count);
  // Every entry takes at least its index and its length.
  if (Ar.IsLoading() && Count > Ar.Remaining() / 2) Ar.SetError();
  return !Ar.IsError() && GUID != 0;
}

bool FPropsEntry::Serialize(FArchive& Ar) {
  uint32 Index = RepIndex;
  NetSerializeVarU(Ar, Index);
  uint32 Length = uint32(Value.size());
  NetSerializeVarU(Ar, Length);
  if (Ar.IsError() || Index > 0xFFFF || Length > MaxValueBytes) {
    Ar.SetError();
    return false;
  }
  if (Ar.IsSaving()) {
    Ar.WriteBytes(Value.data(), Value.size());
    return true;
  }
  RepIndex = uint16(Index);
  Value = Ar.ReadSpan(Length);
  return !Ar.IsError();
}

bool FPropsAckMessage::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, Newest);
  NetSerializeVarU(Ar, Missed);
  return !Ar.IsError() && Newest != 0;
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

bool FClientMoveMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  uint32 N = uint32(Moves.size());
  NetSerializeVarU(Ar, N);
  if (Ar.IsError() || N == 0 || N > MaxMoves) {
    Ar.SetError();
    return false;
  }
  if (Ar.IsLoading()) Moves.resize(N);
  uint32 Prev = 0;
  for (FMove& M : Moves) {
    NetSerializeVarU(Ar, M.Seq);
    Field(Ar, M.DeltaTime);
    Field(Ar, M.Input);
    Field(Ar, M.bJump);
    if (Ar.IsError()) return false;
    const bool bBad = M.Seq <= Prev || !std::isfinite(M.DeltaTime) || M.DeltaTime <= 0.f ||
                      M.DeltaTime > MaxMoveDelta || M.Input.ContainsNaN() || M.Input.SizeSquared() > 1.0001f;
    if (bBad) {
      Ar.SetError();
      return false;
    }
    Prev = M.Seq;
  }
  return GUID != 0;
}

bool FMoveStateMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  NetSerializeVarU(Ar, AckSeq);
  Field(Ar, Location);
  Field(Ar, Rotation);
  Field(Ar, Velocity);
  Field(Ar, Mode);
  Field(Ar, CustomMode);
  if (Ar.IsError() || GUID == 0 || Location.ContainsNaN() || Rotation.ContainsNaN() || Velocity.ContainsNaN()) {
    Ar.SetError();
    return false;
  }
  return true;
}
