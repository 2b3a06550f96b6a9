/*
 * Turns typed messages into packet bytes and back, treating incoming bytes as possibly malformed.
 * Outgoing, a message's Serialize produces a payload and FNetPacketWriter frames it with a kind
 * and a length. Incoming, DecodeNetPacket splits the packet into views on its bytes, and the same
 * Serialize functions then read each payload. Failures surface as a false return or as the
 * archive's error flag. Caps on lengths are checked before the bytes they describe are used.
 */
#include "engine/net/NetMessage.h"

#include <cstring>

const char* LexToString(ENetMessageKind Kind) {
  switch (Kind) {
    case ENetMessageKind::Invalid: return "Invalid";
    case ENetMessageKind::Hello: return "Hello";
    case ENetMessageKind::Welcome: return "Welcome";
    case ENetMessageKind::Goodbye: return "Goodbye";
    case ENetMessageKind::ActorSpawn: return "ActorSpawn";
    case ENetMessageKind::ActorProps: return "ActorProps";
    case ENetMessageKind::ActorDestroy: return "ActorDestroy";
    case ENetMessageKind::RemoteCall: return "RemoteCall";
    case ENetMessageKind::Travel: return "Travel";
    case ENetMessageKind::TravelDone: return "TravelDone";
    case ENetMessageKind::ClientMove: return "ClientMove";
    case ENetMessageKind::MoveCorrect: return "MoveCorrect";
    case ENetMessageKind::ActorOwner: return "ActorOwner";
    case ENetMessageKind::Fault: return "Fault";
    case ENetMessageKind::KeepAlive: return "KeepAlive";
    case ENetMessageKind::PropsAck: return "PropsAck";
    // There is no default label, so compilers that warn about unhandled enumerators will point
    // here when a kind is added.
    case ENetMessageKind::Count: break;
  }
  return "Unknown";
}

bool IsNetKindAllowed(ENetMessageKind Kind, bool bToServer) {
  switch (Kind) {
    case ENetMessageKind::Hello:
    case ENetMessageKind::TravelDone:
    case ENetMessageKind::ClientMove:
    case ENetMessageKind::PropsAck:
      return bToServer;
    case ENetMessageKind::Welcome:
    case ENetMessageKind::ActorSpawn:
    case ENetMessageKind::ActorProps:
    case ENetMessageKind::ActorDestroy:
    case ENetMessageKind::Travel:
    case ENetMessageKind::MoveCorrect:
    case ENetMessageKind::ActorOwner:
      return !bToServer;
    case ENetMessageKind::Goodbye:
    case ENetMessageKind::RemoteCall:
    case ENetMessageKind::Fault:
    case ENetMessageKind::KeepAlive:
      return true;
    case ENetMessageKind::Invalid:
    case ENetMessageKind::Count:
      break;
  }
  return false;
}

// Counts 7-bit groups, with at least one even for 0: 127 takes 1 byte, 128 takes 2, and
// MaxMessageBytes (262144) takes 3.
uint32 NetWire::VarUSize(uint64 V) {
  uint32 n = 1;
  while (V >>= 7) ++n;
  return n;
}

std::string FNetDecodeError::ToString() const { return Reason + " (at byte " + std::to_string(Offset) + ")"; }

namespace {
// Minimal-form LEB128 of at most MaxBytes bytes. Returns bytes used, 0 on error.
size_t ReadVarU(std::span<const uint8> In, size_t MaxBytes, uint64& V, const char*& Why) {
  V = 0;
  for (size_t i = 0; i < MaxBytes; ++i) {
    if (i >= In.size()) {
      Why = "truncated varint";
      return 0;
    }
    uint8 b = In[i];
    // Low groups come first: AC 02 gives 44, then 2 << 7 = 256, together 300.
    V |= uint64(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      // A final zero group adds nothing, so 80 00 would be a second spelling of 0. A lone 00 is
      // the proper form and passes because i is 0.
      if (b == 0 && i > 0) {
        Why = "non-minimal varint";
        return 0;
      }
      return i + 1;
    }
  }
  Why = "varint too long";
  return 0;
}
}  // namespace

// The views in Out borrow from Packet, so its bytes must outlive them.
bool DecodeNetPacket(std::span<const uint8> Packet, uint32 PacketLimit, std::vector<FNetMessageView>& Out,
                     FNetDecodeError& Error) {
  Out.clear();
  auto Fail = [&](std::string Reason, size_t At) {
    Out.clear();
    Error = {std::move(Reason), At};
    return false;
  };
  if (Packet.empty()) return Fail("empty packet", 0);
  if (Packet.size() > PacketLimit)
    return Fail("packet of " + std::to_string(Packet.size()) + " bytes over limit " + std::to_string(PacketLimit), 0);
  size_t Pos = 0;
  while (Pos < Packet.size()) {
    if (Out.size() >= NetWire::MaxMessagesPerPacket) return Fail("too many messages in packet", Pos);
    const uint8 RawKind = Packet[Pos];
    if (RawKind == 0 || RawKind >= uint8(ENetMessageKind::Count))
      return Fail("unknown message kind " + std::to_string(RawKind), Pos);
    const char* Why = "";
    uint64 Length = 0;
    // If the kind is the packet's last byte, this subspan is empty and the read reports a
    // truncated varint.
    size_t Used = ReadVarU(Packet.subspan(Pos + 1), NetWire::MaxHeaderBytes - 1, Length, Why);
    if (!Used) return Fail(std::string(Why) + " in message length", Pos + 1);
    // Three varint bytes can hold up to 2097151, so the byte cap alone does not enforce this
    // limit.
    if (Length > NetWire::MaxMessageBytes)
      return Fail("message length " + std::to_string(Length) + " over limit " +
                      std::to_string(NetWire::MaxMessageBytes),
                  Pos + 1);
    const size_t Body = Pos + 1 + Used;
    // Body never exceeds the packet size, because the varint was read from inside it, so the
    // subtraction cannot wrap. In a 5-byte packet with a 1-byte length, Body is 2 and a Length of
    // 3 just fits.
    if (Length > Packet.size() - Body)
      return Fail("truncated " + std::string(LexToString(ENetMessageKind(RawKind))) + ": length " +
                      std::to_string(Length) + ", " + std::to_string(Packet.size() - Body) + " bytes left",
                  Pos);
    Out.push_back({ENetMessageKind(RawKind), Packet.subspan(Body, size_t(Length))});
    Pos = Body + size_t(Length);
  }
  return true;
}

// Counts the framing too: under a limit of 1200, an empty writer takes a payload of 1197 bytes (1
// + 2 + 1197) but not 1198.
bool FNetPacketWriter::Fits(size_t PayloadBytes) const {
  return PayloadBytes <= NetWire::MaxMessageBytes && Messages < NetWire::MaxMessagesPerPacket &&
         Bytes.size() + FramedSize(PayloadBytes) <= Limit;
}

bool FNetPacketWriter::Add(ENetMessageKind Kind, std::span<const uint8> Payload) {
  if (Kind == ENetMessageKind::Invalid || uint8(Kind) >= uint8(ENetMessageKind::Count) || !Fits(Payload.size()))
    return false;
  Bytes.push_back(uint8(Kind));
  uint64 V = Payload.size();
  // The body runs at least once, so an empty payload still gets its length byte of 0.
  do {
    uint8 b = V & 0x7F;
    V >>= 7;
    if (V) b |= 0x80;
    Bytes.push_back(b);
  } while (V);
  Bytes.insert(Bytes.end(), Payload.begin(), Payload.end());
  ++Messages;
  return true;
}

// The swap leaves the writer empty with its limit unchanged, ready to build the next packet.
std::vector<uint8> FNetPacketWriter::Take() {
  Messages = 0;
  std::vector<uint8> Out;
  Out.swap(Bytes);
  return Out;
}

void NetSerializeVarU(FArchive& Ar, uint32& V) {
  if (Ar.IsSaving()) {
    Ar.WriteVarU(V);
    return;
  }
  const size_t Start = Ar.Tell();
  uint64 Wide = Ar.ReadVarU();
  // Refuse wide values and longer-than-minimal forms, so each value has one encoding.
  if (Ar.IsError() || Wide > 0xFFFFFFFFull || Ar.Tell() - Start != NetWire::VarUSize(Wide)) {
    Ar.SetError();
    V = 0;
    return;
  }
  V = uint32(Wide);
}

void NetSerializeString(FArchive& Ar, std::string& S, uint32 MaxBytes) {
  if (Ar.IsSaving()) {
    // An overlong string is an error rather than being cut short, and none of it is written.
    if (S.size() > MaxBytes) {
      Ar.SetError();
      return;
    }
    uint32 n = uint32(S.size());
    NetSerializeVarU(Ar, n);
    Ar.WriteBytes(S.data(), S.size());
    return;
  }
  uint32 n = 0;
  NetSerializeVarU(Ar, n);
  // Comparing with the bytes left before assigning keeps a false count from allocating more than
  // the payload could fill.
  if (Ar.IsError() || n > MaxBytes || n > Ar.Remaining()) {
    Ar.SetError();
    S.clear();
    return;
  }
  S.assign(n, '\0');
  Ar.ReadBytes(S.data(), n);
}

// Serialize loads whatever magic arrives without judging it, so a receiver has to ask here.
bool FNetHello::HasGoodMagic() const { return std::memcmp(Magic, NetWire::Magic, sizeof(Magic)) == 0; }

void FNetHello::Serialize(FArchive& Ar) {
  if (Ar.IsSaving())
    Ar.WriteBytes(Magic, sizeof(Magic));
  else
    Ar.ReadBytes(Magic, sizeof(Magic));
  // Fields are read and written by position, so the order of these calls is the wire layout for
  // both directions.
  NetSerializeVarU(Ar, ProtocolVersion);
  NetSerializeString(Ar, Options, NetWire::MaxOptionsBytes);
}

void FNetWelcome::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, ProtocolVersion);
  NetSerializeVarU(Ar, PlayerId);
  NetSerializeString(Ar, Map, NetWire::MaxMapBytes);
}

void FNetGoodbye::Serialize(FArchive& Ar) { NetSerializeString(Ar, Reason, NetWire::MaxReasonBytes); }

void FNetFault::Serialize(FArchive& Ar) { NetSerializeString(Ar, Reason, NetWire::MaxReasonBytes); }
