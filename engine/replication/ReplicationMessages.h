#pragma once
// Payloads of the replication messages (kinds in NetMessage.h, which frames
// them). Each has one Serialize that reads and writes through FArchive and
// rejects what does not fit.
//
//   TravelDone  client -> server  the client has loaded the map named in Welcome or Travel
//   ActorSpawn      server -> client  an actor opens on this connection: NetGUID, class path,
//                                 startup name (placed actors are found by name), owner flag,
//                                 transform, then its initial properties (as in Props)
//   ActorProps  server -> client  changed replicated properties of one actor or component:
//                                 NetGUID, sub-object (0 = the actor, n = its n-th replicated
//                                 component), then [RepIndex, value]... until the end
//   ActorDestroy server -> client  NetGUID
//   RemoteCall  either way        remote call: NetGUID, sub-object, function NetIndex, arguments
//   Travel      server -> client  map name, seamless flag
//   ClientMove  client -> server  NetGUID, then 1..4 moves oldest first [sequence, time step, input, jump];
//                                 the last few are repeated so one lost packet loses nothing
//   MoveCorrect server -> client  NetGUID, last move run (owner only, else 0), location, rotation,
//                                 velocity, movement mode and custom mode
//   ActorOwner  server -> client  NetGUID, whether the receiver now owns that actor
#include <string>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/Math.h"
#include "engine/net/NetMessage.h"

using FNetGUID = uint32;


struct FJoinMessage {
  std::string MapName;
  bool Serialize(FArchive& Ar);
};

struct FSpawnMessage {
  FNetGUID GUID = 0;
  std::string ClassPath;
  std::string StartupName;  // placed actors: their map name; spawned ones: empty
  bool bOwnedByReceiver = false;
  FVector Location;
  FRotator Rotation;
  std::vector<std::string> ComponentNames;  // the replicated components, in sub-object order
  std::vector<uint8> InitialProps;          // one Props body per sub-object, see FPropsBody
  bool Serialize(FArchive& Ar);
};

// The body of a Props message after its header; also nested in Spawn.
struct FPropsHeader {
  FNetGUID GUID = 0;
  uint16 SubObject = 0;
  bool Serialize(FArchive& Ar);
};

struct FDestroyMessage {
  FNetGUID GUID = 0;
  bool Serialize(FArchive& Ar);
};

struct FCallHeader {
  FNetGUID GUID = 0;
  uint16 SubObject = 0;
  uint16 FunctionIndex = 0;
  bool Serialize(FArchive& Ar);
};

struct FOwnerMessage {
  FNetGUID GUID = 0;
  bool bOwned = false;
  bool Serialize(FArchive& Ar);
};

struct FTravelMessage {
  std::string MapName;
  bool bSeamless = true;
  bool Serialize(FArchive& Ar);
};

struct FClientMoveMessage {
  static constexpr uint32 MaxMoves = 4;
  static constexpr float MaxMoveDelta = 0.25f;
  struct FMove {
    uint32 Seq = 0;
    float DeltaTime = 0.f;
    FVector Input;
    bool bJump = false;
  };
  FNetGUID GUID = 0;
  std::vector<FMove> Moves;
  // Refuses empty or oversized lists, sequences that do not rise, time steps
  // outside (0, MaxMoveDelta] and inputs that are not finite or longer than one.
  bool Serialize(FArchive& Ar);
};

struct FMoveStateMessage {
  FNetGUID GUID = 0;
  uint32 AckSeq = 0;
  FVector Location;
  FRotator Rotation;
  FVector Velocity;
  uint8 Mode = 0;
  uint8 CustomMode = 0;
  bool Serialize(FArchive& Ar);
};
