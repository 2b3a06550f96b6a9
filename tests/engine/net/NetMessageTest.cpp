/*
 * Checks the byte format of packets and of the handshake payloads inside them. A packet is a run
 * of messages, each a kind byte, a varint length and the payload. The writer frames messages and
 * the decoder splits them into views, while a second pair of functions turns typed handshake
 * messages into payloads and back. The tests cover round trips, exact size limits, and the reason
 * and position reported for bad bytes, and they expect both directions to enforce the limits.
 */
#include <gtest/gtest.h>

#include "engine/net/NetMessage.h"

namespace {
using Bytes = std::vector<uint8>;

Bytes Payload(size_t n, uint8 Fill = 0xAB) { return Bytes(n, Fill); }

// Builds a packet through the real writer, so decoder tests start from bytes the writer accepts.
Bytes Framed(std::initializer_list<std::pair<ENetMessageKind, Bytes>> Messages) {
  FNetPacketWriter W;
  for (const auto& [K, P] : Messages) EXPECT_TRUE(W.Add(K, P));
  return W.Take();
}
}  // namespace

TEST(NetMessage, PacketRoundTripKeepsKindsPayloadsAndOrder) {
  const Bytes Big = Payload(300, 7);  // length needs two varint bytes
  const Bytes Packet = Framed({{ENetMessageKind::ActorSpawn, {1, 2, 3}},
                               {ENetMessageKind::RemoteCall, {}},
                               {ENetMessageKind::ActorProps, Big}});
  // Kind, length and payload of each message: 5 + 2 + 303 = 310 bytes. The length 300 needs a
  // second byte because a varint byte carries 7 bits, which reach only 127.
  EXPECT_EQ(Packet.size(), (1 + 1 + 3) + (1 + 1) + (1 + 2 + 300));
  std::vector<FNetMessageView> Out;
  FNetDecodeError Error;
  ASSERT_TRUE(DecodeNetPacket(Packet, NetWire::MaxPacketBytes, Out, Error)) << Error.ToString();
  ASSERT_EQ(Out.size(), 3u);
  EXPECT_EQ(Out[0].Kind, ENetMessageKind::ActorSpawn);
  EXPECT_EQ(Bytes(Out[0].Payload.begin(), Out[0].Payload.end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(Out[1].Kind, ENetMessageKind::RemoteCall);
  EXPECT_TRUE(Out[1].Payload.empty());
  EXPECT_EQ(Out[2].Kind, ENetMessageKind::ActorProps);
  EXPECT_EQ(Bytes(Out[2].Payload.begin(), Out[2].Payload.end()), Big);
}

TEST(NetMessage, LargestMessageFitsOnePacket) {
  const Bytes Max = Payload(NetWire::MaxMessageBytes);
  FNetPacketWriter W;
  ASSERT_TRUE(W.Add(ENetMessageKind::ActorSpawn, Max));
  EXPECT_LE(W.Size(), NetWire::MaxPacketBytes);
  // Even an empty message costs two bytes, a kind and a length, and a largest message leaves less
  // than that.
  EXPECT_FALSE(W.Add(ENetMessageKind::ActorSpawn, {}));  // packet full
  std::vector<FNetMessageView> Out;
  FNetDecodeError Error;
  ASSERT_TRUE(DecodeNetPacket(W.GetBytes(), NetWire::MaxPacketBytes, Out, Error)) << Error.ToString();
  EXPECT_EQ(Out[0].Payload.size(), NetWire::MaxMessageBytes);
}

TEST(NetMessage, WriterRefusesWhatTheDecoderWouldRefuse) {
  // A 16-byte limit makes the edge easy to count: 14 payload bytes plus 2 of framing fit exactly,
  // 15 do not.
  FNetPacketWriter Small(16);
  // Invalid and Count bound the range of real kinds and are not messages themselves.
  EXPECT_FALSE(Small.Add(ENetMessageKind::Invalid, {}));
  EXPECT_FALSE(Small.Add(ENetMessageKind::Count, {}));
  EXPECT_FALSE(Small.Add(ENetMessageKind::RemoteCall, Payload(15)));  // 17 framed bytes
  EXPECT_TRUE(Small.Add(ENetMessageKind::RemoteCall, Payload(14)));
  // The refused calls before it added nothing, so a caller may go on using the writer after a
  // failed Add.
  EXPECT_EQ(Small.Size(), 16u);
  FNetPacketWriter Any;
  EXPECT_FALSE(Any.Add(ENetMessageKind::ActorSpawn, Payload(NetWire::MaxMessageBytes + 1)));
  EXPECT_TRUE(Any.IsEmpty());
}

TEST(NetMessage, DecoderRefusesBadPacketsWithReason) {
  const uint8 Spawn = uint8(ENetMessageKind::ActorSpawn);
  const uint8 Past = uint8(ENetMessageKind::Count);
  struct FCase {
    const char* Name;
    Bytes Packet;
    const char* Reason;
    // Where the decoder puts the blame: the kind byte for a bad kind or a short payload, the
    // length byte for a bad length.
    size_t Offset;
  };
  // Three bytes long (kind, length 1, payload 9), so a message placed after it starts at offset 3.
  const Bytes Good = Framed({{ENetMessageKind::ActorSpawn, {9}}});
  auto Then = [&](Bytes Tail) {
    Bytes B = Good;
    B.insert(B.end(), Tail.begin(), Tail.end());
    return B;
  };
  // Varints store the low 7 bits first. 81 00 spells 1 in two bytes where one would do, so it is
  // non-minimal. 81 80 10 is 1 + 16 * 16384 = 262145, over the message limit; no payload follows
  // it, yet the limit is what gets reported, so it is checked before the missing bytes. A length
  // may take three bytes at most, so a fourth is refused whatever its value.
  const FCase Cases[] = {
      {"empty", {}, "empty packet", 0},
      {"kind zero", {0, 0}, "unknown message kind 0", 0},
      {"kind past the last", {Past, 0}, "unknown message kind", 0},
      {"kind 255 after a good message", Then({255, 0}), "unknown message kind 255", 3},
      {"no length", {Spawn}, "truncated varint", 1},
      {"length cut mid-varint", {Spawn, 0x80}, "truncated varint", 1},
      {"non-minimal length", {Spawn, 0x81, 0x00, 0x00}, "non-minimal varint", 1},
      {"length of four bytes", {Spawn, 0x80, 0x80, 0x80, 0x01}, "varint too long", 1},
      {"length over the message limit", {Spawn, 0x81, 0x80, 0x10}, "over limit", 1},
      {"payload cut short", {Spawn, 5, 1, 2}, "truncated ActorSpawn", 0},
      {"second message cut short", Then({Spawn, 2, 1}), "truncated", 3},
  };
  for (const FCase& C : Cases) {
    std::vector<FNetMessageView> Out;
    FNetDecodeError Error;
    EXPECT_FALSE(DecodeNetPacket(C.Packet, NetWire::MaxPacketBytes, Out, Error)) << C.Name;
    EXPECT_TRUE(Out.empty()) << C.Name;  // nothing of a bad packet is handed on
    EXPECT_NE(Error.Reason.find(C.Reason), std::string::npos) << C.Name << ": " << Error.Reason;
    EXPECT_EQ(Error.Offset, C.Offset) << C.Name;
  }
}

TEST(NetMessage, DecoderHonoursThePacketLimit) {
  // 1200 payload bytes plus 3 of framing make 1203, which is fine for a reliable packet but too
  // long for an unreliable one.
  const Bytes Packet = Framed({{ENetMessageKind::ClientMove, Payload(NetWire::MaxUnreliablePacketBytes)}});
  std::vector<FNetMessageView> Out;
  FNetDecodeError Error;
  EXPECT_TRUE(DecodeNetPacket(Packet, NetWire::MaxPacketBytes, Out, Error));
  EXPECT_FALSE(DecodeNetPacket(Packet, NetWire::MaxUnreliablePacketBytes, Out, Error));
  EXPECT_NE(Error.Reason.find("over limit 1200"), std::string::npos) << Error.Reason;
}

TEST(NetMessage, HandshakeMessagesRoundTrip) {
  FNetHello Hello;
  Hello.Options = "Name=Pip?Team=2";
  FNetWelcome Welcome;
  // Above 127, so the id takes two varint bytes and the round trip covers more than the one-byte
  // form.
  Welcome.PlayerId = 300;
  Welcome.Map = "/Game/Maps/Island";
  FNetGoodbye Bye;
  Bye.Reason = "server full";

  Bytes P;
  ASSERT_TRUE(EncodeNetPayload(Hello, P));
  // The magic is written first and without a length, so a reader can check it before anything
  // else.
  EXPECT_EQ(Bytes(P.begin(), P.begin() + 4), (Bytes{'Q', 'B', 'L', 'T'}));
  FNetHello Hello2;
  FNetDecodeError Error;
  ASSERT_TRUE(DecodeNetPayload({FNetHello::Kind, P}, Hello2, Error)) << Error.ToString();
  EXPECT_TRUE(Hello2.HasGoodMagic());
  EXPECT_EQ(Hello2.ProtocolVersion, NetWire::ProtocolVersion);
  EXPECT_EQ(Hello2.Options, Hello.Options);

  // P still holds the Hello. Encoding must replace the old bytes, or the decode below would start
  // on them.
  ASSERT_TRUE(EncodeNetPayload(Welcome, P));
  FNetWelcome Welcome2;
  ASSERT_TRUE(DecodeNetPayload({FNetWelcome::Kind, P}, Welcome2, Error)) << Error.ToString();
  EXPECT_EQ(Welcome2.PlayerId, 300u);
  EXPECT_EQ(Welcome2.Map, Welcome.Map);

  ASSERT_TRUE(EncodeNetPayload(Bye, P));
  FNetGoodbye Bye2;
  ASSERT_TRUE(DecodeNetPayload({FNetGoodbye::Kind, P}, Bye2, Error)) << Error.ToString();
  EXPECT_EQ(Bye2.Reason, "server full");
}

TEST(NetMessage, HandshakePayloadFaultsAreRefused) {
  FNetWelcome Good;
  Good.PlayerId = 5;
  Good.Map = "M";
  Bytes G;
  ASSERT_TRUE(EncodeNetPayload(Good, G));  // {version, 5, 1, 'M'}
  ASSERT_EQ(G, (Bytes{uint8(NetWire::ProtocolVersion), 5, 1, 'M'}));
  struct FCase {
    const char* Name;
    ENetMessageKind Kind;
    Bytes Payload;
    const char* Reason;
  };
  // Each row departs from the good layout in one way. The first keeps valid bytes and changes only
  // the kind. 85 00 spells player id 5 with a needless second byte. Four 80 bytes and a 10 give 16
  // * 2^28 = 2^32, one more than 32 bits can hold. The short string claims 3 characters and has 1.
  const FCase Cases[] = {
      {"wrong kind", ENetMessageKind::Goodbye, G, "expected Welcome, got Goodbye"},
      {"trailing byte", ENetMessageKind::Welcome, {1, 5, 1, 'M', 0}, "trailing bytes"},
      {"string cut short", ENetMessageKind::Welcome, {1, 5, 3, 'M'}, "bad Welcome"},
      {"non-minimal player id", ENetMessageKind::Welcome, {1, 0x85, 0x00, 1, 'M'}, "bad Welcome"},
      {"player id over 32 bits", ENetMessageKind::Welcome, {1, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 'M'}, "bad Welcome"},
      {"map over its cap", ENetMessageKind::Welcome, {1, 5, 0x81, 0x04}, "bad Welcome"},  // 513 bytes claimed
      {"empty", ENetMessageKind::Welcome, {}, "bad Welcome"},
  };
  for (const FCase& C : Cases) {
    FNetWelcome W;
    FNetDecodeError Error;
    EXPECT_FALSE(DecodeNetPayload({C.Kind, C.Payload}, W, Error)) << C.Name;
    EXPECT_NE(Error.Reason.find(C.Reason), std::string::npos) << C.Name << ": " << Error.Reason;
  }
  // Fields over their caps cannot be written either.
  FNetGoodbye Long;
  // One byte past the cap, the smallest length that must fail.
  Long.Reason.assign(NetWire::MaxReasonBytes + 1, 'x');
  Bytes P;
  EXPECT_FALSE(EncodeNetPayload(Long, P));
}
