/*
 * Mirrors the actors of a server's world on its clients and carries remote calls both ways. After
 * a world tick the server goes through the joined connections, opens the relevant actors a client
 * lacks, sends property values whose encoding differs from the last one sent, and closes actors
 * that stopped being relevant. The client turns those messages into spawned, updated or destroyed
 * copies filed under the server's net ids, and keeps references to actors that have not arrived
 * until a later spawn resolves them. Both ends must number an actor's sub-objects alike, since
 * messages carry just the index. A connection takes part once HandleJoin has matched its map, and
 * SetWorld drops what belonged to the previous world.
 */
#include "engine/net/NetDriver.h"

#include "engine/gameframework/GameModeBase.h"

namespace {
// How an object reference travels: nothing, an actor (or one of its
// replicated components) by NetGUID, or an asset by path.
enum class ERefKind : uint8 { Null = 0, Actor = 1, Asset = 2 };
// Upper bound on the count ApplyProps accepts for one sub-object: 1024 passes, 1025 fails the
// message before its loop starts.
constexpr uint32 MaxPropsPerMessage = 1024;
}  // namespace

// Turns object pointers into something the other machine can look up. While writing it also
// collects the actors the receiver does not have yet, and while reading it notes references that
// could not be resolved, so the caller can open or retry them.
class UNetDriver::FRefCodec : public IObjectRefCodec {
 public:
  FRefCodec(UNetDriver& D, UNetConnection* C) : Driver(D), Conn(C) {}
  void WriteObject(FArchive& Ar, const UObject* Obj) override {
    // Null and invalid objects both travel as a single Null byte, so the code below can use Obj
    // freely.
    if (!IsValid(Obj)) return Ar.WritePod<uint8>(uint8(ERefKind::Null));
    const AActor* A = Cast<AActor>(Obj);
    uint16 Sub = 0;
    if (!A)
      if (auto* Comp = Cast<UActorComponent>(Obj)) {
        // A component is named by its owner's id plus its place in SubObjectsOf. With sub-objects
        // {actor, mesh, weapon}, weapon travels as Sub 2. A component missing from that list, such
        // as one that does not replicate, loses its actor here and falls through to the asset
        // test.
        A = Comp->GetOwner();
        auto Subs = A ? Driver.SubObjectsOf(const_cast<AActor*>(A)) : std::vector<UObject*>{};
        auto it = std::find(Subs.begin(), Subs.end(), Obj);
        if (it == Subs.end()) A = nullptr;
        else Sub = uint16(it - Subs.begin());
      }
    if (A && A->bReplicates) {
      // The server may number an actor at the moment it is first mentioned. A client can just look
      // up an id the server gave out, and gets 0 for an actor the server never announced to it.
      FNetGUID G = Driver.bServer ? Driver.AssignGUID(const_cast<AActor*>(A)) : Driver.GetGUID(A);
      if (G) {
        // The reference is written even though the receiver lacks the actor. The caller has to
        // open it from this list, or the id stays unresolved on the other side.
        if (Conn && !Conn->OpenActors.count(G)) NeedOpen.push_back(const_cast<AActor*>(A));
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
    Ar.WritePod<uint8>(uint8(ERefKind::Null));  // nothing the other side could find
  }
  UObject* ReadObject(FArchive& Ar) override {
    switch (ERefKind(Ar.ReadPod<uint8>())) {
      case ERefKind::Null: return nullptr;
      case ERefKind::Actor: {
        FNetGUID G = FNetGUID(Ar.ReadVarU());
        uint64 Sub = Ar.ReadVarU();
        AActor* A = Driver.FindActorByGUID(G);
        if (!A) {
          // An unknown id is not an error: the value reads as null, and the flag lets ApplyProps
          // keep the raw bytes for another attempt.
          bUnmapped = true;
          return nullptr;
        }
        if (Sub == 0) return A;
        auto Subs = Driver.SubObjectsOf(A);
        // An index past the end yields null without setting bUnmapped, so such a reference is not
        // retried.
        return Sub < Subs.size() ? Subs[Sub] : nullptr;
      }
      case ERefKind::Asset: {
        std::string Path = Ar.ReadString();
        return Ar.IsError() || Path.empty() ? nullptr : StaticLoadObject(UObject::StaticClass(), Path);
      }
    }
    // Reached for a kind byte outside the three known values; the archive is marked bad so that
    // the reader of the message can fail it.
    Ar.SetError();
    return nullptr;
  }
  UNetDriver& Driver;
  // The receiving connection when the server writes for it. Null when reading and when a client
  // writes, in which case NeedOpen stays empty.
  UNetConnection* Conn;
  // Actors met while writing that Conn has not opened, in writing order; one referenced twice is
  // listed twice, which OpenActor tolerates.
  std::vector<AActor*> NeedOpen;
  // Set by ReadObject and not cleared by it, so a caller that reads several values with one codec
  // must reset it before each.
  bool bUnmapped = false;
};

void UNetDriver::InitAsServer() { bServer = true; }

void UNetDriver::InitAsClient(int32 InServerConnId) {
  bServer = false;
  ServerConnId = InServerConnId;
}

// Moves the driver to another world, or to none when W is null. The old world's delegates go
// first, so its later ticks and destructions no longer reach this driver.
void UNetDriver::SetWorld(UWorld* W) {
  if (UWorld* Old = World.Get()) {
    Old->OnActorDestroyed.Remove(DestroyedHandle);
    Old->OnPostTick.Remove(PostTickHandle);
    // Cleared just when it still points here, so a driver that has since taken over the old world
    // keeps its place.
    if (Old->NetDriver.Get() == this) Old->NetDriver = nullptr;
  }
  World = W;
  // Everything keyed by net id refers to actors of the old world and goes with it. NextGUID is
  // left alone, so numbering continues where it was.
  ActorsByGUID.clear();
  GUIDsByActor.clear();
  Unmapped.clear();
  Predictions.clear();
  ServerMoves.clear();
  for (auto& C : Connections)
    if (C) C->OpenActors.clear();
  if (!W) return;
  W->NetDriver = this;
  // A world already marked as a dedicated server stays one; with any other mode, the server side
  // makes it a listen server.
  W->SetNetMode(bServer ? (W->GetNetMode() == ENetMode::DedicatedServer ? ENetMode::DedicatedServer : ENetMode::ListenServer)
                        : ENetMode::Client);
  DestroyedHandle = W->OnActorDestroyed.AddWeakLambda(this, [this](AActor* A) { OnActorDestroyed(A); });
  // Replication hangs on the end of the world tick, so it sends the values that tick ended with.
  // The callback does nothing on a client.
  PostTickHandle = W->OnPostTick.AddWeakLambda(this, [this](float Dt) {
    if (!bServer) return;
    ServerAddMoveTime(Dt);
    ServerReplicateActors();
  });
}

// ---- connections -------------------------------------------------------------------

UNetConnection* UNetDriver::AddClientConnection(int32 ConnId, const std::string& Address, const std::string& Options) {
  UNetConnection* C = NewObject<UNetConnection>(this);
  C->ConnectionId = ConnId;
  C->RemoteAddress = Address;
  C->LoginOptions = Options;
  Connections.push_back(C);
  return C;
}

void UNetDriver::RemoveClientConnection(int32 ConnId) {
  UNetConnection* C = FindConnection(ConnId);
  if (!C) return;
  // Logout comes before the pawn and the controller are destroyed, so the game mode still gets a
  // controller with its pawn. The connection leaves the list last.
  if (APlayerController* PC = C->PlayerController.Get()) {
    if (UWorld* W = World.Get())
      if (AGameModeBase* GM = W->GetAuthGameMode()) GM->Logout(PC);
    if (APawn* P = PC->GetPawn()) P->Destroy();
    PC->Destroy();
  }
  std::erase(Connections, TObjectPtr<UNetConnection>(C));
  C->MarkAsGarbage();
}

UNetConnection* UNetDriver::FindConnection(int32 ConnId) const {
  for (auto& C : Connections)
    if (C && C->ConnectionId == ConnId) return C.Get();
  return nullptr;
}

std::vector<UNetConnection*> UNetDriver::GetClientConnections() const {
  std::vector<UNetConnection*> Out;
  for (auto& C : Connections)
    if (C) Out.push_back(C.Get());
  return Out;
}

// ---- GUIDs and ownership -------------------------------------------------------------

FNetGUID UNetDriver::AssignGUID(AActor* A) {
  // Id 0 means "no id" throughout, so a null actor gets 0 and callers test the result as a
  // boolean. An actor that already has an id keeps it.
  if (!A) return 0;
  if (FNetGUID G = GetGUID(A)) return G;
  FNetGUID G = NextGUID++;
  ActorsByGUID[G] = A;
  GUIDsByActor[A] = G;
  return G;
}

FNetGUID UNetDriver::GetGUID(const AActor* A) const {
  auto it = GUIDsByActor.find(A);
  if (it == GUIDsByActor.end()) return 0;
  // The map is keyed by address: make sure it is still the same actor.
  auto a = ActorsByGUID.find(it->second);
  // A new actor can be allocated at the address of a dead one. The id counts just when the forward
  // map still leads to this very object; GetEvenIfGarbage lets an actor that is being destroyed
  // still find its id, which OnActorDestroyed needs.
  return a != ActorsByGUID.end() && a->second.GetEvenIfGarbage() == A ? it->second : 0;
}

AActor* UNetDriver::FindActorByGUID(FNetGUID G) const {
  auto it = ActorsByGUID.find(G);
  return it == ActorsByGUID.end() ? nullptr : it->second.Get();
}

// Ownership is decided by the player controller at the top of the actor's owner chain. The result
// is null when there is no such controller or when it has no network connection, as for a player
// sitting at the server.
UNetConnection* UNetDriver::GetOwningConnection(const AActor* A) const {
  if (!A) return nullptr;
  auto* PC = Cast<APlayerController>(A->GetNetOwningActor());
  return PC ? Cast<UNetConnection>(PC->GetNetConnection()) : nullptr;
}

// Defines the sub-object numbering used on the wire: 0 is the actor, then its valid replicated
// components in GetComponents order. Changing the order or the filter on one side alone would make
// properties and calls land on the wrong object.
std::vector<UObject*> UNetDriver::SubObjectsOf(AActor* A) const {
  std::vector<UObject*> Out{A};
  for (const auto& C : A->GetComponents())
    if (IsValid(C.Get()) && C->GetIsReplicated()) Out.push_back(C.Get());
  return Out;
}

bool UNetDriver::IsRelevant(AActor* A, UNetConnection* C) const {
  // An owner-only actor with no owning connection compares null with C, so it is relevant to
  // nobody.
  if (A->bOnlyRelevantToOwner) return GetOwningConnection(A) == C;
  return true;
}

// ---- server: replication -------------------------------------------------------------

void UNetDriver::SendTo(UNetConnection* C, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
  // Without a hook nothing is sent and the counters stay put. A client does not come through here,
  // as it holds no UNetConnection; it calls SendHook with ServerConnId.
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
    // Connections still loading the map are skipped; they get the actors from the first pass after
    // HandleJoin sets bJoined.
    if (!C || !C->bJoined) continue;
    for (auto& AP : Actors) {
      AActor* A = AP.Get();
      if (!IsValid(A) || !A->bReplicates || !A->HasAuthority() || A->IsActorBeingDestroyed()) continue;
      FNetGUID G = AssignGUID(A);
      bool bOpen = C->OpenActors.count(G) != 0;
      if (!IsRelevant(A, C)) {
        // An open actor that stops being relevant is destroyed on that client alone. Forgetting it
        // here means that a return to relevance spawns it again with a full set of properties.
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
        // The spawn body already holds the current properties, so change checks and movement for
        // this actor wait until the next pass.
        OpenActor(C, A);
        continue;
      }
      bool bOwned = GetOwningConnection(A) == C;
      auto& State = C->OpenActors[G];
      // The new ownership goes out before the properties, because State.bOwned decides which
      // conditions apply in ReplicateActor. An OwnerOnly value not yet sent to this client thus
      // follows in the same pass.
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

// Sends the spawn of A to C with its initial properties, then opens the actors those properties
// refer to, recursively. Does nothing when A is already open for C or is being opened.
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
  // The mark must come before the properties are written. If A points at B and B back at A,
  // writing B then finds A open and the recursion ends after two spawns.
  auto& State = C->OpenActors[G];  // marks it open for the codec's bookkeeping
  State.bOwned = M.bOwnedByReceiver;
  State.Subs.resize(Subs.size());
  std::vector<AActor*> NeedOpen;
  // This call fills M.InitialProps and hands back the references instead of opening them, since
  // the spawn of A has to be sent before theirs.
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
  // Components may have been added since the actor was opened, so the per-sub-object state grows
  // to match; existing entries keep what they hold.
  if (State.Subs.size() < Subs.size()) State.Subs.resize(Subs.size());
  FArchive InitialAr;
  std::vector<AActor*> NeedOpen;
  std::vector<std::pair<uint16, std::vector<uint8>>> Messages;
  for (size_t s = 0; s < Subs.size(); ++s) {
    UObject* Obj = Subs[s];
    const auto& Props = Obj->GetClass()->GetReplicatedProperties();
    auto& SubState = State.Subs[s];
    // Sized on first use. HasSent starts false, so a property without a history goes out whatever
    // its value.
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
    // The codec must be attached before the first Write, or object properties would have no way to
    // encode their references.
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
      // Start marks where this value begins in the shared buffer. If earlier values filled 12
      // bytes and this one adds 4, Bytes covers offsets 12 to 15. The span is taken after the
      // write because growing the buffer may move it.
      const size_t Start = Values.Tell();
      const size_t OpenStart = Codec.NeedOpen.size();
      R->Property->Write(Obj, Values);
      const std::span<const uint8> Bytes(Values.GetBytes().data() + Start, Values.Tell() - Start);
      std::vector<uint8>& Sent = SubState.Sent[R->RepIndex];
      // HasSent is needed beside the byte comparison because an empty Sent could also equal a
      // value that encodes to nothing. A spawn body skips the comparison and carries each value
      // its conditions allow.
      if (!bInitial && SubState.HasSent[R->RepIndex] && std::equal(Sent.begin(), Sent.end(), Bytes.begin(), Bytes.end()))
        continue;
      // Taken over just for values that are really sent; references in unchanged values are
      // dropped with them.
      NeedOpen.insert(NeedOpen.end(), Codec.NeedOpen.begin() + std::ptrdiff_t(OpenStart), Codec.NeedOpen.end());
      Sent.assign(Bytes.begin(), Bytes.end());
      SubState.HasSent[R->RepIndex] = true;
      Entries.WriteVarU(R->RepIndex);
      Entries.WriteBytes(Bytes.data(), Bytes.size());
      ++Count;
    }
    // In a spawn body a sub-object with nothing to send is still written, as its index and a count
    // of 0, which ApplyProps accepts.
    if (Count == 0 && !bInitial) continue;
    Body.WriteVarU(Count);
    Body.WriteBytes(Entries.GetBytes().data(), Entries.GetBytes().size());
    if (bInitial) {
      // The spawn body puts the index in front of each sub-object's block, since one archive holds
      // them all; separate messages carry it in FPropsHeader.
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

// Runs on both sides and drops what is stored under the actor's id. The id maps are cleared last,
// because the messages to the clients still need G.
void UNetDriver::OnActorDestroyed(AActor* A) {
  FNetGUID G = GetGUID(A);
  if (!G) return;
  Predictions.erase(G);
  ServerMoves.erase(G);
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

void UNetDriver::ServerNotifyTravel(const std::string& MapName, bool bSeamless) {
  FTravelMessage M{MapName, bSeamless};
  for (auto& C : Connections) {
    if (!C) continue;
    FArchive Ar;
    M.Serialize(Ar);
    SendTo(C.Get(), ENetMessageKind::Travel, Ar.TakeBytes(), true);
    // Replication and calls to this client stop until it reports the new map. The open actors are
    // forgotten without destroy messages, so the next join starts with fresh spawns.
    C->bJoined = false;
    C->OpenActors.clear();
  }
}

void UNetDriver::ClientSendJoin(const std::string& MapName) {
  if (bServer || !SendHook) return;
  FArchive Ar;
  FJoinMessage M{MapName};
  M.Serialize(Ar);
  SendHook(ServerConnId, ENetMessageKind::TravelDone, Ar.TakeBytes(), true);
}

// ---- remote calls ------------------------------------------------------------------

bool UNetDriver::Refuse(int32 ConnId, const std::string& What, const std::string& Rule) {
  ++Counters.RefusedCalls;
  if (UNetConnection* C = FindConnection(ConnId)) ++C->RefusedCalls;
  // The counters rise with each refusal, but the log line appears once per combination of call,
  // rule and connection, so a client repeating the same call cannot flood the log.
  if (LoggedRefusals.insert(What + "|" + Rule + "|" + std::to_string(ConnId)).second)
    QB_LOG(Net, Warning, "refused {} from connection {}: {}", What, ConnId, Rule);
  return true;  // a refusal is not a malformed message
}

// Decides where a call runs. RunLocally tells the caller to execute the function here; Handled
// means it was sent or dropped and must not run here. A multicast on the server does both: it is
// sent to the joined clients and also runs locally.
ERemoteDispatch UNetDriver::RouteRemoteCall(UObject* Target, const FFunctionInfo& F,
                                            const std::function<void(FArchive&)>& Pack) {
  AActor* A = Cast<AActor>(Target);
  if (!A)
    if (auto* Comp = Cast<UActorComponent>(Target)) A = Comp->GetOwner();
  if (!A) return ERemoteDispatch::RunLocally;

  // Packs the call for one receiver. C is null on a client, where the message goes to ConnId.
  // Returns false without sending if the actor has no id or Target is not among its sub-objects.
  auto Send = [&](UNetConnection* C, int32 ConnId) {
    FNetGUID G = bServer ? AssignGUID(A) : GetGUID(A);
    auto Subs = SubObjectsOf(A);
    auto it = std::find(Subs.begin(), Subs.end(), Target);
    if (!G || it == Subs.end()) return false;
    FRefCodec Codec(*this, C);
    FArchive Ar;
    Ar.ObjectCodec = &Codec;
    FCallHeader H{G, uint16(it - Subs.begin()), F.NetIndex};
    H.Serialize(Ar);
    // The arguments are packed before anything is opened, because the codec learns which actors
    // are needed by writing them. The finished call then waits in Ar while the spawns go out ahead
    // of it.
    Pack(Ar);
    if (C) {
      // The call's actor, and what its arguments point at, must be there first.
      if (!C->OpenActors.count(G) && IsRelevant(A, C)) OpenActor(C, A);
      for (AActor* B : Codec.NeedOpen)
        if (IsValid(B) && IsRelevant(B, C)) OpenActor(C, B);
      // Still not open means the actor is not relevant to this client, which could not find the
      // call's target.
      if (!C->OpenActors.count(G)) return false;
      SendTo(C, ENetMessageKind::RemoteCall, Ar.TakeBytes(), F.bReliable);
    } else if (SendHook) {
      SendHook(ConnId, ENetMessageKind::RemoteCall, Ar.TakeBytes(), F.bReliable);
    }
    return true;
  };

  if (bServer) {
    switch (F.Kind) {
      case EFunctionKind::Server: return ERemoteDispatch::RunLocally;
      case EFunctionKind::Client: {
        UNetConnection* C = GetOwningConnection(A);
        if (!C) {
          auto* PC = Cast<APlayerController>(A->GetNetOwningActor());
          // The player at the server has no connection, so a client call on that player's actors
          // runs right here.
          if (PC && PC->IsLocalController()) return ERemoteDispatch::RunLocally;
          QB_LOG(Net, Verbose, "client call {} on {} has no owning connection; dropped", F.Name, A->GetName());
          return ERemoteDispatch::Handled;
        }
        // A client that has not joined, or an actor that does not replicate, gets nothing. The
        // call still counts as handled, so it does not run on the server instead.
        if (C->bJoined && A->bReplicates) Send(C, C->ConnectionId);
        return ERemoteDispatch::Handled;
      }
      case EFunctionKind::Multicast:
        if (A->bReplicates)
          for (auto& C : Connections)
            if (C && C->bJoined && IsRelevant(A, C.Get())) Send(C.Get(), C->ConnectionId);
        return ERemoteDispatch::RunLocally;
      default: return ERemoteDispatch::RunLocally;
    }
  }
  // Client.
  if (F.Kind != EFunctionKind::Server) return ERemoteDispatch::RunLocally;
  if (!GetGUID(A)) {
    // A local-only actor: nobody else has it, the call is this machine's to run.
    return A->HasAuthority() ? ERemoteDispatch::RunLocally : ERemoteDispatch::Handled;
  }
  // Mirrors the ownership test in HandleCall, so a call the server would refuse is not sent at
  // all.
  if (A->GetLocalRole() != ENetRole::AutonomousProxy) {
    QB_LOG(Net, Verbose, "server call {} on {} which this client does not own; dropped", F.Name, A->GetName());
    return ERemoteDispatch::Handled;
  }
  Send(nullptr, ServerConnId);
  return ERemoteDispatch::Handled;
}

// ---- receiving -------------------------------------------------------------------

bool UNetDriver::ReceiveMessage(int32 ConnId, ENetMessageKind Kind, std::span<const uint8> Payload) {
  FArchive Ar(Payload);
  bool ok = false;
  UNetConnection* From = bServer ? FindConnection(ConnId) : nullptr;
  if (bServer) {
    // Returns before the common check at the end, so a message from an unknown connection is
    // neither counted nor logged as malformed.
    if (!From) return false;
    switch (Kind) {
      case ENetMessageKind::TravelDone: ok = HandleJoin(From, Ar); break;
      case ENetMessageKind::RemoteCall: ok = HandleCall(From, Ar); break;
      case ENetMessageKind::ClientMove: ok = HandleClientMove(From, Ar); break;
      default:
        QB_LOG(Net, Warning, "connection {} sent {}, which only a server sends", ConnId, LexToString(Kind));
        ok = false;
    }
  } else {
    switch (Kind) {
      case ENetMessageKind::ActorSpawn: ok = HandleSpawn(Ar); break;
      case ENetMessageKind::ActorProps: ok = HandleProps(Ar); break;
      case ENetMessageKind::ActorDestroy: ok = HandleDestroy(Ar); break;
      case ENetMessageKind::ActorOwner: ok = HandleOwner(Ar); break;
      case ENetMessageKind::MoveCorrect: ok = HandleMoveState(Ar); break;
      case ENetMessageKind::RemoteCall: ok = HandleCall(nullptr, Ar); break;
      case ENetMessageKind::Travel: {
        FTravelMessage M;
        ok = M.Serialize(Ar) && Ar.Remaining() == 0;
        if (ok && OnTravelRequested) OnTravelRequested(M);
        break;
      }
      default: ok = false;
    }
  }
  // Handlers return false just for messages that break the format or direction. Situations that
  // timing can cause, such as an unknown actor, return true and do not end up here.
  if (!ok) {
    ++Counters.MalformedMessages;
    QB_LOG(Net, Warning, "malformed {} message ({} bytes) from connection {}", LexToString(Kind), Payload.size(), ConnId);
  }
  return ok;
}

bool UNetDriver::HandleJoin(UNetConnection* C, FArchive& Ar) {
  FJoinMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  UWorld* W = World.Get();
  if (!W || !qb::EqualsIgnoreCase(M.MapName, W->GetMapName().ToString())) {
    QB_LOG(Net, Log, "connection {} joined map '{}' but the server is on '{}'; waiting", C->ConnectionId, M.MapName,
           W ? W->GetMapName().ToString() : "none");
    // The client may have finished loading a map the server has already left. The message is well
    // formed, so this returns true, and bJoined stays false until a join names the current map.
    return true;
  }
  // Set before the login, because RouteRemoteCall drops client calls for connections that have not
  // joined, and PostLogin may already make some.
  C->bJoined = true;
  AGameModeBase* GM = W->GetAuthGameMode();
  APlayerController* PC = C->PlayerController.Get();
  if (PC && PC->GetWorld() == W) {
    // Back from a seamless travel: the new map's controller takes over now.
    if (GM) {
      AController* AsController = PC;
      GM->HandleSeamlessTravelPlayer(AsController);
      // The pointer is read back after the call, so the connection follows whichever controller
      // the game mode left in it.
      C->PlayerController = Cast<APlayerController>(AsController);
    }
    return true;
  }
  if (!GM) return true;
  std::string Error;
  PC = GM->Login(C->LoginOptions, false, Error);
  if (!PC) {
    QB_LOG(Net, Warning, "connection {} was refused: {}", C->ConnectionId, Error);
    if (CloseHook) CloseHook(C->ConnectionId, Error);
    return true;
  }
  // Must precede PostLogin: GetOwningConnection finds the client through this link, and without it
  // client calls made there would have no receiver.
  PC->SetNetConnection(C);
  C->PlayerController = PC;
  GM->PostLogin(PC);
  return true;
}

bool UNetDriver::HandleCall(UNetConnection* From, FArchive& Ar) {
  FCallHeader H;
  if (!H.Serialize(Ar)) return false;
  AActor* A = FindActorByGUID(H.GUID);
  int32 ConnId = From ? From->ConnectionId : ServerConnId;
  if (!A) {
    ++Counters.UnknownActors;
    return true;  // it may have just been destroyed here
  }
  auto Subs = SubObjectsOf(A);
  // Both indices come from the sender and are checked before use. With 3 sub-objects, index 2 is
  // the last one accepted and 3 fails the message.
  if (H.SubObject >= Subs.size()) return false;
  UObject* Target = Subs[H.SubObject];
  const auto& Fns = Target->GetClass()->GetRemoteFunctions();
  if (H.FunctionIndex >= Fns.size()) return false;
  const FFunctionInfo* F = Fns[H.FunctionIndex];
  if (bServer) {
    if (F->Kind != EFunctionKind::Server)
      return Refuse(ConnId, F->Name + " on " + A->GetName(), "not a server call");
    // From must own the actor, judged by the server's own ownership data and not by what the
    // message says.
    if (GetOwningConnection(A) != From)
      return Refuse(ConnId, F->Name + " on " + A->GetName(), "the connection does not own the actor");
  } else if (F->Kind != EFunctionKind::Client && F->Kind != EFunctionKind::Multicast) {
    return false;
  }
  // An argument naming an actor unknown here reads as null. Calls are not kept for a retry as
  // property values are.
  FRefCodec Codec(*this, nullptr);
  Ar.ObjectCodec = &Codec;
  if (!bServer) return F->InvokeFromArchive(Target, Ar);
  // The previous pair is restored afterwards, so a call handled while another is running leaves
  // the outer one's record intact.
  auto Saved = std::pair(RunningClientCall, RunningClientCallTarget);
  RunningClientCall = F;
  RunningClientCallTarget = Target;
  bool Ok = F->InvokeFromArchive(Target, Ar);
  std::tie(RunningClientCall, RunningClientCallTarget) = Saved;
  return Ok;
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
    // A startup actor is already in the client's copy of the map and is taken over by name. One
    // with the right name but the wrong class is rejected, and a new actor is spawned instead.
    if (A && !A->IsA(Class)) A = nullptr;
  }
  if (!A) {
    FActorSpawnParameters P;
    // Deferred so that the initial properties are in place before FinishSpawning below completes
    // the actor. An actor taken over from the map skips that step, hence bSpawned.
    P.bDeferConstruction = true;
    if (!M.StartupName.empty()) P.Name = FName(M.StartupName);
    A = W->SpawnActor(Class, FTransform(M.Rotation, M.Location), P);
    bSpawned = true;
    if (!A) return true;
  }
  A->SetRole(M.bOwnedByReceiver ? ENetRole::AutonomousProxy : ENetRole::SimulatedProxy);
  A->SetRemoteRoleForBackwardsCompat(ENetRole::Authority);
  // Registered before the properties are read, so references to itself resolve and ApplyProps can
  // find the id under which to file unresolved values.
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
  // Leftover bytes mean that sender and receiver disagree about the layout, so the message counts
  // as malformed even though its values have been applied.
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
    // The codec is shared by the values of the message, so a reference left unresolved by the
    // previous value must not mark this one.
    Codec.bUnmapped = false;
    Ar.ObjectCodec = &Codec;
    bool bChanged = false;
    if (!ApplyValue(Obj, R, Ar, Codec, bChanged)) return false;
    // A newer value replaces any that waited for an actor.
    std::erase_if(Unmapped, [&](const FUnmapped& U) { return U.GUID == G && U.Sub == Sub && U.RepIndex == RepIndex; });
    if (Codec.bUnmapped) {
      // Keeps this value's encoded bytes, from Start to the current position, so RetryUnmapped can
      // decode it again without the message.
      auto Raw = Ar.ReadSince(Start);
      Unmapped.push_back({G, Sub, uint16(RepIndex), std::vector<uint8>(Raw.begin(), Raw.end())});
    }
    if (bChanged) Changed.push_back(R);
  }
  // Notifications wait until the whole block is applied, so a handler sees the sub-object's new
  // values together. The validity check covers a handler that destroys the object before the next
  // one runs.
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
  // A reference to an unknown actor that was null before encodes as Null both times, so no
  // notification runs yet. When the actor arrives, the retry sees Null turn into an id and
  // notifies then.
  bChanged = Before.GetBytes() != After.GetBytes();
  return true;
}

void UNetDriver::RetryUnmapped() {
  if (Unmapped.empty()) return;
  // The list is moved out first, because the loop puts entries that still wait back into Unmapped,
  // and a notification may lead to changes there too. Entries whose own actor has gone are
  // dropped.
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
  // Harmless when the destruction has already removed the id; an id that was not known here is
  // accepted as well.
  ActorsByGUID.erase(M.GUID);
  return true;
}

bool UNetDriver::HandleOwner(FArchive& Ar) {
  FOwnerMessage M;
  if (!M.Serialize(Ar) || Ar.Remaining() != 0) return false;
  AActor* A = FindActorByGUID(M.GUID);
  if (!A) return true;
  A->SetRole(M.bOwned ? ENetRole::AutonomousProxy : ENetRole::SimulatedProxy);
  // A controller is skipped because it is itself the root of ownership. Other actors are attached
  // to the local player's controller, or detached when ownership ends, so owner lookups on the
  // client agree with the new role.
  if (!A->IsA<APlayerController>()) A->SetOwner(M.bOwned ? World->GetFirstPlayerController() : nullptr);
  BindPredictedMovement(A);
  return true;
}

QB_IMPLEMENT_CLASS(UNetConnection, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UNetDriver, QB_PACKAGE_ENGINE, CLASS_None) {}
