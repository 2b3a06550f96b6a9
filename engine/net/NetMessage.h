#pragma once
// The wire format of every Quarbelt connection, in one place. Both transports
// (in-memory and ENet) carry these bytes unchanged.
//
// Packet   = Message+            one transport packet, at most MaxPacketBytes
//                                (MaxUnreliablePacketBytes on the unreliable
//                                channel); an empty packet is malformed
// Message  = Kind Length Payload
//   Kind    u8                   an ENetMessageKind below; 0 and values past
//                                the last kind are refused
//   Length  varint               unsigned LEB128, minimal form, at most 3
//                                bytes, value <= MaxMessageBytes
//   Payload Length bytes         decoded by the kind's Serialize function
//
// Varints everywhere are unsigned LEB128 in minimal form (no trailing 0x80
// groups); a longer form is refused so every value has exactly one encoding.
// Strings are a varint byte count followed by the bytes, each with its own cap.
// A payload must be consumed exactly: trailing bytes are malformed.
//
// Handshake (reliable channel only):
//   client -> Hello   [magic "QBLT":4 bytes][protocol version:varint][options:string<=1024]
//   server -> Welcome [protocol version:varint][player id:varint][map:string<=512]
//   either -> Goodbye [reason:string<=256]   then the link closes
// A server answers a Hello with the wrong protocol version with
// Goodbye("version mismatch") and closes; every refusal during the handshake
// is a Goodbye, whose layout never changes, so a peer of any version reads it.
// Nothing but the handshake kinds is accepted before the handshake finished.
//
// Once open (both sides speak the same version):
//   either -> Fault [reason:string<=256]     closing for the receiver's fault
//                                            (bad data, silence), then the link closes
//   either -> KeepAlive []                   sent when nothing else went out for a
//                                            while; a peer silent for longer than the
//                                            idle timeout is closed
//
// Bump ProtocolVersion whenever this layout or any payload codec changes.
#include <span>
#include <string>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/CoreTypes.h"

enum class ENetMessageKind : uint8 {
  Invalid = 0,     // never on the wire
  Hello = 1,       // client introduces itself (handshake)
  Welcome = 2,     // server accepts: player id and map (handshake)
  Goodbye = 3,     // either side is closing, with a reason
  ActorSpawn = 4,  // server: new replicated actor (net id, class, initial state)
  ActorProps = 5,  // server: changed replicated properties of one actor
  ActorDestroy = 6,  // server: a replicated actor is gone
  RemoteCall = 7,  // either: a remote call on a net id (function index + arguments)
  Travel = 8,      // server: load another map (seamless or hard)
  TravelDone = 9,  // client: finished loading the map it was sent to
  ClientMove = 10,   // client: movement input for its pawn
  MoveCorrect = 11,  // server: authoritative movement state for the owning client
  ActorOwner = 12,   // server: whether the receiver now owns an actor (net id)
  Fault = 13,        // either: closing because of the receiver, with a reason
  KeepAlive = 14,    // either: nothing to say, but still here
  PropsAck = 15,     // client: which numbered ActorProps updates it has applied
  Count            // first refused value
};
const char* LexToString(ENetMessageKind Kind);
// Whether a kind may travel toward a server (bToServer) or toward a client,
// as the comments above say; anything else is refused at the door.
bool IsNetKindAllowed(ENetMessageKind Kind, bool bToServer);

namespace NetWire {
inline constexpr uint32 ProtocolVersion = 9;
inline constexpr uint8 Magic[4] = {'Q', 'B', 'L', 'T'};
inline constexpr uint32 MaxMessageBytes = 256 * 1024;
inline constexpr uint32 MaxHeaderBytes = 1 + 3;  // kind + longest length varint
inline constexpr uint32 MaxPacketBytes = MaxMessageBytes + MaxHeaderBytes;
// Small enough that no transport fragments it, so loss stays per packet.
inline constexpr uint32 MaxUnreliablePacketBytes = 1200;
inline constexpr uint32 MaxMessagesPerPacket = 4096;
inline constexpr uint32 MaxOptionsBytes = 1024;
inline constexpr uint32 MaxMapBytes = 512;
inline constexpr uint32 MaxReasonBytes = 256;

// Bytes the minimal varint form of V takes.
uint32 VarUSize(uint64 V);
}  // namespace NetWire

// One message inside a received packet; Payload points into the packet.
struct FNetMessageView {
  ENetMessageKind Kind = ENetMessageKind::Invalid;
  std::span<const uint8> Payload;
};

// Why decoding failed and where (byte offset into the packet or payload).
struct FNetDecodeError {
  std::string Reason;
  size_t Offset = 0;
  std::string ToString() const;
};

// Splits a whole packet into messages. All or nothing: on any fault Out is
// cleared and Error says why, so no message of a bad packet is ever handled.
bool DecodeNetPacket(std::span<const uint8> Packet, uint32 PacketLimit, std::vector<FNetMessageView>& Out,
                     FNetDecodeError& Error);

// Builds one packet of messages under a size limit.
class FNetPacketWriter {
 public:
  explicit FNetPacketWriter(uint32 PacketLimit = NetWire::MaxPacketBytes) : Limit(PacketLimit) {}
  // Bytes a message with this payload adds to a packet.
  static size_t FramedSize(size_t PayloadBytes) { return 1 + NetWire::VarUSize(PayloadBytes) + PayloadBytes; }
  bool Fits(size_t PayloadBytes) const;
  // False (and nothing written) if the kind is invalid or the message does not fit.
  bool Add(ENetMessageKind Kind, std::span<const uint8> Payload);
  bool IsEmpty() const { return Bytes.empty(); }
  size_t Size() const { return Bytes.size(); }
  uint32 NumMessages() const { return Messages; }
  uint32 GetLimit() const { return Limit; }
  const std::vector<uint8>& GetBytes() const { return Bytes; }
  std::vector<uint8> Take();

 private:
  uint32 Limit;
  uint32 Messages = 0;
  std::vector<uint8> Bytes;
};

// Field codecs shared by every message's Serialize: each reads when the archive
// is loading and writes when saving, and sets the archive's error on bad data.
void NetSerializeVarU(FArchive& Ar, uint32& V);
void NetSerializeString(FArchive& Ar, std::string& S, uint32 MaxBytes);

struct FNetHello {
  static constexpr ENetMessageKind Kind = ENetMessageKind::Hello;
  uint8 Magic[4] = {NetWire::Magic[0], NetWire::Magic[1], NetWire::Magic[2], NetWire::Magic[3]};
  uint32 ProtocolVersion = NetWire::ProtocolVersion;
  std::string Options;  // e.g. "Name=Pip?Team=2"
  bool HasGoodMagic() const;
  void Serialize(FArchive& Ar);
};

struct FNetWelcome {
  static constexpr ENetMessageKind Kind = ENetMessageKind::Welcome;
  uint32 ProtocolVersion = NetWire::ProtocolVersion;
  uint32 PlayerId = 0;
  std::string Map;
  void Serialize(FArchive& Ar);
};

struct FNetGoodbye {
  static constexpr ENetMessageKind Kind = ENetMessageKind::Goodbye;
  std::string Reason;
  void Serialize(FArchive& Ar);
};

struct FNetFault {
  static constexpr ENetMessageKind Kind = ENetMessageKind::Fault;
  std::string Reason;
  void Serialize(FArchive& Ar);
};

// Payload bytes of a message; false if a field is over its cap.
template <class M>
bool EncodeNetPayload(M& Msg, std::vector<uint8>& Out) {
  FArchive Ar;
  Msg.Serialize(Ar);
  if (Ar.IsError()) return false;
  Out = Ar.TakeBytes();
  return true;
}

// Reads a message of kind M from a view: the kind must match, every field must
// be valid and the payload must be consumed exactly.
template <class M>
bool DecodeNetPayload(const FNetMessageView& View, M& Msg, FNetDecodeError& Error) {
  if (View.Kind != M::Kind) {
    Error = {std::string("expected ") + LexToString(M::Kind) + ", got " + LexToString(View.Kind), 0};
    return false;
  }
  FArchive Ar(View.Payload);
  Msg.Serialize(Ar);
  if (Ar.IsError()) {
    Error = {std::string("bad ") + LexToString(M::Kind) + " payload", Ar.Tell()};
    return false;
  }
  if (Ar.Remaining() != 0) {
    Error = {std::string("trailing bytes in ") + LexToString(M::Kind), Ar.Tell()};
    return false;
  }
  return true;
}
