/*
 * Round-trips values through FArchive in memory and feeds it damaged bytes. A writer archive
 * collects the bytes, Reader wraps them in a second archive, and the test reads back in the order
 * of writing. A failed read sets the reader's error flag and returns a default value, so the tests
 * check both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/Archive.h"

namespace {
// The span owns nothing, so keep the vector alive and unchanged while the returned archive is
// read.
FArchive Reader(const std::vector<uint8>& Bytes) { return FArchive(std::span<const uint8>(Bytes)); }
}  // namespace

TEST(Archive, UnsignedVarIntRoundTripAndSize) {
  struct FCase {
    uint64 Value;
    size_t Bytes;
  };
  // A byte carries seven bits of the value, so the size steps up at powers of 128: 127 fits in one
  // byte, 128 needs two, 16384 needs three. 32 bits take five bytes, and 64 bits take ten, since
  // nine hold just 63.
  const FCase Cases[] = {{0, 1},          {1, 1},           {127, 1},          {128, 2},
                         {16383, 2},      {16384, 3},       {0xFFFFFFFFu, 5},  {uint64(1) << 63, 10},
                         {std::numeric_limits<uint64>::max(), 10}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Value);
    FArchive W;
    W.WriteVarU(C.Value);
    EXPECT_EQ(W.GetBytes().size(), C.Bytes);
    FArchive R = Reader(W.GetBytes());
    EXPECT_EQ(R.ReadVarU(), C.Value);
    EXPECT_FALSE(R.IsError());
    EXPECT_EQ(R.Remaining(), 0u);
  }
}

TEST(Archive, SignedVarIntRoundTrip) {
  const int64 Values[] = {0, 1, -1, 63, -64, 64, -65, 1000000, -1000000,
                          std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max(),
                          std::numeric_limits<int64>::min(), std::numeric_limits<int64>::max()};
  FArchive W;
  for (int64 V : Values) W.WriteVarI(V);
  FArchive R = Reader(W.GetBytes());
  for (int64 V : Values) EXPECT_EQ(R.ReadVarI(), V);
  EXPECT_FALSE(R.IsError());
  EXPECT_EQ(R.Remaining(), 0u);

  // Small magnitudes of either sign stay one byte.
  FArchive Small;
  Small.WriteVarI(-64);
  EXPECT_EQ(Small.GetBytes().size(), 1u);
}

TEST(Archive, MalformedVarIntsSetTheError) {
  // Nine bytes carry 63 bits, so the tenth may add bit 63 and nothing else: 0x01 is valid there,
  // 0x02 would be bit 64. Padded forms are refused too, which leaves one encoding per value.
  const std::vector<std::vector<uint8>> Cases = {
      {},                                                              // nothing to read
      {0x80},                                                          // cut after a continuation
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x01},  // longer than ten bytes
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},     // more than 64 bits
      {0x85, 0x00},                                                    // 5 with a trailing zero group
      {0x80, 0x80, 0x00},                                              // 0 padded out
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},     // the tenth byte adds nothing
  };
  for (size_t i = 0; i < std::size(Cases); ++i) {
    SCOPED_TRACE(i);
    FArchive R = Reader(Cases[i]);
    // Zero is also a legal value, so a caller needs IsError to tell it from a failure.
    EXPECT_EQ(R.ReadVarU(), 0u);
    EXPECT_TRUE(R.IsError());
    // Sticky: later reads fail too and yield defaults.
    EXPECT_EQ(R.ReadPod<uint32>(), 0u);
    EXPECT_TRUE(R.IsError());
  }
}

TEST(Archive, StringsRoundTripAndLengthsAreCapped) {
  FArchive W;
  W.WriteString("");
  W.WriteString("hello");
  W.WriteString(std::string(FArchive::MaxStringBytes, 'x'));
  FArchive R = Reader(W.GetBytes());
  EXPECT_EQ(R.ReadString(), "");
  EXPECT_EQ(R.ReadString(), "hello");
  EXPECT_EQ(R.ReadString().size(), size_t(FArchive::MaxStringBytes));
  EXPECT_FALSE(R.IsError());

  // Over the cap even though every byte is there.
  FArchive Long;
  Long.WriteString(std::string(FArchive::MaxStringBytes + 1, 'y'));
  FArchive RL = Reader(Long.GetBytes());
  EXPECT_EQ(RL.ReadString(), "");
  EXPECT_TRUE(RL.IsError());

  // A length that promises more than is left.
  FArchive Short;
  // Builds a string by hand: a varint length, then the raw bytes. Ten are promised and three
  // follow.
  Short.WriteVarU(10);
  Short.WriteBytes("abc", 3);
  FArchive RS = Reader(Short.GetBytes());
  EXPECT_EQ(RS.ReadString(), "");
  EXPECT_TRUE(RS.IsError());
}

TEST(Archive, CountsAreBoundedByWhatIsLeft) {
  struct FCase {
    uint64 Count;
    size_t Payload;
    size_t MinElementBytes;
    bool Ok;
  };
  // A count passes if that many elements of the minimum size fit in the rest: 2 elements of 2
  // bytes need 4, but 3 are left. 1 << 40 becomes 0 when cut to 32 bits, so the check has to come
  // before the narrowing.
  const FCase Cases[] = {
      {0, 0, 1, true},     {3, 3, 1, true},       {4, 3, 1, false},
      {2, 3, 2, false},    {uint64(1) << 40, 8, 1, false},
      {uint64(FArchive::MaxArrayCount) + 1, 8, 1, false},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Count);
    FArchive W;
    W.WriteVarU(C.Count);
    W.WriteBytes(std::string(C.Payload, 'z').data(), C.Payload);
    FArchive R = Reader(W.GetBytes());
    uint32 N = R.ReadCount(C.MinElementBytes);
    EXPECT_EQ(!R.IsError(), C.Ok);
    EXPECT_EQ(N, C.Ok ? uint32(C.Count) : 0u);
  }
}

TEST(Archive, PodReadPastTheEndZeroFills) {
  std::vector<uint8> Bytes = {1, 2};
  FArchive R = Reader(Bytes);
  // Four bytes are needed: the result is zero, not a value built from the two present.
  EXPECT_EQ(R.ReadPod<uint32>(), 0u);
  EXPECT_TRUE(R.IsError());
  EXPECT_EQ(R.Remaining(), 2u);  // nothing was consumed
}
