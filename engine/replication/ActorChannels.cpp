// Actors over connections: the server opens each relevant actor on each joined
// connection, sends what changed since that connection last heard, and closes
// it; the client spawns, applies and destroys what arrives.
#include "engine/replication/NetReferences.h"

namespace {
constexpr uint32 MaxPropsPerMessage = 1024;
}  // namespace

// ---- server: replication -------------------------------------------------------------

void UNetDriver::SendTo(UNetConnection* C, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
  if (!C || !SendHook) return;
  ++C->MessagesSent;
  C->PayloadBytesSent += Payload.size();
  SendHook(C->ConnectionId, Kind, std::move(Payload), bReliable);
}

void UNetDriver::ServerReplicateActors() {
  UWorld* W = World.Get();
  if (!bServer || !W) return;
  auto Actors = W->GetActors();
  for (auto& ConnPtr : Connections) {
    UNetConnection* C = ConnPtr.Get();
    if (!C || !C->bJoined) continue;
    for (auto& AP : Actors) {
      AActor* A = AP.Get();
      if (!IsValid(A) || !A->bReplicates || !A->HasAuthority() || A->IsActorBeingDestroyed()) continue;
      FNetGUID G = AssignGUID(A);
      bool bOpen = C->OpenActors.count(G) != 0;
      if (!IsRelevant(A, C)) {
        if (bOpen) {
          FArchive Ar;
          FDestroyMessage M{G};
          M.Serialize(Ar);
          SendTo(C, ENetMessageKind::ActorDestroy, Ar.TakeBytes(), true);
          C->OpenActors.erase(G);
        }
        continue;
      }
      if (!bOpen) {
        OpenActor(C, A);
        continue;
      }
      bool bOwned = GetOwningConnection(A) == C;
      auto& State = C->OpenActors[G];
      if (State.bOwned != bOwned) {
        State.bOwned = bOwned;
        FArchive Ar;
        FOwnerMessage M{G, bOwned};
        M.Serialize(Ar);
        SendTo(C, ENetMessageKind::ActorOwner, Ar.TakeBytes(), true);
      }
      ReplicateActor(C, A, false, nullptr);
      ServerSendMovement(C, A, bOwned);
    }
  }
}

void UNetDriver::OpenActor(UNetConnection* C, AActor* A) {
  FNetGUID G = AssignGUID(A);
  if (C->OpenActors.count(G) || Opening.count(G)) return;
  Opening.insert(G);
  FSpawnMessage M;
  M.GUID = G;
  M.ClassPath = A->GetClass()->GetPathName();
  if (A->IsNetStartupActor()) M.StartupName = A->GetName();
  M.bOwnedByReceiver = GetOwningConnection(A) == C;
  M.Location = A->GetActorLocation();
  M.Rotation = A->GetActorRotation();
  auto Subs = SubObjectsOf(A);
  for (size_t i = 1; i < Subs.size(); ++i) M.ComponentNames.push_back(Subs[i]->GetName());
  auto& State = C->OpenActors[G];  // marks it open for the codec's bookkeeping
  State.bOwned = M.bOwnedByReceiver;
  State.Subs.resize(Subs.size());
  std::vector<AActor*> NeedOpen;
  ReplicateActor(C, A, true, &M.InitialProps, &NeedOpen);
  FArchive Ar;
  M.Serialize(Ar);
  SendTo(C, ENetMessageKind::ActorSpawn, Ar.TakeBytes(), true);
  // What the new actor points at follows it; the client fills those references
  // in as they arrive, before the newcomers begin play.
  for (AActor* B : NeedOpen)
    if (IsValid(B) && B != A && IsRelevant(B, C)) OpenActor(C, B);
  Opening.erase(G);
}

// Writes the properties of A (and its replicated components) that changed for
// C. With InitialOut, everything goes into one spawn body instead of messages.
void UNetDriver::ReplicateActor(UNetConnection* C, AActor* A, bool bInitial, std::vector<uint8>* InitialOut,
                                std::vector<AActor*>* NeedOpenOut) {
  FNetGUID G = GetGUID(A);
  auto& State = C->OpenActors[G];
  auto Subs = SubObjectsOf(A);
  if (State.Subs.size() < Subs.size()) State.Subs.resize(Subs.size());
  FArchive InitialAr;
  std::vector<AActor*> NeedOpen;
  std::vector<std::pair<uint16, std::vector<uint8>>> Messages;
  for (size_t s = 0; s < Subs.size(); ++s) {
    UObject* Obj = Subs[s];
    const auto& Props = Obj->GetClass()->GetReplicatedProperties();
    auto& SubState = State.Subs[s];
    if (SubState.Sent.size() < Props.size()) {
      SubState.Sent.resize(Props.size());
      SubState.HasSent.resize(Props.size(), false);
    }
    FArchive Body;
    uint32 Count = 0;
    FArchive Entries;
    // Every value of this sub-object goes into one buffer, each compared in
    // place: this runs per property, actor and connection every frame.
    FRefCodec Codec(*this, C);
    FArchive Values;
    Values.ObjectCodec = &Codec;
    for (const FRepPropertyInfo* R : Props) {
      switch (R->Condition) {
        case ERepCondition::OwnerOnly:
          if (!State.bOwned) continue;
          break;
        case ERepCondition::SkipOwner:
          if (State.bOwned) continue;
          break;
        case ERepCondition::InitialOnly:
          if (!bInitial) continue;
          break;
        case ERepCondition::None: break;
      }
      const size_t Start = Values.Tell();
      const size_t OpenStart = Codec.NeedOpen.size();
      Codec.WhatOwner = R->Owner;
      Codec.What = &R->Property->Name;
      R->Property->Write(Obj, Values);
      const std::span<const uint8> Bytes(Values.GetBytes().data() + Start, Values.Tell() - Start);
      std::vector<uint8>& Sent = SubState.Sent[R->RepIndex];
      if (!bInitial && SubState.HasSent[R->RepIndex] && std::equal(Sent.begin(), Sent.end(), Bytes.begin(), Bytes.end()))
        continue;
      NeedOpen.insert(NeedOpen.end(), Codec.NeedOpen.begin() + std::ptrdiff_t(OpenStart), Codec.NeedOpen.end());
      Sent.assign(Bytes.begin(), Bytes.end());
      SubState.HasSent[R->RepIndex] = true;
      Entries.WriteVarU(R->RepIndex);
      Entries.WriteBytes(Bytes.data(), Bytes.size());
      ++Count;
    }
    if (Count == 0 && !bInitial) continue;
    Body.WriteVarU(Count);
    Body.WriteBytes(Entries.GetBytes().data(), Entries.GetBytes().size());
    if (bInitial) {
      InitialAr.WriteVarU(s);
      InitialAr.WriteBytes(Body.GetBytes().data(), Body.GetBytes().size());
    } else {
      Messages.emplace_back(uint16(s), Body.TakeBytes());
    }
  }
  if (bInitial) {
    *InitialOut = InitialAr.TakeBytes();
    if (NeedOpenOut) *NeedOpenOut = std::move(NeedOpen);
    return;
  }
  // What changed values point at must exist on the other side first.
  for (AActor* B : NeedOpen)
    if (IsValid(B) && B != A && IsRelevant(B, C)) OpenActor(C, B);
  for (auto& [Sub, Body] : Messages) {
    FArchive Ar;
    FPropsHeader H{G, Sub};
    H.Serialize(Ar);
    Ar.WriteBytes(Body.data(), Body.size());
    SendTo(C, ENetMessageKind::ActorProps, Ar.TakeBytes(), true);
  }
}

void UNetDriver::OnActorDestroyed(AActor* A) {
  FNetGUID G = GetGUID(A);
  if (!G) return;
  Predictions.erase(G);
  ServerMoves.erase(G);
  RemoteMoves.erase(G);
  if (bServer) {
    for (auto& C : Connections) {
      if (!C || !C->OpenActors.count(G)) continue;
      FArchive Ar;
      FDestroyMessage M{G};
      M.Serialize(Ar);
      SendTo(C.Get(), ENetMessageKind::ActorDestroy, Ar.TakeBytes(), true);
      C->OpenActors.erase(G);
    }
  }
  ActorsByGUID.erase(G);
  GUIDsByActor.erase(A);
}

bool UNetDriver::HandleSpawn(FArchive& Ar) {
  FSpawnMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  UWorld* W = World.Get();
  if (!W) return true;
  if (FindActorByGUID(M.GUID)) return true;  // already here
  UClass* Class = FTypeRegistry::Get().FindClass(M.ClassPath);
  if (!Class || !Class->IsChildOf(AActor::StaticClass()) || Class->IsAbstract()) {
    ++Counters.UnknownActors;
    QB_LOG(Net, Warning, "the server opened an actor of unknown class '{}'", M.ClassPath);
    return true;
  }
  AActor* A = nullptr;
  bool bSpawned = false;
  if (!M.StartupName.empty()) {
    A = W->FindActorByName(FName(M.StartupName));
    if (A && !A->IsA(Class)) A = nullptr;
  }
  if (!A) {
    FActorSpawnParameters P;
    P.bDeferConstruction = true;
    if (!M.StartupName.empty()) P.Name = FName(M.StartupName);
    A = W->SpawnActor(Class, FTransform(M.Rotation, M.Location), P);
    bSpawned = true;
    if (!A) return true;
  }
  A->SetRole(M.bOwnedByReceiver ? ENetRole::AutonomousProxy : ENetRole::SimulatedProxy);
  A->SetRemoteRoleForBackwardsCompat(ENetRole::Authority);
  ActorsByGUID[M.GUID] = A;
  GUIDsByActor[A] = M.GUID;
  BindPredictedMovement(A);
  if (auto* PC = Cast<APlayerController>(A); PC && M.bOwnedByReceiver) {
    PC->SetAsLocalPlayerController(true);
    W->AddPlayerController(PC);
  }
  if (M.bOwnedByReceiver && !A->IsA<APlayerController>()) A->SetOwner(W->GetFirstPlayerController());
  // Initial properties: [sub][count][repIndex value]... per sub-object.
  FArchive Props(M.InitialProps);
  FRefCodec Codec(*this, nullptr);
  while (Props.Remaining() > 0 && !Props.IsError()) {
    uint64 Sub = Props.ReadVarU();
    if (!ApplyProps(A, uint16(Sub), Props, Codec)) return false;
  }
  if (Props.IsError()) return false;
  RetryUnmapped();  // references to this actor resolve before it begins play
  if (bSpawned) W->FinishSpawning(A);
  return true;
}

bool UNetDriver::HandleProps(FArchive& Ar) {
  FPropsHeader H;
  if (!H.Serialize(Ar)) return false;
  AActor* A = FindActorByGUID(H.GUID);
  if (!A) {
    ++Counters.UnknownActors;
    return true;
  }
  FRefCodec Codec(*this, nullptr);
  if (!ApplyProps(A, H.SubObject, Ar, Codec)) return false;
  return Ar.Remaining() == 0;
}

// Reads [count][repIndex value]... for one sub-object and applies what differs,
// then runs the notifications of what changed.
bool UNetDriver::ApplyProps(AActor* A, uint16 Sub, FArchive& Ar, FRefCodec& Codec) {
  auto Subs = SubObjectsOf(A);
  if (Sub >= Subs.size()) return false;
  UObject* Obj = Subs[Sub];
  const auto& Props = Obj->GetClass()->GetReplicatedProperties();
  uint32 Count = Ar.ReadCount();
  if (Ar.IsError() || Count > MaxPropsPerMessage) return false;
  std::vector<const FRepPropertyInfo*> Changed;
  FNetGUID G = GetGUID(A);
  for (uint32 i = 0; i < Count; ++i) {
    uint64 RepIndex = Ar.ReadVarU();
    if (Ar.IsError() || RepIndex >= Props.size()) return false;
    const FRepPropertyInfo* R = Props[RepIndex];
    size_t Start = Ar.Tell();
    Codec.bUnmapped = false;
    Ar.ObjectCodec = &Codec;
    bool bChanged = false;
    if (!ApplyValue(Obj, R, Ar, Codec, bChanged)) return false;
    // A newer value replaces any that waited for an actor.
    std::erase_if(Unmapped, [&](const FUnmapped& U) { return U.GUID == G && U.Sub == Sub && U.RepIndex == RepIndex; });
    if (Codec.bUnmapped) {
      auto Raw = Ar.ReadSince(Start);
      Unmapped.push_back({G, Sub, uint16(RepIndex), std::vector<uint8>(Raw.begin(), Raw.end())});
    }
    if (bChanged) Changed.push_back(R);
  }
  for (const FRepPropertyInfo* R : Changed)
    if (R->Notify && IsValid(Obj)) R->Notify(Obj);
  return true;
}

// Decodes one value onto Obj; bChanged tells whether it differs from before.
// Values are compared by their encoding, which every property type has.
bool UNetDriver::ApplyValue(UObject* Obj, const FRepPropertyInfo* R, FArchive& Ar, FRefCodec& Codec, bool& bChanged) {
  FArchive Before;
  Before.ObjectCodec = &Codec;
  R->Property->Write(Obj, Before);
  if (!R->Property->Read(Obj, Ar)) return false;
  FArchive After;
  After.ObjectCodec = &Codec;
  R->Property->Write(Obj, After);
  bChanged = Before.GetBytes() != After.GetBytes();
  return true;
}

void UNetDriver::RetryUnmapped() {
  if (Unmapped.empty()) return;
  auto Pending = std::move(Unmapped);
  Unmapped.clear();
  for (auto& U : Pending) {
    AActor* A = FindActorByGUID(U.GUID);
    if (!A) continue;
    auto Subs = SubObjectsOf(A);
    if (U.Sub >= Subs.size()) continue;
    UObject* Obj = Subs[U.Sub];
    const auto& Props = Obj->GetClass()->GetReplicatedProperties();
    if (U.RepIndex >= Props.size()) continue;
    FRefCodec Codec(*this, nullptr);
    FArchive Ar(U.Bytes);
    Ar.ObjectCodec = &Codec;
    bool bChanged = false;
    if (!ApplyValue(Obj, Props[U.RepIndex], Ar, Codec, bChanged)) continue;
    if (Codec.bUnmapped) Unmapped.push_back(std::move(U));  // still waiting
    if (bChanged && Props[U.RepIndex]->Notify) Props[U.RepIndex]->Notify(Obj);
  }
}

bool UNetDriver::HandleDestroy(FArchive& Ar) {
  FDestroyMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  if (AActor* A = FindActorByGUID(M.GUID)) A->Destroy();
  ActorsByGUID.erase(M.GUID);
  return true;
}

bool UNetDriver::HandleOwner(FArchive& Ar) {
  FOwnerMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  AActor* A = FindActorByGUID(M.GUID);
  if (!A) return true;
  A->SetRole(M.bOwned ? ENetRole::AutonomousProxy : ENetRole::SimulatedProxy);
  if (!A->IsA<APlayerController>()) A->SetOwner(M.bOwned ? World->GetFirstPlayerController() : nullptr);
  BindPredictedMovement(A);
  return true;
}
