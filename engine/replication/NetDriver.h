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
    // Movement state last sent, and how many more times to repeat it (it goes unreliable).
    std::vector<uint8> LastMoveState;
    int32 MoveStateRepeats = 0;  // 0 = actor, then its replicated components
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
  // its moves, the server runs them and sends back the result.
  bool HandleClientMove(UNetConnection* From, FArchive& Ar);
  bool HandleMoveState(FArchive& Ar);
  void BindPredictedMovement(AActor* A);
  void ClientPredictMove(FNetGUID G, float Dt, const struct FCharacterMoveInput& In);
  void ServerSendMovement(UNetConnection* C, AActor* A, bool bOwned);
  void ServerAddMoveTime(float Dt);
  struct FPredictedMove {
    uint32 Seq = 0;
    float Dt = 0.f;
    FVector Input;
    bool bJump = false;
    FVector ResultLocation;
  };
  struct FClientPrediction {
    uint32 NextSeq = 1;
    uint32 LastAck = 0;
    std::vector<FPredictedMove> Pending;
  };
  std::unordered_map<FNetGUID, FClientPrediction> Predictions;
  struct FServerMoveState {
    uint32 LastSeq = 0;
    float TimeCredit = 0.25f;  // seconds of movement a client may still spend
  };
  std::unordered_map<FNetGUID, FServerMoveState> ServerMoves;

  bool bServer = false;
  int32 ServerConnId = -1;
  TWeakObjectPtr<UWorld> World;
  FDelegateHandle DestroyedHandle, PostTickHandle;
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
