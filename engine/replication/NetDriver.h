#pragma once
// Replication: the server opens each relevant replicated actor on each joined
// connection (Spawn), sends property changes diffed against what that
// connection last received (Props), closes actors (Destroy), and carries
// remote calls both ways (Call). The driver speaks in messages; the connection
// layer below frames and transports them.
//
// Rules at the door: a server call is run only when it comes from the
// connection that owns its actor (the player controller at the top of the
// owner chain), and then only as the rule it was registered with allows
// (server code only, or values its validator accepts); anything else is
// dropped, counted and logged once per call, rule and connection.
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

// One remote machine as the driver sees it.
class UNetConnection : public UObject {
 public:
  QB_CLASS(UNetConnection, UObject)
  int32 ConnectionId = -1;
  std::string RemoteAddress;
  std::string LoginOptions;
  TWeakObjectPtr<APlayerController> PlayerController;
  bool bJoined = false;  // the client has the current map loaded

  // What this connection has of each open actor.
  struct FSubObjectState {
    std::vector<std::vector<uint8>> Sent;  // last value sent, by replicated-property index
    std::vector<bool> HasSent;
  };
  struct FActorState {
    bool bOwned = false;
    std::vector<FSubObjectState> Subs;
    // Movement last sent (it goes unreliably): the state without time and
    // acknowledgement, and how many more times to repeat it; the custom
    // values apart, for the others they go at a lower rate.
    std::vector<uint8> LastMoveState;
    int32 MoveStateRepeats = 0;
    uint32 LastMoveStateMs = 0;  // when it last changed
    uint32 LastAckSent = 0;
    uint32 LastAckSentMs = 0;
    FMoveCustomState LastCustomSent;
    int32 CustomRepeats = 0;
    uint32 LastCustomSentMs = 0;
    bool bSentMoveState = false;
  };
  std::unordered_map<FNetGUID, FActorState> OpenActors;

  // Counters for tests and benchmarks.
  int32 RefusedCalls = 0;
  int32 MessagesSent = 0;
  uint64 PayloadBytesSent = 0;
};

struct FNetDriverCounters {
  int32 RefusedCalls = 0;     // remote calls dropped at the door
  int32 MalformedMessages = 0;
  int32 UnknownActors = 0;    // messages for actors this machine does not have
  int32 UnsendableReferences = 0;  // references written as null because the wire cannot name them
  int32 MoveReplays = 0;  // owner: the server's state differed from ours after the same move
};

class UNetDriver : public UNetDriverBase {
 public:
  QB_CLASS(UNetDriver, UNetDriverBase)
  // Wiring to the connection layer.
  std::function<void(int32 ConnId, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable)> SendHook;
  std::function<void(int32 ConnId, const std::string& Reason)> CloseHook;
  // Client: the server asked for another map.
  std::function<void(const FTravelMessage&)> OnTravelRequested;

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
  // Sends what changed since last frame to every joined connection.
  void ServerReplicateActors();
  // Tells every client to travel; they stop receiving actors until they join again.
  void ServerNotifyTravel(const std::string& MapName, bool bSeamless);

  // Client side: tell the server this machine has the map loaded.
  void ClientSendJoin(const std::string& MapName);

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
  double GetRemoteDrawTime() const { return NetClock + ServerClockOffset - InterpolationDelay; }

  // The object-reference codec for one connection.
  class FRefCodec;

 private:
  FNetGUID AssignGUID(AActor* A);
  void OnActorDestroyed(AActor* A);
  bool IsRelevant(AActor* A, UNetConnection* C) const;
  void OpenActor(UNetConnection* C, AActor* A);
  void ReplicateActor(UNetConnection* C, AActor* A, bool bInitial, std::vector<uint8>* InitialOut,
                      std::vector<AActor*>* NeedOpenOut = nullptr);
  void SendTo(UNetConnection* C, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable);
  std::vector<UObject*> SubObjectsOf(AActor* A) const;
  bool Refuse(int32 ConnId, const std::string& What, const std::string& Rule);
  void WarnUnsendable(const UObject* Obj, const UClass* Owner, const std::string& What);

  // Client side handlers.
  bool HandleSpawn(FArchive& Ar);
  bool HandleProps(FArchive& Ar);
  bool HandleDestroy(FArchive& Ar);
  bool HandleOwner(FArchive& Ar);
  bool ApplyProps(AActor* A, uint16 Sub, FArchive& Ar, FRefCodec& Codec);
  bool ApplyValue(UObject* Obj, const FRepPropertyInfo* R, FArchive& Ar, FRefCodec& Codec, bool& bChanged);
  void RetryUnmapped();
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
  void ServerSendMovement(UNetConnection* C, AActor* A, bool bOwned);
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
    FMoveBody Result;
  };
  struct FClientPrediction {
    uint32 NextSeq = 1;
    uint32 LastAck = 0;
    std::vector<FPredictedMove> Pending;
    bool bOpenRest = false;  // Pending.back() is rest time not sent yet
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
    float MoveTimeThisFrame = 0.f;
    // Where the body was last frame, to tell a teleport from a move.
    FVector LastLocation;
    FVector LastVelocity;
    uint64 TrackedFrame = 0;
    uint8 TeleportCount = 0;
  };
  std::unordered_map<FNetGUID, FServerMoveState> ServerMoves;
  // Client: remote characters' states, and the server clock as this machine sees it.
  struct FRemoteMovement {
    FMoveInterpolator States;
    double AppliedTime = -1.0;  // the newest state whose mode and values are applied
  };
  std::unordered_map<FNetGUID, FRemoteMovement> RemoteMoves;
  // Seconds of this driver's own clock: the server's time stamps; a client's
  // render clock. Server minus client: what the fastest state of the last
  // second says, and what is drawn by, which follows it at a slightly
  // faster or slower pace so the drawing never jumps.
  double NetClock = 0.0;
  std::deque<std::pair<double, double>> ClockSamples;  // (client time, offset)
  double ServerClockOffset = 0.0;
  bool bHaveServerClock = false;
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
};
