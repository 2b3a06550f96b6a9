#pragma once
// Payloads of the replication messages (kinds in NetMessage.h, which frames
// them). Each has one Serialize that reads and writes through FArchive and
// rejects what does not fit.
//
//   TravelDone  client -> server  the client has loaded the map named in Welcome or Travel
//   ActorSpawn  server -> client  reliable: an actor opens on this connection: NetGUID, the
//                                 first update number that may change it (older ones predate
//                                 it and are ignored), class path, startup name (placed actors
//                                 are found by name), owner flag, transform, component names,
//                                 then its initial properties: per sub-object
//                                 [sub-object, count, Entry*count] until the end
//   ActorProps  server -> client  unreliable: properties that changed, as their current
//                                 values: update number (per connection, rising by one per
//                                 message), then blocks until the end:
//                                 [NetGUID, sub-object (0 = the actor, n = its n-th replicated
//                                 component), count, Entry*count]. A message too big for one
//                                 datagram goes on the reliable stream with the same layout.
//   PropsAck    client -> server  unreliable: the newest update number applied, then which of
//                                 the 32 before it were not (bit i: newest - 1 - i), as a varint
//   ActorDestroy server -> client  NetGUID
//   RemoteCall  either way        remote call: NetGUID, sub-object, function NetIndex, arguments
//   Travel      server -> client  map name, seamless flag
//   ClientMove  client -> server  NetGUID, then 1..4 moves oldest first [sequence, time step, input, jump];
//                                 the last few are repeated so one lost packet loses nothing
//   MoveCorrect server -> client  NetGUID, last move run (owner only, else 0), location, rotation,
//                                 velocity, movement mode and custom mode
//   ActorOwner  server -> client  NetGUID, whether the receiver now owns that actor
//
//   Entry = [RepIndex, byte length, value]: the length lets a receiver pass
//   over a value it must not apply (an older one, or for an actor it lacks)
//   without decoding it, and a value must fill its length exactly.
//
// An update that is not acknowledged in time counts as lost, and what it
// carried goes again with its then current value; each value on a client
// remembers the update that set it, so an older one arriving late never
// takes its place.
#include <span>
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
  uint32 FirstUpdate = 1;
  std::string ClassPath;
  std::string StartupName;  // placed actors: their map name; spawned ones: empty
  bool bOwnedByReceiver = false;
  FVector Location;
  FRotator Rotation;
  std::vector<std::string> ComponentNames;  // the replicated components, in sub-object order
  std::vector<uint8> InitialProps;          // [sub-object, count, Entry*count]...
  bool Serialize(FArchive& Ar);
};

// What starts an ActorProps message; its blocks follow.
struct FPropsHeader {
  uint32 Update = 0;
  bool Serialize(FArchive& Ar);
};

// One actor's or component's values inside an ActorProps message.
struct FPropsBlockHeader {
  FNetGUID GUID = 0;
  uint16 SubObject = 0;
  uint32 Count = 0;
  bool Serialize(FArchive& Ar);
};

// One value of a block or a spawn body. Reading checks that the value's bytes
// are there; Value points into the archive's input.
struct FPropsEntry {
  static constexpr uint32 MaxValueBytes = 256 * 1024;
  uint16 RepIndex = 0;
  std::span<const uint8> Value;
  bool Serialize(FArchive& Ar);
};

struct FPropsAckMessage {
  uint32 Newest = 0;
  uint32 Missed = 0;  // bit i: update Newest - 1 - i was not applied (usually none, so one byte)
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
