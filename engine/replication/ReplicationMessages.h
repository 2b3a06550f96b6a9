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
//                                 the 32 before it were not (bit i: newest - 1 - i), as a varint;
//                                 alone only when no ClientMove carries it (see there)
//   ActorDestroy server -> client  NetGUID
//   RemoteCall  either way        remote call: NetGUID, sub-object, function NetIndex, arguments
//   Travel      server -> client  map name, seamless flag
//   ClientMove  client -> server  moves of the owner's character, see FClientMoveMessage
//   MoveCorrect server -> client  the characters' states of one send tick, see FMoveStatesHeader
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
#include "engine/gameframework/CharacterMovementComponent.h"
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

// The owner's last few moves, oldest first; each is repeated until the server
// acknowledges it, so a lost packet loses nothing.
//   GUID        varint
//   Count       varint, 1..MaxMoves
//   per move:
//     Seq       varint: the first move's sequence (>= 1), then each one's rise over the one before (>= 1)
//     Flags     u8: bit 0 jump; bit 1 time step as the move before (never on the first);
//               bits 2-3 input: 0 none, 1 as the move before (which had one), 2 new; bits 4-7 buttons
//     [Dt]      float32 seconds in (0, MaxMoveDelta], unless bit 1
//     [Input]   3 x int8 in -127..127 (x/127), length at most 1, when the input code is 2
//   Check       u16: FMoveStateMessage::CoarseCheck of what the owner had after the last move
//   [Ack]       the client's acknowledgement of updates, as a PropsAck payload, when one
//               is due as the moves go (it then saves a message of its own); present
//               exactly when bytes follow the check
// Each move has one encoding: a repeat of the move before must be written as one.
struct FClientMoveMessage {
  static constexpr uint32 MaxMoves = 8;
  static constexpr float MaxMoveDelta = 0.25f;
  struct FMove {
    uint32 Seq = 0;
    float DeltaTime = 0.f;
    FVector Input;
    bool bJump = false;
    uint8 Buttons = 0;  // FCharacterMoveInput::Buttons
  };
  FNetGUID GUID = 0;
  std::vector<FMove> Moves;
  uint16 Check = 0;
  bool bAck = false;
  FPropsAckMessage Ack;
  // Refuses empty or oversized lists, sequences that do not rise, time steps
  // outside (0, MaxMoveDelta] and inputs longer than one. Inputs are written
  // as QuantizeInput gives them.
  bool Serialize(FArchive& Ar);
  // The input as it travels: what the owner must simulate to agree with the server.
  static FVector QuantizeInput(const FVector& Input);
};

// A character's state to a receiver that does not own it, as the integers
// the wire carries: what both ends keep of each state sent, to code the next
// ones as changes against it.
struct FMoveQuant {
  int32 X = 0, Y = 0, Z = 0;  // tenths of a unit
  uint16 Yaw = 0, Pitch = 0, Roll = 0;  // 65536ths of a turn
  uint8 Mode = 0, CustomMode = 0, TeleportCount = 0;
  bool operator==(const FMoveQuant&) const = default;
};

// How a kept state moved from the one it was coded against, and in how
// long: both ends expect the next state to go on so.
struct FMoveTrend {
  int32 X = 0, Y = 0, Z = 0, Yaw = 0;
  uint32 Ms = 0;  // 0: no trend (a whole state, or one after a long gap)
  static FMoveTrend Between(const FMoveQuant& From, uint32 FromMs, const FMoveQuant& To, uint32 ToMs);
  // Where Base, taken at BaseMs, is expected at Ms.
  FMoveQuant Predict(const FMoveQuant& Base, uint32 BaseMs, uint32 Ms) const;
};

// A character's state as the server has it, quantised. On the wire the
// states of one send tick travel together (see FMoveStatesHeader); alone (for
// tests and tools) one is GUID, ServerTime, then the rest.
//   GUID        varint
//   Flags       u8: bit 7 clear: a whole state, as follows; set: a change, see below.
//               bit 0 AckSeq follows; bit 1 acknowledgement only (needs bit 0);
//               bits 2-3 teleport count (mod 4); bit 4 custom values follow;
//               bit 5 pitch and roll follow (else both 0); bit 6 velocity follows
//   [AckSeq]    varint >= 1: to the owner, the last of its moves the server ran
//   [RefAge]    acknowledgement only, bit 4 clear: varint >= 1, the state still holds as it
//               has been since RefAge ms before ServerTime; nothing more follows
//   [Check]     acknowledgement only, bit 4 set ("as you said"): the state is what the
//               owner said it had after move AckSeq, and the u16 check it said so with
//               follows; nothing more follows
//   Location    3 x zigzag varint, tenths of a unit (within +-MaxCoordinate)
//   Yaw         varint, 65536ths of a turn
//   [Pitch, Roll] 2 x varint, as the yaw, not both 0
//   [Velocity]  3 x zigzag varint, tenths of a unit per second (within +-MaxSpeed);
//               the owner's only: the others derive it from successive locations
//   Mode        u8 below MOVE_MAX, then the custom mode (u8) when it is MOVE_Custom
//   [Custom]    u8 count 1..FMoveCustomState::MaxValues, then as many float32 values
// The teleport count rises when the server moved the character further than
// its speed explains, so a receiver snaps across that state instead of sliding.
// A change (to the others only) is against the receiver's copy of the same
// character in the message's base update, moved on by that copy's trend
// (FMoveTrend::Predict); what is not said is as predicted:
//   Flags       u8: bit 7 set; then either
//               bit 6 set (short): bits 0-2 and 3-5 are the X and Y differences from
//               the prediction in tenths, two's complement in -4..3, not both 0; all
//               else is as predicted and nothing follows. Written so whenever it fits.
//               bit 6 clear: bits 0-3: X, Y, Z, yaw differ from the prediction
//               (each then a zigzag varint, not 0: tenths of a unit, the yaw in
//               65536ths of a turn within -32768..32767); bit 4 custom values follow;
//               bit 5: a second flags byte follows, not 0: bit 0 pitch and roll
//               follow (2 x varint, as in a whole state), bit 1 mode follows (u8,
//               then the custom mode when MOVE_Custom), other bits 0
//   then the second flags byte, X, Y, Z, yaw, pitch and roll, mode, custom
//   values, those said, in that order. The teleport count is the base's: a
//   teleport goes as a whole state.
struct FMoveStateMessage {
  static constexpr float MaxCoordinate = 500000.f;
  static constexpr float MaxSpeed = 50000.f;
  FNetGUID GUID = 0;
  uint32 ServerTimeMs = 0;
  uint32 AckSeq = 0;
  bool bAckOnly = false;
  uint32 RefAgeMs = 0;  // 0 with bAckOnly: as the owner predicted, see Check
  uint16 Check = 0;
  uint8 TeleportCount = 0;
  FVector Location;
  FRotator Rotation;
  bool bVelocity = true;
  FVector Velocity;
  uint8 Mode = 0;
  uint8 CustomMode = 0;
  FMoveCustomState Custom;
  // A change against the base (see above): the differences from the
  // prediction; pitch and roll (in Rotation) and the modes only when said.
  struct FDelta {
    int32 X = 0, Y = 0, Z = 0, Yaw = 0;
    bool bTilt = false, bMode = false;
    // Whether it goes in the flags byte alone (see above).
    bool IsShort(bool bCustom) const;
  };
  bool bDelta = false;
  FDelta Delta;
  // Standalone: GUID, ServerTime, then the rest.
  bool Serialize(FArchive& Ar);
  // Inside a MoveCorrect message, whose header gave ServerTimeMs already.
  bool SerializeEntry(FArchive& Ar);
  // What follows the acknowledgement: the same bytes for every receiver of
  // the same view, so the server writes it once per character and send tick.
  // BodyFlags are the flag bits it depends on.
  uint8 BodyFlags() const;
  bool SerializeBody(FArchive& Ar, uint8 Flags);
  // The custom values as they end a body.
  bool SerializeCustom(FArchive& Ar);
  // The state as it arrives after the trip (the sender compares states by it).
  void Quantize();
  // A whole state's values as the wire's integers; false if not finite.
  bool ToQuant(FMoveQuant& Out) const;
  // Sets location, rotation, modes and teleport count from Q.
  void FromQuant(const FMoveQuant& Q);
  // Codes Q as a change against Predicted (bDelta and Delta); FromQuant then gives Q back.
  void MakeDelta(const FMoveQuant& Predicted, const FMoveQuant& Q);
  // Undoes MakeDelta: Q from the prediction and this change; false if out of range.
  bool ApplyDelta(const FMoveQuant& Predicted, FMoveQuant& Q) const;
  // What the owner says it had after a move, in 16 bits: location and
  // velocity in whole units, angles in 1024ths of a turn, custom values in
  // hundredths, and the modes. The server answers "as you said" when its own
  // state gives the same check, which means the two agree to about the
  // tolerance the owner corrects by; otherwise it sends the state.
  static uint16 CoarseCheck(const FVector& Location, const FRotator& Rotation, const FVector& Velocity, uint8 Mode,
                            uint8 CustomMode, const FMoveCustomState& Custom);

 private:
  bool SerializeAfterGUID(FArchive& Ar);
  uint8 DeltaFlags() const;
  bool SerializeDelta(FArchive& Ar, uint8 Flags);
};

// MoveCorrect: the characters' states of one send tick for one receiver:
//   ServerTime  varint, milliseconds of the server's clock when the states were taken
//   Update      varint >= 1: numbered with the receiver's property updates and
//               acknowledged with them (PropsAck)
//   BaseAge     varint < Update: 0, no base; else changes in it are against the
//               states of update Update - BaseAge, which the receiver acknowledged
//   then FMoveStateMessage entries (without ServerTime) until the end
// A message stays within one unreliable datagram; more states go in more messages.
struct FMoveStatesHeader {
  uint32 ServerTimeMs = 0;
  uint32 Update = 0;
  uint32 BaseAge = 0;
  uint32 Base() const { return BaseAge ? Update - BaseAge : 0; }
  bool Serialize(FArchive& Ar);
};

// Bit values of FMoveStateMessage's flags, for the server's per-receiver part.
namespace MoveStateFlags {
inline constexpr uint8 Ack = 1 << 0, AckOnly = 1 << 1, Custom = 1 << 4;
// With AckOnly: "as you said", the check follows instead of a reference age.
inline constexpr uint8 Match = Custom;
}
