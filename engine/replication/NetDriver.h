#pragma once
// Replication: the server opens each relevant replicated actor on each joined
// connection (Spawn, reliable, with its state), sends what changed since as
// numbered unreliable updates (Props) that the client acknowledges (PropsAck),
// closes actors (Destroy), and carries remote calls both ways (Call). The
// driver speaks in messages; the connection layer below frames and transports
// them.
//
// Each actor is serialised at most once per frame, and no more often than its
// NetUpdateFrequency, into one buffer shared by every connection; a connection
// then compares, byte for byte, only the values that changed with what it was
// last sent. A lost update sends its values again as they are by then.
//
// Rules at the door: a server call is run only when it comes from the
// connection that owns its actor (the player controller at the top of the
// owner chain), and then only as the rule it was registered with allows
// (server code only, or values its validator accepts); anything else is
// dropped, counted and logged once per call, rule and connection.
#include <array>
#include <functional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "engine/gameframework/PlayerController.h"
#include "engine/replication/MoveInterpolation.h"
#include "engine/replication/ReplicationMessages.h"
#include "engine/world/World.h"

class UNetDriver;

// A character's states lately sent to one receiver (server) or received
// from the server (client), by the update that carried them: the bases the
// others' states are coded against.
struct FKnownMoves {
  struct FEntry {
    uint32 Update = 0;
    uint32 Ms = 0;  // the server's time of the state
    FMoveQuant Q;
    FMoveTrend Trend;
    bool bRepeat = false;  // the same state as the one sent before it
  };
  static constexpr size_t Capacity = 32;
  void Add(const FEntry& E) {
    Ring[Next] = E;
    Next = (Next + 1) % Capacity;
    Count = std::min(Count + 1, Capacity);
  }
  const FEntry* Find(uint32 Update) const {
    for (size_t i = 0; i < Count; ++i)
      if (Ring[i].Update == Update) return &Ring[i];
    return nullptr;
  }
  // The newest for which Pred holds.
  template <class F>
  const FEntry* Newest(F&& Pred) const {
    for (size_t k = 1; k <= Count; ++k) {
      const FEntry& E = Ring[(Next + Capacity - k) % Capacity];
      if (Pred(E)) return &E;
    }
    return nullptr;
  }
  void Clear() { Count = Next = 0; }
  std::array<FEntry, Capacity> Ring{};
  size_t Count = 0, Next = 0;
};

// One remote machine as the driver sees it.
class UNetConnection : public UObject {
 public:
  QB_CLASS(UNetConnection, UObject)
  int32 ConnectionId = -1;
  std::string RemoteAddress;
  std::string LoginOptions;
  TWeakObjectPtr<APlayerController> PlayerController;
  bool bJoined = false;  // the client has the current map loaded
  // Server: when (driver time) it last had to join, at its handshake or a
  // travel; whether it was closed for not doing so in time.
  double JoinWaitStart = 0;
  bool bJoinDeadlineHit = false;

  // What this connection has of each open actor.
  struct FSubObjectState {
    std::vector<std::vector<uint8>> Sent;  // last value sent, by replicated-property index
    std::vector<uint32> SentIn;            // the update that carried it (0: the spawn)
    std::vector<uint8> Flags;              // FSubObjectState::HasSent, Resend
    static constexpr uint8 HasSent = 1, Resend = 2;
  };
  struct FActorState {
    bool bOwned = false;
    bool bRecheck = false;  // look at every property (the receiver's ownership changed)
    bool bResend = false;   // a lost update left properties to send again
    uint32 SeenGeneration = 0;  // the actor's values up to this serialisation were looked at
    std::vector<FSubObjectState> Subs;
    // Movement last sent (it goes unreliably): the state without time and
    // acknowledgement, and how many more times to repeat it; the custom
    // values apart, for the others they go at a lower rate.
    std::vector<uint8> LastMoveState;
    uint8 LastMoveFlags = 0;
    int32 MoveStateRepeats = 0;
    uint32 LastMoveStateMs = 0;  // when it last changed
    uint32 LastAckSent = 0;
    uint32 LastFullAck = 0;  // owner: the acknowledgement the last whole state carried
    uint32 LastAckSentMs = 0;
    FMoveCustomState LastCustomSent;
    int32 CustomRepeats = 0;
    uint32 LastCustomSentMs = 0;
    bool bSentMoveState = false;
    // Not owned: the states sent, to code the next ones as changes against
    // what the receiver acknowledged.
    FKnownMoves SentMoves;
    bool bMoveUnsettled = false;  // listed in MoveWork
    uint32 MoveRecheck = 0;       // the slot re-check that last listed it (one listing each)
  };
  std::unordered_map<FNetGUID, FActorState> OpenActors;

  // Updates sent unreliably and not yet acknowledged or given up as lost.
  struct FSentValue {
    FNetGUID GUID = 0;
    uint16 Sub = 0;
    uint16 RepIndex = 0;
  };
  struct FSentUpdate {
    uint32 Update = 0;
    double SentAt = 0;
    size_t ValuesBegin = 0, ValuesEnd = 0;  // in InFlightValues
    bool bSettled = false;
  };
  std::vector<FSentUpdate> InFlight;  // oldest first, from InFlightHead
  size_t InFlightHead = 0;
  std::vector<FSentValue> InFlightValues;
  uint32 NextUpdate = 1;
  double SmoothedRtt = 0.25;  // seconds, from acknowledged updates
  // The ActorProps message being filled (it will be NextUpdate), and where its
  // values start in InFlightValues.
  FArchive PropsOut;
  size_t PropsOutValuesBegin = 0;
  // The MoveCorrect message of this send tick being filled, its update
  // number and its base (the newest MoveCorrect acknowledged, 0: none).
  FArchive MovesOut;
  uint32 MovesOutUpdate = 0, MovesOutBase = 0;
  // Which recent updates were acknowledged ([u % size] == u) and which of
  // them carried movement.
  static constexpr size_t AckSlots = 256;
  std::array<uint32, AckSlots> AckedUpdates{};
  std::array<uint32, 64> MoveUpdates{};
  bool IsAcked(uint32 U) const { return U && AckedUpdates[U % AckedUpdates.size()] == U; }
  uint32 NewestAckedMoves() const;
  // Movement: the characters this connection may still have to hear about
  // (a change, a repeat, an acknowledgement, a state not yet acknowledged);
  // the others, settled, cost nothing on a send tick. A change to a
  // character's state lists it on every connection that has it open.
  std::vector<FNetGUID> MoveWork;
  void UnsettleMove(FNetGUID G, FActorState& State) {
    if (State.bMoveUnsettled) return;
    State.bMoveUnsettled = true;
    MoveWork.push_back(G);
  }
  // By acknowledgement slot: characters with a state sent in an update of
  // that slot, listed again when what the slot says is acknowledged changes.
  std::array<std::vector<FNetGUID>, AckSlots> MovesBySlot;
  std::array<uint32, AckSlots> MovesBySlotKept{};  // how many the last pruning kept
  uint32 MoveRechecks = 0;
  // Actors with values to send again after a loss, whatever their schedule.
  std::vector<FNetGUID> Resends;
  bool bNeedsFullPass = true;  // look at every actor (just joined)
  // The map changes: nothing is open any more, and updates still in flight
  // name actors of the old one, so their fate no longer matters.
  void ForgetActors();

  // Counters for tests and benchmarks.
  int32 RefusedCalls = 0;
  int32 MessagesSent = 0;
  uint64 PayloadBytesSent = 0;
  uint64 PropertyBytesSent = 0;  // ActorProps payloads, either channel
  int32 PropertyUpdatesSent = 0;
  int32 PropertyUpdatesLost = 0;  // unacknowledged in time; their values went again
};

struct FNetDriverCounters {
  int32 RefusedCalls = 0;     // remote calls dropped at the door
  int32 DroppedCalls = 0;     // server: calls on an actor already destroyed, sent nowhere
  int32 MalformedMessages = 0;
  int32 StrayAcks = 0;  // server: acknowledgements of updates never sent, ignored
  int32 UnknownActors = 0;    // messages for actors this machine does not have
  int32 UnsendableReferences = 0;  // references written as null because the wire cannot name them
  int32 MoveReplays = 0;  // owner: the server's state differed from ours after the same move
  int32 MissingMoveBases = 0;  // client: a change against a state it does not have, passed over
  int32 StaleValues = 0;      // client: values older than the one it has, passed over
  int32 ActorSerialisations = 0;  // server: actors written into their shared buffer
  int64 MovementChecks = 0;  // server: (connection, character) movement looked at on send ticks
};

class UNetDriver : public UNetDriverBase {
 public:
  QB_CLASS(UNetDriver, UNetDriverBase)
  // Wiring to the connection layer.
  std::function<void(int32 ConnId, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable)> SendHook;
  std::function<void(int32 ConnId, const std::string& Reason)> CloseHook;
  // Client: the server asked for another map.
  std::function<void(const FTravelMessage&)> OnTravelRequested;

  // Server: a connection that has not joined (loaded the map and logged in)
  // this many seconds after its handshake or a travel is closed for it, so a
  // peer that only says KeepAlive cannot hold a place in the party. Read from
  // the Engine config, section [/Script/Engine.NetDriver]; 0 or less: none.
  float JoinTimeoutSeconds = DefaultJoinTimeoutSeconds;
  static constexpr float DefaultJoinTimeoutSeconds = 30.f;

  void InitAsServer();
  void InitAsClient(int32 ServerConnId);
  bool IsServer() const { return bServer; }
  int32 GetServerConnectionId() const { return ServerConnId; }
  void SetWorld(UWorld* World);
  UWorld* GetWorld() const override { return World.Get(); }

  // Server side.
  UNetConnection* AddClientConnection(int32 ConnId, const std::string& Address, const std::string& Options);
  void RemoveClientConnection(int32 ConnId);
  UNetConnection* FindConnection(int32 ConnId) const;
  std::vector<UNetConnection*> GetClientConnections() const;
  // Sends what changed to every joined connection; DeltaSeconds is the frame's time.
  void ServerReplicateActors(float DeltaSeconds);
  // Tells every client to travel; they stop receiving actors until they join again.
  void ServerNotifyTravel(const std::string& MapName, bool bSeamless);

  // Client side: tell the server this machine has the map loaded.
  void ClientSendJoin(const std::string& MapName);
  // Client side: acknowledges the updates applied since the last call, with
  // this frame's moves when some went, else once they waited AckDelay.
  void ClientSendAcks(float DeltaSeconds);
  static constexpr float AckDelay = 0.05f;

  // Both: one message from a connection. False means it was malformed and the
  // connection should be closed (the driver has already said why).
  bool ReceiveMessage(int32 ConnId, ENetMessageKind Kind, std::span<const uint8> Payload);

  ERemoteDispatch RouteRemoteCall(UObject* Target, const FFunctionInfo& Function,
                                  const std::function<void(FArchive&)>& Pack) override;

  FNetGUID GetGUID(const AActor* A) const;
  AActor* FindActorByGUID(FNetGUID G) const;
  // The connection owning A (its top owner is a player controller of that connection).
  UNetConnection* GetOwningConnection(const AActor* A) const;

  const FNetDriverCounters& GetCounters() const { return Counters; }

  // Movement on the wire: every character's state goes to each client at most
  // this often, and remote characters are drawn two such intervals in the
  // past; an owner at rest sends its rest time this often, since the server
  // runs nothing for a character between its owner's moves.
  static constexpr float MoveSendInterval = 0.05f;
  static constexpr float InterpolationDelay = 2.f * MoveSendInterval;
  static constexpr float RestMoveInterval = 0.1f;
  // Seconds of game time this driver has run (a server stamps its states with it).
  double GetNetTime() const { return NetClock; }
  // Client: the server time at which remote characters are drawn this frame.
  double GetRemoteDrawTime() const { return NetClock + ServerClock.GetOffset() - InterpolationDelay; }

  // The object-reference codec for one connection.
  class FRefCodec;

 private:
  // Server: one actor's replicated values as of its last serialisation,
  // shared by every connection.
  struct FRepSnapshot {
    struct FSub {
      const UClass* Class = nullptr;
      std::vector<uint8> Bytes;         // every value back to back
      std::vector<uint32> Ends;         // value i ends at Ends[i] and starts where i - 1 ends
      std::vector<uint32> ChangedAt;    // the generation in which value i last changed
      std::vector<FNetGUID> Refs;       // actors the values name
      std::vector<uint32> RefEnds;      // value i names Refs up to RefEnds[i]
      std::span<const uint8> Value(size_t i) const {
        const uint32 Begin = i ? Ends[i - 1] : 0;
        return {Bytes.data() + Begin, Ends[i] - Begin};
      }
    };
    std::vector<FSub> Subs;
    // What the newest generation changed, (sub-object, RepIndex) in order: a
    // connection one generation behind looks at these only.
    std::vector<std::pair<uint16, uint16>> LastChanged;
    uint32 Generation = 0;       // bumped by each serialisation that found a change
    uint32 PassGeneration = 0;   // Generation when the last frame's pass looked
    uint64 SerialisedFrame = 0;  // 0: never
    double NextUpdateAt = 0;
    // What relevancy depends on, as the last pass saw it.
    int32 OwnerConnId = -1;
    bool bAlwaysRelevant = false, bOnlyRelevantToOwner = false;
    bool bPassed = false;  // seen by a frame's pass at least once
  };
  // Server: an actor the frame's pass looks at, and why.
  struct FPassEntry {
    AActor* Actor = nullptr;
    FNetGUID GUID = 0;
    FRepSnapshot* Snap = nullptr;
    bool bStructural = false;  // new, or what relevancy depends on changed
  };

  FNetGUID AssignGUID(AActor* A);
  void OnActorDestroyed(AActor* A);
  bool IsRelevant(AActor* A, UNetConnection* C) const;
  void OpenActor(UNetConnection* C, AActor* A);
  void SendTo(UNetConnection* C, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable);
  void SubObjectsOf(AActor* A, std::vector<UObject*>& Out) const;
  std::vector<UObject*> SubObjectsOf(AActor* A) const;
  bool Refuse(int32 ConnId, const std::string& What, const std::string& Rule);
  void WarnUnsendable(const UObject* Obj, const UClass* Owner, const std::string& What);

  // Server side replication (ActorChannels.cpp).
  FRepSnapshot& SnapshotFor(AActor* A, FNetGUID G);
  bool Serialise(AActor* A, FRepSnapshot& Snap);
  void ConsiderActor(UNetConnection* C, const FPassEntry& E);
  void WriteChanges(UNetConnection* C, AActor* A, FNetGUID G, FRepSnapshot& Snap, UNetConnection::FActorState& State);
  void OpenReferenced(UNetConnection* C, AActor* From, const FRepSnapshot::FSub& S, size_t Rep);
  void FlushProps(UNetConnection* C, bool bReliable);
  void SettleUpdates(UNetConnection* C, uint32 Newest, uint32 Missed);
  void SettleTimedOut(UNetConnection* C);
  void LoseUpdate(UNetConnection* C, const UNetConnection::FSentUpdate& U);
  void CompactInFlight(UNetConnection* C);
  void SendDestroy(UNetConnection* C, FNetGUID G);
  void CloseLateJoiners();
  bool HandlePropsAck(UNetConnection* From, FArchive& Ar);
  void TakeAck(UNetConnection* From, const FPropsAckMessage& M);

  // Client side handlers.
  bool HandleSpawn(FArchive& Ar);
  bool HandleProps(FArchive& Ar);
  bool HandleDestroy(FArchive& Ar);
  bool HandleOwner(FArchive& Ar);
  // Reads Count entries for one sub-object; applies those newer than what it
  // has (Update) and queues their notifications into Notifies.
  bool ApplyEntries(AActor* A, uint16 Sub, uint32 Count, uint32 Update, FArchive& Ar, FRefCodec& Codec);
  bool ApplyValue(UObject* Obj, const FRepPropertyInfo* R, FArchive& Ar, FRefCodec& Codec, bool& bChanged);
  void RunNotifies();
  void RetryUnmapped();
  void NoteApplied(uint32 Update);
  // Client: what it has applied, as it tells the server; clears the due flag.
  FPropsAckMessage TakeDueAck();
  // Both: a remote call arriving.
  bool HandleCall(UNetConnection* From, FArchive& Ar);
  // Server side handler.
  bool HandleJoin(UNetConnection* From, FArchive& Ar);

  // Character movement (NetMovement.cpp): the owning client predicts and sends
  // its moves, the server runs them and sends back the result; the others
  // draw what the server sends a little in the past.
  bool HandleClientMove(UNetConnection* From, FArchive& Ar);
  bool HandleMoveState(FArchive& Ar);
  void BindPredictedMovement(AActor* A);
  void ClientPredictMove(FNetGUID G, float Dt, const struct FCharacterMoveInput& In);
  void ClientSendMoves(FNetGUID G);
  void ServerPrepareMovement(AActor* A, FNetGUID G, uint32 Order);
  // This send tick's movement to C: the characters it is not settled for, in the world's order.
  void ServerSendMovements(UNetConnection* C);
  void ServerSendMovement(UNetConnection* C, FNetGUID G, UNetConnection::FActorState& State);
  struct FServerMoveState;
  // Nothing to send C of this character until its state, C's state of it or
  // an acknowledgement changes.
  bool MoveSettled(const UNetConnection* C, const FServerMoveState& S, const UNetConnection::FActorState& State) const;
  static bool OthersHaveState(const UNetConnection* C, const FServerMoveState& S, const UNetConnection::FActorState& State);
  static bool CustomOwed(const FServerMoveState& S, const UNetConnection::FActorState& State);
  // An acknowledgement slot of C now says something else: its characters are looked at again.
  void RecheckMovesIn(UNetConnection* C, size_t Slot, bool bList);
  void UnsettleMoveEverywhere(FNetGUID G);
  void ServerSendOthersMovement(UNetConnection* C, FNetGUID G, FServerMoveState& S, UNetConnection::FActorState& State);
  bool CustomDueFor(const FServerMoveState& S, UNetConnection::FActorState& State, uint32 NowMs) const;
  // Appends one entry of Bytes to C's MoveCorrect, starting a new message when needed.
  FArchive& MovesOutFor(UNetConnection* C, size_t Bytes, uint32 NowMs);
  // What became of one state: kept as a base for the next, passed over (not
  // another's, or nothing to keep), or missed (an actor not here yet, a base it lacks).
  enum class EMoveTake : uint8 { Kept, Passed, Missed };
  EMoveTake TakeMoveState(const FMoveStatesHeader& H, FMoveStateMessage& Msg);
  void FlushMoves(UNetConnection* C);
  static bool BytesDiffer(const std::vector<uint8>& A, const std::vector<uint8>& B);
  void ApplyMoveState(const FMoveStateMessage& Msg);
  void ServerAddMoveTime(float Dt);
  void ClientDrawRemoteMovement(float Dt);
  // What a move produced, or what the server says it produced.
  struct FMoveBody {
    FVector Location;
    FRotator Rotation;
    FVector Velocity;
    EMovementMode Mode = EMovementMode::MOVE_None;
    uint8 CustomMode = 0;
    FMoveCustomState Custom;
  };
  static FMoveBody CaptureBody(AActor* A, UCharacterMovementComponent* M);
  static bool BodiesAgree(const FMoveBody& Predicted, const FMoveBody& Server);
  bool ClientMoveState(AActor* A, UCharacterMovementComponent* M, const FMoveStateMessage& Msg);
  struct FPredictedMove {
    uint32 Seq = 0;
    float Dt = 0.f;
    FVector Input;
    bool bJump = false;
    uint8 Buttons = 0;
    bool bRest = false;  // standing still: rest frames grow it until the heartbeat sends it
    bool bPress = false;  // a jump or a change of buttons: goes in every message until acknowledged
    FMoveBody Result;
    // What it had when it last went as the newest of a message, and the check sent with it.
    bool bChecked = false;
    uint16 Check = 0;
    FMoveBody Checked;
  };
  struct FClientPrediction {
    uint32 NextSeq = 1;
    uint32 LastAck = 0;
    std::vector<FPredictedMove> Pending;
    bool bOpenRest = false;  // Pending.back() is rest time not sent yet
    bool bOpenRestSettled = false;  // and nothing changed in all of it
    // Settled and told the server so: no new moves until something changes.
    bool bQuiet = false;
    float QuietSince = 0.f;  // since the last resend of what is unacknowledged
    float SinceSent = 0.f;   // move time since moves last went
    uint8 LastButtons = 0;
    // What this machine had at LastAck (or what the server corrected it to).
    FMoveBody Acked;
    bool bHaveAcked = false;
    // The newest state from the server, and when it was taken.
    uint32 LastServerMs = 0;
    bool bHeardServer = false;
    FMoveBody LastFull;
    uint32 LastFullMs = 0;
    bool bHaveFull = false;
  };
  std::unordered_map<FNetGUID, FClientPrediction> Predictions;
  struct FServerMoveState {
    uint32 LastSeq = 0;
    float TimeCredit = 0.25f;  // seconds of movement a client may still spend
    uint8 LastButtons = 0;
    bool bAckUrgent = false;   // the owner moved or pressed something since its last acknowledgement
    bool bAckAgain = false;    // the owner sent only moves already run: its acknowledgement was lost
    float MoveTimeThisFrame = 0.f;
    // Where the body was last frame, to tell a teleport from a move.
    FVector LastLocation;
    FVector LastVelocity;
    uint64 TrackedFrame = 0;
    uint8 TeleportCount = 0;
    // This send tick's state, serialised once: as the owner sees it (with
    // velocity and custom values) and as the others do, and the custom values.
    bool bPrepared = false;
    FMoveCustomState Custom;
    uint8 OwnerFlags = 0, OthersFlags = 0;
    // The owner's check of its newest move, and this tick's state's own.
    uint32 CheckSeq = 0;
    uint16 Check = 0, OwnCheck = 0;
    FArchive OwnerBody, OthersBody, CustomBody;
    FMoveQuant OthersQ;  // the state as the others get it
    // What the others were last prepared with: a change lists the character
    // on every connection again. Its place among the frame's characters.
    bool bEverPrepared = false;
    FMoveQuant PreparedQ;
    FMoveCustomState PreparedCustom;
    uint32 Order = 0;
    uint64 OrderFrame = 0;  // the pass that gave it
  };
  std::unordered_map<FNetGUID, FServerMoveState> ServerMoves;
  // Client: remote characters' states, and the server clock as this machine sees it.
  struct FRemoteMovement {
    FMoveInterpolator States;
    FKnownMoves Known;  // what changes from the server are against
    double AppliedTime = -1.0;  // the newest state whose mode and values are applied
  };
  std::unordered_map<FNetGUID, FRemoteMovement> RemoteMoves;
  std::vector<FMoveStateMessage> MoveStatesScratch;
  FArchive MoveEntryScratch;
  static constexpr size_t MaxStatesPerMessage = 1024;
  // A client takes update numbers at most this far past the newest it has seen;
  // a server never gets that far ahead without the link timing out first.
  static constexpr uint32 MaxUpdateJump = 1u << 16;
  // Seconds of this driver's own clock: the server's time stamps; a client's
  // render clock. Server minus client: what the fastest state of the last
  // second says, and what is drawn by, which follows it at a slightly
  // faster or slower pace so the drawing never jumps.
  double NetClock = 0.0;
  FServerClock ServerClock{0.005};  // a few ms of error are left alone: no creep from jitter
  uint64 MoveFrame = 0;
  bool bMoveSendTick = false;
  double LastMoveSendTick = -1.0;

  bool bServer = false;
  int32 ServerConnId = -1;
  TWeakObjectPtr<UWorld> World;
  FDelegateHandle DestroyedHandle, PostTickHandle, PreTickHandle;
  std::unordered_map<FNetGUID, TWeakObjectPtr<AActor>> ActorsByGUID;
  std::unordered_map<const UObject*, FNetGUID> GUIDsByActor;
  std::vector<TObjectPtr<UNetConnection>> Connections;
  FNetGUID NextGUID = 1;
  FNetDriverCounters Counters;
  std::unordered_set<std::string> LoggedRefusals;
  // (class of the object, property or call name) already warned about.
  std::set<std::pair<const UClass*, const std::string*>> LoggedUnsendable;
  // Client: properties whose bytes named actors not yet here, retried as actors arrive.
  struct FUnmapped {
    FNetGUID GUID;
    uint16 Sub;
    uint16 RepIndex;
    std::vector<uint8> Bytes;
  };
  std::vector<FUnmapped> Unmapped;
  // Server: actors opened during the current pass, to break reference cycles.
  std::unordered_set<FNetGUID> Opening;

  // Server: replication state kept between frames, and buffers reused by every frame.
  double Now = 0;   // seconds of play since the driver started
  uint64 Frame = 0;
  bool bInPass = false;
  std::unordered_map<FNetGUID, FRepSnapshot> Snapshots;
  std::vector<TObjectPtr<AActor>> PassActors;
  std::vector<FPassEntry> Pass;
  std::vector<size_t> PassWork;  // indices into Pass every connection must look at
  uint32 MoversThisFrame = 0;  // actors with character movement seen by the frame's pass
  struct FMoveVisit {
    uint32 Order;
    FNetGUID GUID;
    UNetConnection::FActorState* State;
    FServerMoveState* Move;
  };
  std::vector<FMoveVisit> MoveVisits;
  std::vector<FNetGUID> MoveWorkScratch;
  std::vector<UObject*> SubScratch;
  FArchive ValuesScratch, BlockScratch;
  std::vector<uint32> EndsScratch, RefEndsScratch;
  std::vector<FNetGUID> RefsScratch;
  std::vector<std::pair<uint16, uint16>> ChangedScratch;
  std::vector<uint16> BlockReps;

  // Client: for each actor it has, the update that set each value.
  struct FClientActor {
    std::vector<std::vector<uint32>> SetBy;  // by sub-object, then RepIndex
  };
  std::unordered_map<FNetGUID, FClientActor> ClientActors;
  // Actors it had or could not make: their updates are passed over and acknowledged.
  std::unordered_set<FNetGUID> GoneActors;
  uint32 AckNewest = 0, AckMask = 0;  // the newest update applied; bit i: Newest - 1 - i applied too
  bool bAckDue = false;
  float AckWaited = 0.f;  // seconds the due acknowledgement has waited
  bool bMovesSentThisFrame = false;
  // Notifications of the message being applied, run once all of it is in.
  std::vector<std::pair<TWeakObjectPtr<UObject>, const FRepPropertyInfo*>> Notifies;
};
