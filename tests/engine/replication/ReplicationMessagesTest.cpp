/*
 * Feeds hand-written byte strings to the message decoders in pairs, the same value once in its
 * shortest varint form and once with extra continuation bytes, and expects the first to decode and
 * the second to fail.
 */
#include <gtest/gtest.h>

#include "engine/replication/ReplicationMessages.h"

namespace {
template <class M>
bool Decodes(const std::vector<uint8>& Bytes) {
  FArchive Ar(Bytes);
  M Msg;
  // Leftover bytes count as a failure too, so each minimal case has to be exactly as long as its
  // message.
  return Msg.Serialize(Ar) && Ar.Remaining() == 0;
}
}  // namespace

// The wire refuses longer-than-minimal varints; so does every payload above it.
TEST(ReplicationMessages, OnlyTheMinimalFormOfAVarintIsRead) {
  struct FCase {
    const char* Why;
    bool (*Decode)(const std::vector<uint8>&);
    std::vector<uint8> Minimal, Padded;
  };
  const FCase Cases[] = {
      {"destroy: net id", &Decodes<FDestroyMessage>, {0x05}, {0x85, 0x00}},
      {"props: update number", &Decodes<FPropsHeader>, {0x05}, {0x85, 0x00}},
      {"props: sub-object", &Decodes<FPropsBlockHeader>, {0x05, 0x01, 0x00}, {0x05, 0x81, 0x00, 0x00}},
      {"call: function index", &Decodes<FCallHeader>, {0x05, 0x00, 0x02}, {0x05, 0x00, 0x82, 0x80, 0x00}},
      {"owner: net id", &Decodes<FOwnerMessage>, {0x7F, 0x01}, {0xFF, 0x00, 0x01}},
  };
  for (const FCase& C : Cases) {
    EXPECT_TRUE(C.Decode(C.Minimal)) << C.Why;
    EXPECT_FALSE(C.Decode(C.Padded)) << C.Why;
  }
}
