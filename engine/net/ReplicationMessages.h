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
//   ClientMove  client -> server  the owning client's movement input for its pawn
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
