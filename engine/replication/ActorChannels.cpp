// Actors over connections. Each frame the server serialises every actor that
// is due into its shared snapshot, once; then, per connection, it opens what
// became relevant (reliably, with its state), closes what stopped being, and
// puts the values that changed for that connection into one numbered,
// unreliable ActorProps message (more when they do not fit a datagram). The
// client spawns, applies and destroys what arrives and acknowledges the
// updates it applied; an update not acknowledged in time is taken as lost and
// its values go again as they are by then.
#include "engine/core/InputLimits.h"
#include "engine/gameframework/Character.h"
#include "engine/replication/NetReferences.h"

namespace {
constexpr uint32 MaxPropsPerBlock = 1024;
// An ActorProps message stays within one unreliable datagram, framing included.
constexpr size_t PropsMessageBudget = NetWire::MaxUnreliablePacketBytes - NetWire::MaxHeaderBytes;
// Acknowledgements tell about the newest update and the 32 before it.
constexpr uint32 AckWindow = 32;
// An update still unacknowledged when one this much newer was acknowledged is
// taken as lost rather than late.
constexpr uint32 LossReorderSlack = 3;
// Without acknowledgements, an update is given up after twice the round trip.
constexpr double MinResendSeconds = 0.1;
constexpr float DefaultUpdateFrequency = 100.f;

double UpdatePeriod(const AActor* A) {
  float F = A->NetUpdateFrequency;
  if (!std::isfinite(F) || F <= 0.f) F = DefaultUpdateFrequency;
  return 1.0 / double(F);
}

bool SendsTo(ERepCondition Cond, bool bOwned, bool bInitial) {
  switch (Cond) {
    case ERepCondition::OwnerOnly: return bOwned;
    case ERepCondition::SkipOwner: return !bOwned;
    case ERepCondition::InitialOnly: return bInitial;
    case ERepCondition::None: return true;
  }
  return true;
}

bool SameBytes(std::span<const uint8> A, const std::vector<uint8>& B) {
  return A.size() == B.size() && (A.empty() || std::memcmp(A.data(), B.data(), A.size()) == 0);
}
}  // namespace

// ---- server: replication -------------------------------------------------------------

void UNetDriver::SendTo(UNetConnection* C, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
  if (!C || !SendHook) return;
  ++C->MessagesSent;
  C->PayloadBytesSent += Payload.size();
  SendHook(C->ConnectionId, Kind, std::move(Payload), bReliable);
}

void UNetDriver::SendDestroy(UNetConnection* C, FNetGUID G) {
  FArchive Ar;
  FDestroyMessage M{G};
  M.Serialize(Ar);
  SendTo(C, ENetMessageKind::ActorDestroy, Ar.TakeBytes(), true);
  C->OpenActors.erase(G);
}

UNetDriver::FRepSnapshot& UNetDriver::SnapshotFor(AActor* A, FNetGUID G) {
  auto [It, bNew] = Snapshots.try_emplace(G);
  // Actors of one rate take their turns spread over the period (by net id,
  // so a run repeats), not all in the same frame.
  if (bNew) It->second.NextUpdateAt = Now + std::fmod(double(G) * 0.6180339887, 1.0) * UpdatePeriod(A);
  return It->second;
}

// Writes every replicated value of A and its components into the snapshot and
// marks which differ from the previous serialisation. True if any did.
bool UNetDriver::Serialise(AActor* A, FRepSnapshot& Snap) {
  ++Counters.ActorSerialisations;
  Snap.SerialisedFrame = Frame;
  SubObjectsOf(A, SubScratch);
  if (Snap.Subs.size() != SubScratch.size()) Snap.Subs.resize(SubScratch.size());
  const uint32 Gen = Snap.Generation + 1;
  ChangedScratch.clear();
  FRefCodec Codec(*this, nullptr);
  Codec.Referenced = &RefsScratch;
  for (size_t s = 0; s < SubScratch.size(); ++s) {
    UObject* Obj = SubScratch[s];
    const UClass* Class = Obj->GetClass();
    const auto& Props = Class->GetReplicatedProperties();
    FRepSnapshot::FSub& S = Snap.Subs[s];
    ValuesScratch.Clear();
    ValuesScratch.ObjectCodec = &Codec;
    EndsScratch.clear();
    RefEndsScratch.clear();
    RefsScratch.clear();
    for (const FRepPropertyInfo* R : Props) {
      Codec.WhatOwner = R->Owner;
      Codec.What = &R->Property->Name;
      R->Property->Write(Obj, ValuesScratch);
      EndsScratch.push_back(uint32(ValuesScratch.Tell()));
      RefEndsScratch.push_back(uint32(RefsScratch.size()));
    }
    ValuesScratch.ObjectCodec = nullptr;
    if (S.Class != Class || S.Ends.size() != Props.size()) {
      S.Class = Class;
      S.ChangedAt.assign(Props.size(), Gen);
      for (size_t i = 0; i < Props.size(); ++i) ChangedScratch.emplace_back(uint16(s), uint16(i));
    } else {
      const std::vector<uint8>& New = ValuesScratch.GetBytes();
      for (size_t i = 0; i < Props.size(); ++i) {
        const uint32 Begin = i ? EndsScratch[i - 1] : 0;
        const std::span<const uint8> NewValue(New.data() + Begin, EndsScratch[i] - Begin);
        const std::span<const uint8> OldValue = S.Value(i);
        if (NewValue.size() == OldValue.size() &&
            (NewValue.empty() || std::memcmp(NewValue.data(), OldValue.data(), NewValue.size()) == 0))
          continue;
        S.ChangedAt[i] = Gen;
        ChangedScratch.emplace_back(uint16(s), uint16(i));
      }
    }
    ValuesScratch.SwapBytes(S.Bytes);
    S.Ends.swap(EndsScratch);
    S.RefEnds.swap(RefEndsScratch);
    S.Refs.swap(RefsScratch);
  }
  if (ChangedScratch.empty()) return false;
  Snap.Generation = Gen;
  Snap.LastChanged.swap(ChangedScratch);
  return true;
}

void UNetDriver::ServerReplicateActors(float DeltaSeconds) {
  UWorld* W = World.Get();
  if (!bServer || !W) return;
  if (std::isfinite(DeltaSeconds) && DeltaSeconds > 0.f) Now += DeltaSeconds;
  ++Frame;
  CloseLateJoiners();
  bInPass = true;
  for (auto& C : Connections)
    if (C && C->bJoined) SettleTimedOut(C.Get());

  // Once per actor, whoever watches it: serialise it when due, and see whether
  // what its relevancy depends on moved.
  PassActors.assign(W->GetActors().begin(), W->GetActors().end());
  Pass.clear();
  PassWork.clear();
  MoversThisFrame = 0;
  for (auto& AP : PassActors) {
    AActor* A = AP.Get();
    if (!IsValid(A) || !A->bReplicates || !A->HasAuthority() || A->IsActorBeingDestroyed()) continue;
    const FNetGUID G = AssignGUID(A);
    FRepSnapshot& Snap = SnapshotFor(A, G);
    // An actor no faster than the movement takes its turns on the movement's
    // send ticks, so its updates share the tick's datagram.
    const bool bOnTick = bMoveSendTick || UpdatePeriod(A) < double(MoveSendInterval) - 1e-6;
    if (Now + 1e-9 >= Snap.NextUpdateAt && bOnTick) {
      if (Snap.SerialisedFrame != Frame) Serialise(A, Snap);
      // The next turn counts from this one's, so the rate holds on average,
      // but never from before now, so a late turn does not bring a burst.
      Snap.NextUpdateAt = std::max(Snap.NextUpdateAt + UpdatePeriod(A), Now);
    }
    UNetConnection* Owner = GetOwningConnection(A);
    const int32 OwnerId = Owner ? Owner->ConnectionId : -1;
    const bool bStructural = !Snap.bPassed || OwnerId != Snap.OwnerConnId ||
                             A->bAlwaysRelevant != Snap.bAlwaysRelevant ||
                             A->bOnlyRelevantToOwner != Snap.bOnlyRelevantToOwner;
    Snap.bPassed = true;
    Snap.OwnerConnId = OwnerId;
    Snap.bAlwaysRelevant = A->bAlwaysRelevant;
    Snap.bOnlyRelevantToOwner = A->bOnlyRelevantToOwner;
    // Changes found by a serialisation between passes (an actor opened for a
    // newcomer) count as well.
    const bool bChanged = Snap.Generation != Snap.PassGeneration;
    Snap.PassGeneration = Snap.Generation;
    Pass.push_back({A, G, &Snap, bStructural});
    if (bStructural || bChanged) PassWork.push_back(Pass.size() - 1);
    if (Cast<ACharacter>(A)) {
      ServerPrepareMovement(A, G, MoversThisFrame++);
    }
  }

  // Then per connection, only what moved: so a still world costs each
  // connection nothing but its own character's movement check.
  for (auto& CP : Connections) {
    UNetConnection* C = CP.Get();
    if (!C || !C->bJoined) continue;
    if (C->bNeedsFullPass) {
      C->bNeedsFullPass = false;
      for (FPassEntry E : Pass) {
        E.bStructural = true;
        ConsiderActor(C, E);
      }
    } else {
      for (size_t i : PassWork) ConsiderActor(C, Pass[i]);
    }
    // What a lost update carried goes again now, the actor due or not.
    for (size_t i = 0; i < C->Resends.size(); ++i) {
      const FNetGUID G = C->Resends[i];
      auto It = C->OpenActors.find(G);
      auto S = Snapshots.find(G);
      AActor* A = FindActorByGUID(G);
      if (It != C->OpenActors.end() && It->second.bResend && S != Snapshots.end() && IsValid(A))
        WriteChanges(C, A, G, S->second, It->second);
    }
    C->Resends.clear();
    // Property updates wait for the movement's send tick, so one datagram a
    // tick carries both; the update takes its number before the movement does.
    if (bMoveSendTick) FlushProps(C, false);
    if (bMoveSendTick) {
      ServerSendMovements(C);
      FlushMoves(C);
    }
  }
  bInPass = false;
}

void UNetDriver::ConsiderActor(UNetConnection* C, const FPassEntry& E) {
  auto It = C->OpenActors.find(E.GUID);
  if (E.bStructural) {
    if (!IsRelevant(E.Actor, C)) {
      if (It != C->OpenActors.end()) SendDestroy(C, E.GUID);
      return;
    }
    if (It == C->OpenActors.end()) {
      OpenActor(C, E.Actor);
      return;
    }
    const bool bOwned = E.Snap->OwnerConnId == C->ConnectionId;
    if (It->second.bOwned != bOwned) {
      It->second.bOwned = bOwned;
      It->second.SentMoves.Clear();  // its movement starts again from a whole state
      if (Cast<ACharacter>(E.Actor)) C->UnsettleMove(E.GUID, It->second);
      It->second.bRecheck = true;  // owner-only and skip-owner values change hands
      FArchive Ar;
      FOwnerMessage M{E.GUID, bOwned};
      M.Serialize(Ar);
      SendTo(C, ENetMessageKind::ActorOwner, Ar.TakeBytes(), true);
    }
  } else if (It == C->OpenActors.end()) {
    return;  // not relevant here
  }
  WriteChanges(C, E.Actor, E.GUID, *E.Snap, It->second);
}

void UNetDriver::OpenActor(UNetConnection* C, AActor* A) {
  FNetGUID G = AssignGUID(A);
  if (C->OpenActors.count(G) || Opening.count(G)) return;
  Opening.insert(G);
  FRepSnapshot& Snap = SnapshotFor(A, G);
  // A newcomer gets the values as they are now, not as of the actor's last turn.
  if (!bInPass || Snap.SerialisedFrame != Frame) Serialise(A, Snap);
  // Values waiting for the tick predate the spawn: they go first, so the
  // first update that may touch the actor is the next one.
  FlushProps(C, false);
  FSpawnMessage M;
  M.GUID = G;
  M.FirstUpdate = C->NextUpdate;
  M.ClassPath = A->GetClass()->GetPathName();
  if (A->IsNetStartupActor()) M.StartupName = A->GetName();
  M.bOwnedByReceiver = GetOwningConnection(A) == C;
  M.Location = A->GetActorLocation();
  M.Rotation = A->GetActorRotation();
  SubObjectsOf(A, SubScratch);
  for (size_t i = 1; i < SubScratch.size(); ++i) M.ComponentNames.push_back(SubScratch[i]->GetName());
  auto& State = C->OpenActors[G];  // marks it open for the codec's bookkeeping
  State = {};
  State.bOwned = M.bOwnedByReceiver;
  State.SeenGeneration = Snap.Generation;
  State.Subs.resize(Snap.Subs.size());
  if (Cast<ACharacter>(A)) C->UnsettleMove(G, State);  // its movement starts with a whole state
  FArchive Body;
  std::vector<AActor*> NeedOpen;
  for (size_t s = 0; s < Snap.Subs.size(); ++s) {
    const FRepSnapshot::FSub& S = Snap.Subs[s];
    const auto& Props = S.Class->GetReplicatedProperties();
    auto& CS = State.Subs[s];
    CS.Sent.resize(Props.size());
    CS.SentIn.assign(Props.size(), 0);
    CS.Flags.assign(Props.size(), 0);
    uint32 Count = 0;
    for (const FRepPropertyInfo* R : Props) Count += SendsTo(R->Condition, State.bOwned, true);
    Body.WriteVarU(s);
    Body.WriteVarU(Count);
    for (size_t i = 0; i < Props.size(); ++i) {
      if (!SendsTo(Props[i]->Condition, State.bOwned, true)) continue;
      FPropsEntry Entry{uint16(i), S.Value(i)};
      Entry.Serialize(Body);
      CS.Sent[i].assign(Entry.Value.begin(), Entry.Value.end());
      CS.Flags[i] = UNetConnection::FSubObjectState::HasSent;
      for (uint32 r = i ? S.RefEnds[i - 1] : 0; r < S.RefEnds[i]; ++r)
        if (AActor* B = FindActorByGUID(S.Refs[r]); B && !C->OpenActors.count(S.Refs[r])) NeedOpen.push_back(B);
    }
  }
  M.InitialProps = Body.TakeBytes();
  FArchive Ar;
  M.Serialize(Ar);
  SendTo(C, ENetMessageKind::ActorSpawn, Ar.TakeBytes(), true);
  // What the new actor points at follows it; the client fills those references
  // in as they arrive, before the newcomers begin play.
  for (AActor* B : NeedOpen)
    if (IsValid(B) && B != A && IsRelevant(B, C)) OpenActor(C, B);
  Opening.erase(G);
}

// An actor a value names must be open on the connection before the value goes.
void UNetDriver::OpenReferenced(UNetConnection* C, AActor* From, const FRepSnapshot::FSub& S, size_t Rep) {
  for (uint32 r = Rep ? S.RefEnds[Rep - 1] : 0; r < S.RefEnds[Rep]; ++r) {
    if (C->OpenActors.count(S.Refs[r])) continue;
    AActor* B = FindActorByGUID(S.Refs[r]);
    if (IsValid(B) && B != From && IsRelevant(B, C)) OpenActor(C, B);
  }
}

// Puts into C's ActorProps message the values of A that C has not been sent:
// those changed since C last looked, those a lost update carried, and, after
// an ownership change, any the condition now lets through.
void UNetDriver::WriteChanges(UNetConnection* C, AActor* A, FNetGUID G, FRepSnapshot& Snap,
                              UNetConnection::FActorState& State) {
  using FSubState = UNetConnection::FSubObjectState;
  if (!State.bRecheck && !State.bResend && State.SeenGeneration == Snap.Generation) return;
  // One generation behind with nothing owed, the usual case: only what the
  // newest generation changed needs a look.
  const bool bJustNewest = !State.bRecheck && !State.bResend && State.SeenGeneration + 1 == Snap.Generation;
  size_t Newest = 0;  // into Snap.LastChanged
  if (State.Subs.size() < Snap.Subs.size()) State.Subs.resize(Snap.Subs.size());
  for (size_t s = 0; s < Snap.Subs.size(); ++s) {
    const FRepSnapshot::FSub& S = Snap.Subs[s];
    if (!S.Class) continue;
    const auto& Props = S.Class->GetReplicatedProperties();
    FSubState& CS = State.Subs[s];
    if (CS.Sent.size() < Props.size()) {
      CS.Sent.resize(Props.size());
      CS.SentIn.resize(Props.size(), 0);
      CS.Flags.resize(Props.size(), 0);
    }
    BlockScratch.Clear();
    BlockReps.clear();
    auto Consider = [&](size_t i) {
      const bool bResend = CS.Flags[i] & FSubState::Resend;
      if (!bResend && !State.bRecheck && S.ChangedAt[i] <= State.SeenGeneration) return;
      CS.Flags[i] &= uint8(~FSubState::Resend);
      if (!SendsTo(Props[i]->Condition, State.bOwned, false)) return;
      const std::span<const uint8> Value = S.Value(i);
      if (!bResend && (CS.Flags[i] & FSubState::HasSent) && SameBytes(Value, CS.Sent[i])) return;
      OpenReferenced(C, A, S, i);
      FPropsEntry Entry{uint16(i), Value};
      Entry.Serialize(BlockScratch);
      BlockReps.push_back(uint16(i));
    };
    if (bJustNewest) {
      for (; Newest < Snap.LastChanged.size() && Snap.LastChanged[Newest].first == s; ++Newest)
        Consider(Snap.LastChanged[Newest].second);
    } else {
      for (size_t i = 0; i < Props.size(); ++i) Consider(i);
    }
    if (BlockReps.empty()) continue;
    const FPropsBlockHeader Header{G, uint16(s), uint32(BlockReps.size())};
    const size_t BlockBytes =
        NetWire::VarUSize(G) + NetWire::VarUSize(s) + NetWire::VarUSize(BlockReps.size()) + BlockScratch.Tell();
    if (C->PropsOut.Tell() > 0 && C->PropsOut.Tell() + BlockBytes > PropsMessageBudget) FlushProps(C, false);
    if (C->PropsOut.Tell() == 0) {
      FPropsHeader H{C->NextUpdate};
      H.Serialize(C->PropsOut);
    }
    // Alone and still too big for a datagram: this one goes on the reliable stream.
    const bool bReliable = C->PropsOut.Tell() + BlockBytes > PropsMessageBudget;
    FPropsBlockHeader(Header).Serialize(C->PropsOut);
    C->PropsOut.WriteBytes(BlockScratch.GetBytes().data(), BlockScratch.Tell());
    for (uint16 i : BlockReps) {
      const std::span<const uint8> Value = S.Value(i);
      CS.Sent[i].assign(Value.begin(), Value.end());
      CS.SentIn[i] = C->NextUpdate;
      CS.Flags[i] = FSubState::HasSent;
      if (!bReliable) C->InFlightValues.push_back({G, uint16(s), i});
    }
    if (bReliable) FlushProps(C, true);
  }
  State.SeenGeneration = Snap.Generation;
  State.bRecheck = false;
  State.bResend = false;
}

void UNetDriver::FlushProps(UNetConnection* C, bool bReliable) {
  if (C->PropsOut.Tell() == 0) return;
  const uint32 Update = C->NextUpdate++;
  std::vector<uint8> Payload(C->PropsOut.GetBytes());
  C->PropsOut.Clear();
  if (!bReliable) C->InFlight.push_back({Update, Now, C->PropsOutValuesBegin, C->InFlightValues.size(), false});
  C->PropsOutValuesBegin = C->InFlightValues.size();
  C->PropertyBytesSent += Payload.size();
  ++C->PropertyUpdatesSent;
  SendTo(C, ENetMessageKind::ActorProps, std::move(Payload), bReliable);
}

bool UNetDriver::HandlePropsAck(UNetConnection* From, FArchive& Ar) {
  FPropsAckMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  TakeAck(From, M);
  return true;
}

// Alone or riding with the client's moves.
void UNetDriver::TakeAck(UNetConnection* From, const FPropsAckMessage& M) {
  // Acknowledges what was never sent: a client fed something it took for
  // an update. Nothing of it is believed; the link goes on.
  if (M.Newest >= From->NextUpdate) {
    ++Counters.StrayAcks;
    return;
  }
  for (uint32 Back = 0; Back <= AckWindow && Back < M.Newest; ++Back) {
    if (Back != 0 && ((M.Missed >> (Back - 1)) & 1u)) continue;
    const uint32 U = M.Newest - Back;
    const size_t Slot = U % From->AckedUpdates.size();
    if (From->AckedUpdates[Slot] == U) continue;
    From->AckedUpdates[Slot] = U;
    // States sent in this slot's updates just became acknowledged, or stopped being.
    RecheckMovesIn(From, Slot, true);
  }
  SettleUpdates(From, M.Newest, M.Missed);
}

uint32 UNetConnection::NewestAckedMoves() const {
  for (uint32 U = NextUpdate - 1, k = 0; U > 0 && k < MoveUpdates.size(); --U, ++k)
    if (MoveUpdates[U % MoveUpdates.size()] == U && IsAcked(U)) return U;
  return 0;
}

void UNetDriver::SettleUpdates(UNetConnection* C, uint32 Newest, uint32 Missed) {
  for (size_t k = C->InFlightHead; k < C->InFlight.size(); ++k) {
    UNetConnection::FSentUpdate& U = C->InFlight[k];
    if (U.Update > Newest) break;
    if (U.bSettled) continue;
    const uint32 Back = Newest - U.Update;
    if (Back == 0 || (Back <= AckWindow && !((Missed >> (Back - 1)) & 1u))) {
      U.bSettled = true;
      if (Back == 0) C->SmoothedRtt += ((Now - U.SentAt) - C->SmoothedRtt) * 0.125;
    } else if (Back >= LossReorderSlack) {
      U.bSettled = true;
      LoseUpdate(C, U);
    }
  }
  CompactInFlight(C);
}

void UNetDriver::SettleTimedOut(UNetConnection* C) {
  const double Timeout = std::max(MinResendSeconds, 2.0 * C->SmoothedRtt);
  for (size_t k = C->InFlightHead; k < C->InFlight.size(); ++k) {
    UNetConnection::FSentUpdate& U = C->InFlight[k];
    if (Now - U.SentAt <= Timeout) break;  // the rest are younger
    if (U.bSettled) continue;
    U.bSettled = true;
    LoseUpdate(C, U);
  }
  CompactInFlight(C);
}

// The values U carried go again, unless a newer send of them is on its way.
void UNetDriver::LoseUpdate(UNetConnection* C, const UNetConnection::FSentUpdate& U) {
  ++C->PropertyUpdatesLost;
  for (size_t v = U.ValuesBegin; v < U.ValuesEnd; ++v) {
    const UNetConnection::FSentValue& SV = C->InFlightValues[v];
    auto It = C->OpenActors.find(SV.GUID);
    if (It == C->OpenActors.end() || SV.Sub >= It->second.Subs.size()) continue;
    auto& CS = It->second.Subs[SV.Sub];
    if (SV.RepIndex >= CS.SentIn.size() || CS.SentIn[SV.RepIndex] != U.Update) continue;
    CS.Flags[SV.RepIndex] |= UNetConnection::FSubObjectState::Resend;
    if (!It->second.bResend) {
      It->second.bResend = true;
      C->Resends.push_back(SV.GUID);
    }
  }
}

void UNetDriver::CompactInFlight(UNetConnection* C) {
  auto& Updates = C->InFlight;
  while (C->InFlightHead < Updates.size() && Updates[C->InFlightHead].bSettled) ++C->InFlightHead;
  // Settled ones go in batches, so this stays cheap.
  if (C->InFlightHead == 0 || (C->InFlightHead < Updates.size() && C->InFlightHead < 64)) return;
  const size_t Drop =
      C->InFlightHead < Updates.size() ? Updates[C->InFlightHead].ValuesBegin : C->PropsOutValuesBegin;
  Updates.erase(Updates.begin(), Updates.begin() + std::ptrdiff_t(C->InFlightHead));
  C->InFlightValues.erase(C->InFlightValues.begin(), C->InFlightValues.begin() + std::ptrdiff_t(Drop));
  for (auto& U : Updates) {
    U.ValuesBegin -= Drop;
    U.ValuesEnd -= Drop;
  }
  C->PropsOutValuesBegin -= Drop;
  C->InFlightHead = 0;
}

void UNetDriver::OnActorDestroyed(AActor* A) {
  FNetGUID G = GetGUID(A);
  if (!G) return;
  Predictions.erase(G);
  ServerMoves.erase(G);
  RemoteMoves.erase(G);
  if (bServer) {
    for (auto& C : Connections)
      if (C && C->OpenActors.count(G)) SendDestroy(C.Get(), G);
    Snapshots.erase(G);
  } else {
    ClientActors.erase(G);
    GoneActors.insert(G);
  }
  ActorsByGUID.erase(G);
  GUIDsByActor.erase(A);
}

// ---- client ---------------------------------------------------------------------------

bool UNetDriver::HandleSpawn(FArchive& Ar) {
  FSpawnMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  if (M.FirstUpdate > AckNewest + MaxUpdateJump) return false;
  UWorld* W = World.Get();
  if (FindActorByGUID(M.GUID)) return true;  // already here
  // An actor this machine will not have: its updates are passed over, not waited for.
  if (!W) {
    GoneActors.insert(M.GUID);
    return true;
  }
  UClass* Class = FTypeRegistry::Get().FindClass(M.ClassPath);
  if (!Class || !Class->IsChildOf(AActor::StaticClass()) || Class->IsAbstract()) {
    ++Counters.UnknownActors;
    GoneActors.insert(M.GUID);
    QB_LOG(Net, Warning, "the server opened an actor of unknown class '{}'", qb::Excerpt(M.ClassPath));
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
    if (!A) {
      GoneActors.insert(M.GUID);
      return true;
    }
  }
  A->SetRole(M.bOwnedByReceiver ? ENetRole::AutonomousProxy : ENetRole::SimulatedProxy);
  A->SetRemoteRoleForBackwardsCompat(ENetRole::Authority);
  ActorsByGUID[M.GUID] = A;
  GUIDsByActor[A] = M.GUID;
  GoneActors.erase(M.GUID);
  // Updates sent before this spawn carry older values than it does.
  FClientActor& Mine = ClientActors[M.GUID];
  Mine.SetBy.clear();
  for (UObject* Sub : SubObjectsOf(A))
    Mine.SetBy.emplace_back(Sub->GetClass()->GetReplicatedProperties().size(), M.FirstUpdate);
  BindPredictedMovement(A);
  if (auto* PC = Cast<APlayerController>(A); PC && M.bOwnedByReceiver) {
    PC->SetAsLocalPlayerController(true);
    W->AddPlayerController(PC);
  }
  if (M.bOwnedByReceiver && !A->IsA<APlayerController>()) A->SetOwner(W->GetFirstPlayerController());
  // Initial properties: [sub][count][entry]... per sub-object.
  FArchive Props(M.InitialProps);
  FRefCodec Codec(*this, nullptr);
  const size_t NotifiesBefore = Notifies.size();
  while (Props.Remaining() > 0 && !Props.IsError()) {
    uint32 Sub = 0, Count = 0;
    NetSerializeVarU(Props, Sub);
    NetSerializeVarU(Props, Count);
    if (Props.IsError() || Sub > 0xFFFF || !ApplyEntries(A, uint16(Sub), Count, 0, Props, Codec)) {
      Notifies.resize(NotifiesBefore);
      return false;
    }
  }
  if (Props.IsError()) return false;
  RunNotifies();
  RetryUnmapped();  // references to this actor resolve before it begins play
  if (bSpawned) W->FinishSpawning(A);
  return true;
}

bool UNetDriver::HandleProps(FArchive& Ar) {
  FPropsHeader H;
  if (!H.Serialize(Ar) || H.Update > AckNewest + MaxUpdateJump) return false;
  FRefCodec Codec(*this, nullptr);
  bool bAcknowledge = true;
  const size_t NotifiesBefore = Notifies.size();
  while (Ar.Remaining() > 0) {
    FPropsBlockHeader B;
    bool bOk = B.Serialize(Ar);
    AActor* A = bOk ? FindActorByGUID(B.GUID) : nullptr;
    if (bOk && !A) {
      // Gone, or its spawn is still on the way: pass its values over. In the
      // second case the update stays unacknowledged, so they come again.
      ++Counters.UnknownActors;
      if (!GoneActors.count(B.GUID)) bAcknowledge = false;
      for (uint32 i = 0; i < B.Count && bOk; ++i) {
        FPropsEntry E;
        bOk = E.Serialize(Ar);
      }
    } else if (bOk) {
      bOk = ApplyEntries(A, B.SubObject, B.Count, H.Update, Ar, Codec);
    }
    if (!bOk) {
      Notifies.resize(NotifiesBefore);
      return false;
    }
  }
  RunNotifies();
  if (bAcknowledge) NoteApplied(H.Update);
  return true;
}

// Reads Count entries for one sub-object and applies each value newer than
// the one there (Update 0: the spawn's, always applied); notifications of
// what changed wait in Notifies until the whole message is in.
bool UNetDriver::ApplyEntries(AActor* A, uint16 Sub, uint32 Count, uint32 Update, FArchive& Ar, FRefCodec& Codec) {
  if (Count > MaxPropsPerBlock) return false;
  auto Subs = SubObjectsOf(A);
  if (Sub >= Subs.size()) return false;
  UObject* Obj = Subs[Sub];
  const auto& Props = Obj->GetClass()->GetReplicatedProperties();
  const FNetGUID G = GetGUID(A);
  std::vector<uint32>* SetBy = nullptr;
  if (Update) {
    FClientActor& Mine = ClientActors[G];
    if (Mine.SetBy.size() <= Sub) Mine.SetBy.resize(size_t(Sub) + 1);
    SetBy = &Mine.SetBy[Sub];
    if (SetBy->size() < Props.size()) SetBy->resize(Props.size(), 0);
  }
  for (uint32 i = 0; i < Count; ++i) {
    FPropsEntry E;
    if (!E.Serialize(Ar) || E.RepIndex >= Props.size()) return false;
    if (SetBy) {
      // One update may carry a value twice (frames between send ticks): the later wins.
      uint32& Last = (*SetBy)[E.RepIndex];
      if (Update < Last) {
        ++Counters.StaleValues;  // a newer value is already here
        continue;
      }
      Last = Update;
    }
    const FRepPropertyInfo* R = Props[E.RepIndex];
    FArchive Value(E.Value);
    Codec.bUnmapped = false;
    Value.ObjectCodec = &Codec;
    bool bChanged = false;
    if (!ApplyValue(Obj, R, Value, Codec, bChanged) || Value.Remaining() != 0) return false;
    // A newer value replaces any that waited for an actor.
    std::erase_if(Unmapped, [&](const FUnmapped& U) { return U.GUID == G && U.Sub == Sub && U.RepIndex == E.RepIndex; });
    if (Codec.bUnmapped) Unmapped.push_back({G, Sub, E.RepIndex, std::vector<uint8>(E.Value.begin(), E.Value.end())});
    if (bChanged) Notifies.emplace_back(Obj, R);
  }
  return true;
}

void UNetDriver::RunNotifies() {
  // A notification may cause more (a nested spawn); those run in this loop too.
  for (size_t i = 0; i < Notifies.size(); ++i) {
    UObject* Obj = Notifies[i].first.Get();
    const FRepPropertyInfo* R = Notifies[i].second;
    if (IsValid(Obj) && R->Notify) R->Notify(Obj);
  }
  Notifies.clear();
}

void UNetDriver::NoteApplied(uint32 Update) {
  if (Update > AckNewest) {
    const uint32 Shift = Update - AckNewest;
    AckMask = Shift >= 32 ? 0 : AckMask << Shift;
    if (AckNewest && Shift <= 32) AckMask |= 1u << (Shift - 1);
    AckNewest = Update;
  } else if (Update < AckNewest && AckNewest - Update <= 32) {
    AckMask |= 1u << (AckNewest - Update - 1);
  }
  bAckDue = true;
}

FPropsAckMessage UNetDriver::TakeDueAck() {
  AckWaited = 0.f;
  bAckDue = false;
  // Updates before the first never existed: nothing to report missing there.
  const uint32 Existing = AckNewest > 32 ? ~0u : (1u << (AckNewest - 1)) - 1;
  return {AckNewest, ~AckMask & Existing};
}

void UNetDriver::ClientSendAcks(float DeltaSeconds) {
  const bool bWithMoves = bMovesSentThisFrame;
  bMovesSentThisFrame = false;
  if (bServer || !bAckDue || !SendHook) return;
  // The states come at the rate the moves go, and a due acknowledgement
  // rides in the moves (ClientSendMoves): a little wait for them saves a
  // message and a datagram each time. What was applied after this frame's
  // moves went goes at once, in the same datagram.
  AckWaited += std::isfinite(DeltaSeconds) && DeltaSeconds > 0.f ? DeltaSeconds : 0.f;
  if (!bWithMoves && AckWaited < AckDelay - 1.e-4f) return;
  FPropsAckMessage M = TakeDueAck();
  FArchive Ar;
  M.Serialize(Ar);
  SendHook(ServerConnId, ENetMessageKind::PropsAck, Ar.TakeBytes(), false);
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
  ClientActors.erase(M.GUID);
  GoneActors.insert(M.GUID);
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
