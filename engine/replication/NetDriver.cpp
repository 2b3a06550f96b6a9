/*
 * Sets the driver up as server or client, ties it to a world and passes each incoming message to
 * the handler for its kind. SetWorld hooks the world's ticks, which from then on drive replication
 * on a server, and drawing and acknowledgements on a client; the role must be set before it, since
 * the net mode is taken from it. Connections outlive a change of world, while whatever is keyed by
 * actor or GUID does not. A connection counts as joined once HandleJoin has matched its map name
 * with the server's, and CloseLateJoiners closes those that take too long.
 */
#include "engine/replication/NetDriver.h"

#include "engine/core/InputLimits.h"
#include "engine/gameframework/GameModeBase.h"

namespace {
// %g leaves out trailing zeros: 30 becomes "30 s" and 2.5 becomes "2.5 s".
std::string SecondsText(float S) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%g s", double(S));
  return Buf;
}
}  // namespace

void UNetDriver::InitAsServer() {
  bServer = true;
  const float Configured = GetDefault<UNetDriver>()->JoinTimeoutSeconds;
  // NaN fails every comparison, so CloseLateJoiners would take it for no limit at all. Zero and
  // negative values are passed on, as they do mean no limit.
  if (std::isnan(Configured)) {
    QB_LOG(Net, Warning, "JoinTimeoutSeconds is not a number; using {} s", DefaultJoinTimeoutSeconds);
    JoinTimeoutSeconds = DefaultJoinTimeoutSeconds;
  } else {
    JoinTimeoutSeconds = Configured;
  }
}

void UNetDriver::InitAsClient(int32 InServerConnId) {
  bServer = false;
  ServerConnId = InServerConnId;
}

void UNetDriver::SetWorld(UWorld* W) {
  // The handlers call into this driver, so they come off the old world before the new one is
  // hooked. Its NetDriver is cleared only if no other driver has taken the place since.
  if (UWorld* Old = World.Get()) {
    Old->OnActorDestroyed.Remove(DestroyedHandle);
    Old->OnPostTick.Remove(PostTickHandle);
    Old->OnPreActorTick.Remove(PreTickHandle);
    if (Old->NetDriver.Get() == this) Old->NetDriver = nullptr;
  }
  World = W;
  // These tables name actors of the old world. NextGUID is not reset with them, so a number from
  // the old map is not given to an actor of the new one.
  ActorsByGUID.clear();
  GUIDsByActor.clear();
  Unmapped.clear();
  Predictions.clear();
  RemoteMoves.clear();
  ServerMoves.clear();
  Snapshots.clear();
  ClientActors.clear();
  GoneActors.clear();
  Notifies.clear();
  for (auto& C : Connections)
    if (C) C->ForgetActors();
  // A null world leaves the driver detached, with its tables already emptied.
  if (!W) return;
  W->NetDriver = this;
  W->SetNetMode(bServer ? (W->GetNetMode() == ENetMode::DedicatedServer ? ENetMode::DedicatedServer : ENetMode::ListenServer)
                        : ENetMode::Client);
  DestroyedHandle = W->OnActorDestroyed.AddWeakLambda(this, [this](AActor* A) { OnActorDestroyed(A); });
  PreTickHandle = W->OnPreActorTick.AddWeakLambda(this, [this](float Dt) {
    if (!bServer) ClientDrawRemoteMovement(Dt);
  });
  PostTickHandle = W->OnPostTick.AddWeakLambda(this, [this](float Dt) {
    if (!bServer) return ClientSendAcks(Dt);
    ServerAddMoveTime(Dt);
    // A single NaN added here would stay in the clock for good, so a bad or negative frame time
    // leaves it standing.
    if (std::isfinite(Dt) && Dt > 0.f) NetClock += Dt;
    ++MoveFrame;
    // Movement goes out on its own tick, every MoveSendInterval of game time.
    bMoveSendTick = NetClock - LastMoveSendTick >= double(MoveSendInterval) - 1.e-6;
    // Takes the clock's value instead of adding one interval, so a long frame of 0.2 s makes one
    // send tick and not four in a row to catch up.
    if (bMoveSendTick) LastMoveSendTick = NetClock;
    ServerReplicateActors(Dt);
  });
}

// ---- connections -------------------------------------------------------------------

void UNetConnection::ForgetActors() {
  // NextUpdate is left alone, so update numbers keep rising across maps and a late acknowledgement
  // cannot be mistaken for one of a new update.
  OpenActors.clear();
  InFlight.clear();
  InFlightHead = 0;
  InFlightValues.clear();
  PropsOutValuesBegin = 0;
  PropsOut.Clear();
  Resends.clear();
  MoveWork.clear();
  for (auto& L : MovesBySlot) L.clear();
  MovesBySlotKept.fill(0);
  bNeedsFullPass = true;
}

UNetConnection* UNetDriver::AddClientConnection(int32 ConnId, const std::string& Address, const std::string& Options) {
  UNetConnection* C = NewObject<UNetConnection>(this);
  C->ConnectionId = ConnId;
  C->RemoteAddress = Address;
  C->LoginOptions = Options;
  // The join time limit counts from here until a travel restarts it.
  C->JoinWaitStart = Now;
  Connections.push_back(C);
  return C;
}

void UNetDriver::RemoveClientConnection(int32 ConnId) {
  UNetConnection* C = FindConnection(ConnId);
  if (!C) return;
  if (APlayerController* PC = C->PlayerController.Get()) {
    // Logout runs while the controller and its pawn still exist; the pawn is reached through the
    // controller and so goes first.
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
  // 0 means no GUID; NextGUID starts at 1 and so never hands it out at first.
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
  // If a new actor sits at the address of a freed one, the weak pointer no longer matches and the
  // result is 0; AssignGUID then overwrites the stale entry with a new number. An actor being
  // destroyed still matches, so its GUID can be looked up.
  return a != ActorsByGUID.end() && a->second.GetEvenIfGarbage() == A ? it->second : 0;
}

AActor* UNetDriver::FindActorByGUID(FNetGUID G) const {
  auto it = ActorsByGUID.find(G);
  return it == ActorsByGUID.end() ? nullptr : it->second.Get();
}

UNetConnection* UNetDriver::GetOwningConnection(const AActor* A) const {
  if (!A) return nullptr;
  auto* PC = Cast<APlayerController>(A->GetNetOwningActor());
  return PC ? Cast<UNetConnection>(PC->GetNetConnection()) : nullptr;
}

void UNetDriver::SubObjectsOf(AActor* A, std::vector<UObject*>& Out) const {
  // Emptied first so that a caller can reuse one buffer. The actor is always element 0, ahead of
  // its replicated components.
  Out.clear();
  Out.push_back(A);
  for (const auto& C : A->GetComponents())
    if (IsValid(C.Get()) && C->GetIsReplicated()) Out.push_back(C.Get());
}

std::vector<UObject*> UNetDriver::SubObjectsOf(AActor* A) const {
  std::vector<UObject*> Out;
  SubObjectsOf(A, Out);
  return Out;
}

bool UNetDriver::IsRelevant(AActor* A, UNetConnection* C) const {
  // bAlwaysRelevant wins over bOnlyRelevantToOwner when both are set.
  if (A->bAlwaysRelevant || !A->bOnlyRelevantToOwner) return true;
  return GetOwningConnection(A) == C;
}

void UNetDriver::ServerNotifyTravel(const std::string& MapName, bool bSeamless) {
  FTravelMessage M{MapName, bSeamless};
  for (auto& C : Connections) {
    if (!C) continue;
    FArchive Ar;
    M.Serialize(Ar);
    SendTo(C.Get(), ENetMessageKind::Travel, Ar.TakeBytes(), true);
    // The client has to join again for the new map, and its time limit starts afresh.
    C->bJoined = false;
    C->JoinWaitStart = Now;
    C->ForgetActors();
  }
}

void UNetDriver::ClientSendJoin(const std::string& MapName) {
  if (bServer || !SendHook) return;
  FArchive Ar;
  FJoinMessage M{MapName};
  M.Serialize(Ar);
  SendHook(ServerConnId, ENetMessageKind::TravelDone, Ar.TakeBytes(), true);
}

void UNetDriver::CloseLateJoiners() {
  const float Limit = JoinTimeoutSeconds;
  // The negated test also turns away NaN. Without a hook nothing could be closed, so no connection
  // is marked either.
  if (!(Limit > 0.f) || !std::isfinite(Limit) || !CloseHook) return;
  std::vector<int32> Late;
  for (auto& C : Connections)
    if (C && !C->bJoined && !C->bJoinDeadlineHit && Now - C->JoinWaitStart > double(Limit)) {
      // Marked before the hook runs, so a connection that lingers is not closed again on the next
      // call. With a limit of 30, one waiting since 100 is late once Now passes 130.
      C->bJoinDeadlineHit = true;
      Late.push_back(C->ConnectionId);
    }
  if (Late.empty()) return;  // the usual frame: no text made
  // The hook may remove the connection, so not while walking them.
  const std::string Why = "did not join within " + SecondsText(Limit);
  for (int32 Id : Late) CloseHook(Id, Why);
}

// ---- receiving -------------------------------------------------------------------

bool UNetDriver::ReceiveMessage(int32 ConnId, ENetMessageKind Kind, std::span<const uint8> Payload) {
  FArchive Ar(Payload);
  bool ok = false;
  UNetConnection* From = bServer ? FindConnection(ConnId) : nullptr;
  if (bServer) {
    // An unknown connection is refused without being counted as malformed.
    if (!From) return false;
    switch (Kind) {
      case ENetMessageKind::TravelDone: ok = HandleJoin(From, Ar); break;
      case ENetMessageKind::RemoteCall: ok = HandleCall(From, Ar); break;
      case ENetMessageKind::ClientMove: ok = HandleClientMove(From, Ar); break;
      case ENetMessageKind::PropsAck: ok = HandlePropsAck(From, Ar); break;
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
        // Bytes left over after the message make it malformed, just as a failed read does.
        ok = M.Serialize(Ar) && Ar.Remaining() == 0;
        if (ok && OnTravelRequested) OnTravelRequested(M);
        break;
      }
      default: ok = false;
    }
  }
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
    QB_LOG(Net, Log, "connection {} joined map '{}' but the server is on '{}'; waiting", C->ConnectionId,
           qb::Excerpt(M.MapName),
           W ? W->GetMapName().ToString() : "none");
    // The message itself is well formed, so the connection is kept: a client may still answer for
    // the previous map just after a travel. It can send another join once it has the right one.
    return true;
  }
  C->bJoined = true;
  C->bNeedsFullPass = true;
  AGameModeBase* GM = W->GetAuthGameMode();
  APlayerController* PC = C->PlayerController.Get();
  if (PC && PC->GetWorld() == W) {
    // Back from a seamless travel: the new map's controller takes over now.
    if (GM) {
      // The game mode may swap the controller through this variable, so the connection takes
      // whatever it holds after the call.
      AController* AsController = PC;
      GM->HandleSeamlessTravelPlayer(AsController);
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
    // A refused login is no malformed message: the hook closes the connection with the reason, and
    // the result stays true.
    return true;
  }
  // Both directions are linked before PostLogin, so that GetOwningConnection already finds this
  // connection for actors the controller owns by then.
  PC->SetNetConnection(C);
  C->PlayerController = PC;
  GM->PostLogin(PC);
  return true;
}

QB_IMPLEMENT_CLASS(UNetConnection, QB_PACKAGE_ENGINE, CLASS_None) {}
// The property is read from config into the class default, which is where InitAsServer picks it
// up.
QB_IMPLEMENT_CLASS(UNetDriver, QB_PACKAGE_ENGINE, CLASS_Config) {
  C.GetClass()->ConfigName = "Engine";
  C.Property("JoinTimeoutSeconds", &ThisClass::JoinTimeoutSeconds, CPF_Edit | CPF_Config);
}
