#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/PropertyTraits.h"
#include "engine/replication/ReplicationMessages.h"

namespace {
std::vector<uint8> Encode(FClientMoveMessage M) {
  FArchive Ar;
  M.Serialize(Ar);
  return Ar.TakeBytes();
}
// Written field by field, as a hostile client could send whatever its encoder says.
std::vector<uint8> RawEncode(const FClientMoveMessage& Msg) {
  FArchive Raw;
  Raw.WriteVarU(Msg.GUID);
  Raw.WriteVarU(Msg.Moves.size());
  const FClientMoveMessage::FMove* Prev = nullptr;
  for (const auto& M : Msg.Moves) {
    Raw.WriteVarU(Prev ? M.Seq - Prev->Seq : M.Seq);
    // Valid inputs as an honest encoder rounds them; the others as they are.
    const FVector In = M.Input.SizeSquared() <= 1.f ? FClientMoveMessage::QuantizeInput(M.Input) : M.Input;
    const bool bSameDt = Prev && Prev->DeltaTime == M.DeltaTime;
    const uint8 Code = In.IsZero() ? 0 : (Prev && FClientMoveMessage::QuantizeInput(Prev->Input) == In ? 1 : 2);
    Raw.WritePod(uint8((M.bJump ? 1 : 0) | (bSameDt ? 2 : 0) | (Code << 2) | (M.Buttons << 4)));
    if (!bSameDt) TPropTraits<float>::Write(M.DeltaTime, Raw);
    if (Code == 2)
      for (float V : {In.X, In.Y, In.Z}) Raw.WritePod(int8(std::clamp(std::lround(V * 127.f), -128l, 127l)));
    Prev = &M;
  }
  return Raw.TakeBytes();
}
bool Decodes(const std::vector<uint8>& Bytes, FClientMoveMessage& Out) {
  FArchive Ar(Bytes);
  return Out.Serialize(Ar) && Ar.Remaining() == 0;
}
FClientMoveMessage Moves(std::initializer_list<FClientMoveMessage::FMove> L) {
  FClientMoveMessage M;
  M.GUID = 7;
  M.Moves = L;
  return M;
}
}  // namespace

TEST(MovementMessages, MovesRoundTripAndBadOnesAreRefused) {
  FClientMoveMessage Good = Moves({{3, 1.f / 60.f, {0.6f, -0.8f, 0}, false}, {4, 1.f / 30.f, {}, true}});
  std::vector<uint8> Bytes = Encode(Good);
  EXPECT_LT(Bytes.size(), 64u);  // small enough to send every frame
  FClientMoveMessage Back;
  ASSERT_TRUE(Decodes(Bytes, Back));
  ASSERT_EQ(Back.Moves.size(), 2u);
  EXPECT_EQ(Back.Moves[1].Seq, 4u);
  EXPECT_TRUE(Back.Moves[1].bJump);
  EXPECT_EQ(Encode(Back), Bytes);
  EXPECT_EQ(RawEncode(Good), Bytes);

  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct FCase {
    const char* Name;
    FClientMoveMessage Msg;
  };
  const FCase Cases[] = {
      {"no moves", Moves({})},
      {"too many moves", Moves({{1, .01f, {}, false}, {2, .01f, {}, false}, {3, .01f, {}, false}, {4, .01f, {}, false},
                                {5, .01f, {}, false}})},
      {"sequence not rising", Moves({{5, .01f, {}, false}, {5, .01f, {}, false}})},
      {"zero sequence", Moves({{0, .01f, {}, false}})},
      {"zero time step", Moves({{1, 0.f, {}, false}})},
      {"negative time step", Moves({{1, -0.01f, {}, false}})},
      {"time step too long", Moves({{1, 0.3f, {}, false}})},
      {"time step not a number", Moves({{1, NaN, {}, false}})},
      {"input beyond -1", Moves({{1, .01f, {-2, 0, 0}, false}})},
      {"input too long", Moves({{1, .01f, {1, 1, 0}, false}})},
  };
  for (const FCase& C : Cases) {
    FClientMoveMessage Out;
    EXPECT_FALSE(Decodes(RawEncode(C.Msg), Out)) << C.Name;
  }
  std::vector<uint8> Trailing = Bytes;
  Trailing.push_back(0);
  EXPECT_FALSE(Decodes(Trailing, Back));
  std::vector<uint8> Cut(Bytes.begin(), Bytes.end() - 3);
  EXPECT_FALSE(Decodes(Cut, Back));
}

TEST(MovementMessages, StateRoundTripsAndRefusesNonNumbers) {
  FMoveStateMessage S;
  S.GUID = 9;
  S.AckSeq = 300;
  S.Location = {1, 2, 3};
  S.Rotation = {0, 90, 0};
  S.Velocity = {600, 0, -10};
  S.Mode = 4;
  S.CustomMode = 1;
  FArchive Ar;
  ASSERT_TRUE(S.Serialize(Ar));
  std::vector<uint8> Bytes = Ar.TakeBytes();
  FMoveStateMessage Back;
  FArchive In(Bytes);
  ASSERT_TRUE(Back.Serialize(In));
  EXPECT_EQ(In.Remaining(), 0u);
  EXPECT_EQ(Back.AckSeq, 300u);
  EXPECT_EQ(Back.Velocity, S.Velocity);
  EXPECT_EQ(Back.CustomMode, 1);
  S.Velocity.X = std::numeric_limits<float>::infinity();
  FArchive Bad;
  S.Serialize(Bad);
  FArchive BadIn(Bad.GetBytes());
  EXPECT_FALSE(Back.Serialize(BadIn));
}
