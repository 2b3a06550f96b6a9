/*
 * Pushes client moves and server movement states through FArchive and checks both directions:
 * valid messages come back within their rounding, and bytes that are malformed, or valid but not
 * in the one accepted form, are refused. The Encode helpers write a message into a fresh archive
 * and the Decodes helpers read it back, counting bytes left over as a failure. Most round trips
 * also encode the decoded message again and compare bytes, which shows that decoding loses nothing
 * the wire carried. Refusals start from hand-written bytes, from RawEncode, or from a good
 * encoding with something changed. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/PropertyTraits.h"
#include "engine/replication/ReplicationMessages.h"

namespace {
// M is taken by value, so whatever Serialize does to the message while writing stays in this copy
// and the caller can still compare against the original.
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
    // The first sequence goes in whole, later ones as the step from the move before: 3, 4 is
    // written 3, 1. A repeated sequence such as 5, 5 becomes 5, 0, which is how the bad case below
    // reaches the decoder.
    Raw.WriteVarU(Prev ? M.Seq - Prev->Seq : M.Seq);
    // Valid inputs as an honest encoder rounds them; the others as they are.
    const FVector In = M.Input.SizeSquared() <= 1.f ? FClientMoveMessage::QuantizeInput(M.Input) : M.Input;
    const bool bSameDt = Prev && Prev->DeltaTime == M.DeltaTime;
    // Code 0 is no input, 1 the same input as the move before, 2 a new one that follows in three
    // bytes. The previous input is quantised first because In already is; comparing it raw would
    // miss inputs that round to the same bytes.
    const uint8 Code = In.IsZero() ? 0 : (Prev && FClientMoveMessage::QuantizeInput(Prev->Input) == In ? 1 : 2);
    // Bit 0 is the jump, bit 1 the repeated time step, bits 2 and 3 the input code, and the
    // buttons start at bit 4. A move repeating both step and input with button 1 held is 2 | 4 |
    // 16 = 0x16.
    Raw.WritePod(uint8((M.bJump ? 1 : 0) | (bSameDt ? 2 : 0) | (Code << 2) | (M.Buttons << 4)));
    if (!bSameDt) TPropTraits<float>::Write(M.DeltaTime, Raw);
    // The clamp reaches -128 and not -127, so an input of -2 goes out as -128, a byte just past
    // the -127 that stands for -1. Clamping to -127 would turn that bad case into a valid input.
    if (Code == 2)
      for (float V : {In.X, In.Y, In.Z}) Raw.WritePod(int8(std::clamp(std::lround(V * 127.f), -128l, 127l)));
    Prev = &M;
  }
  Raw.WritePod(Msg.Check);
  return Raw.TakeBytes();
}
// A default-built FArchive writes and one built from bytes reads, so the same Serialize serves
// both ways. It may succeed and leave bytes unread, hence the second condition.
bool Decodes(const std::vector<uint8>& Bytes, FClientMoveMessage& Out) {
  FArchive Ar(Bytes);
  return Out.Serialize(Ar) && Ar.Remaining() == 0;
}
// The GUID has to be nonzero, since a message with GUID 0 is refused and would hide what a case
// means to test.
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
  // These two moves take 19 bytes: GUID and count, 9 for the first move (sequence, flags, 4 of
  // time step, 3 of input), 6 for the second, which has no input, and 2 of check.
  EXPECT_LT(Bytes.size(), 64u);  // small enough to send every frame
  FClientMoveMessage Back;
  ASSERT_TRUE(Decodes(Bytes, Back));
  ASSERT_EQ(Back.Moves.size(), 2u);
  EXPECT_EQ(Back.Moves[1].Seq, 4u);
  EXPECT_TRUE(Back.Moves[1].bJump);
  EXPECT_EQ(Encode(Back), Bytes);
  // Ties RawEncode to the real layout. Without this the refusals below could come from a wrongly
  // written message and not from the bad value in it.
  EXPECT_EQ(RawEncode(Good), Bytes);

  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct FCase {
    const char* Name;
    FClientMoveMessage Msg;
  };
  // Each case breaks one rule and keeps the rest valid, so a decoder that drops a single check
  // fails on the named case. The sequences start at 1 except where zero itself is the fault.
  const FCase Cases[] = {
      {"no moves", Moves({})},
      {"too many moves", [] {
         FClientMoveMessage M = Moves({});
         for (uint32 i = 1; i <= FClientMoveMessage::MaxMoves + 1; ++i) M.Moves.push_back({i, .01f, {}, false});
         return M;
       }()},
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
  // Three bytes take the whole check and the last byte of the second move's time step, so the data
  // ends inside a move.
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
  // The Encode and Decodes overloads for states are declared further down, so this test handles
  // its archives itself.
  FArchive Ar;
  ASSERT_TRUE(S.Serialize(Ar));
  std::vector<uint8> Bytes = Ar.TakeBytes();
  FMoveStateMessage Back;
  FArchive In(Bytes);
  ASSERT_TRUE(Back.Serialize(In));
  EXPECT_EQ(In.Remaining(), 0u);
  EXPECT_EQ(Back.AckSeq, 300u);
  // Exact equality holds because these speeds are whole units, which rounding to tenths leaves
  // alone.
  EXPECT_EQ(Back.Velocity, S.Velocity);
  EXPECT_EQ(Back.CustomMode, 1);
  S.Velocity.X = std::numeric_limits<float>::infinity();
  FArchive Bad;
  // What the writer returns is ignored on purpose; the claim is about the reader, which must
  // refuse the bytes.
  S.Serialize(Bad);
  FArchive BadIn(Bad.GetBytes());
  EXPECT_FALSE(Back.Serialize(BadIn));
}

TEST(MovementMessages, RepeatedMovesCostABitEachAndButtonsTravel) {
  FClientMoveMessage Walk;
  Walk.GUID = 7;
  // Starting at 1000 makes the first sequence take two bytes. With GUID, count, flags, time step
  // and input that is 1 + 1 + 2 + 1 + 4 + 3 = 12, the 3 + 9 in the size limit below. Later moves
  // only carry a step of 1.
  for (uint32 i = 0; i < FClientMoveMessage::MaxMoves; ++i) Walk.Moves.push_back({1000 + i, 1.f / 60.f, {0, 1, 0}, false, 1});
  // Buttons and jump live in the flags byte, so changing them costs nothing extra: the repeats
  // before have flags 0x16, the last one 0x07.
  Walk.Moves.back().Buttons = 0;  // released on the last one
  Walk.Moves.back().bJump = true;
  std::vector<uint8> Bytes = Encode(Walk);
  // The first move in full, each repeat a sequence step and a flags byte, then the check.
  EXPECT_LE(Bytes.size(), 3u + 9u + (FClientMoveMessage::MaxMoves - 1) * 2u + 2u);
  FClientMoveMessage Back;
  ASSERT_TRUE(Decodes(Bytes, Back));
  ASSERT_EQ(Back.Moves.size(), Walk.Moves.size());
  for (size_t i = 0; i < Back.Moves.size(); ++i) {
    EXPECT_EQ(Back.Moves[i].Seq, Walk.Moves[i].Seq);
    // Compared exactly, because the time step travels as a full float and is not rounded.
    EXPECT_EQ(Back.Moves[i].DeltaTime, Walk.Moves[i].DeltaTime);
    EXPECT_EQ(Back.Moves[i].Input, FVector(0, 1, 0));
    EXPECT_EQ(Back.Moves[i].Buttons, Walk.Moves[i].Buttons);
    EXPECT_EQ(Back.Moves[i].bJump, Walk.Moves[i].bJump);
  }
  EXPECT_EQ(Encode(Back), Bytes);
}

TEST(MovementMessages, InputsTravelAsBytesNeverLongerThanOne) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  struct FCase {
    FVector In;
    FVector Expected;  // within a 127th
  };
  // Rounding each axis to the nearest 127th is not enough. 0.7071 * 127 is 89.8, and 90 twice
  // gives 90² + 90² = 16200, more than 127² = 16129, so the result would be longer than one and be
  // refused; 0.6 and 0.8 give 76 and 102 with the same trouble. Longer inputs are scaled to length
  // one, 0.001 rounds to nothing, and an input holding NaN becomes zero.
  const FCase Cases[] = {
      {{1, 0, 0}, {1, 0, 0}},        {{-1, 0, 0}, {-1, 0, 0}},     {{0.7071f, 0.7071f, 0}, {0.7071f, 0.7071f, 0}},
      {{0.6f, -0.8f, 0}, {0.6f, -0.8f, 0}}, {{3, 4, 0}, {0.6f, 0.8f, 0}}, {{0.001f, 0, 0}, {0, 0, 0}},
      {{NaN, 1, 0}, {0, 0, 0}},
  };
  for (const FCase& C : Cases) {
    const FVector Q = FClientMoveMessage::QuantizeInput(C.In);
    EXPECT_TRUE(Q.Equals(C.Expected, 1.f / 127.f)) << C.In.ToString() << " gave " << Q.ToString();
    EXPECT_LE(Q.SizeSquared(), 1.f) << C.In.ToString();
    EXPECT_EQ(FClientMoveMessage::QuantizeInput(Q), Q) << C.In.ToString();  // what the server gets is what was simulated
    // The input goes in unquantised, even the too long one and the NaN. Writing quantises it, so
    // the decoder accepts the message, unlike RawEncode, which leaves a too long input as it is.
    FClientMoveMessage M = Moves({{1, .01f, C.In, false}});
    FClientMoveMessage Back;
    ASSERT_TRUE(Decodes(Encode(M), Back)) << C.In.ToString();
    EXPECT_EQ(Back.Moves[0].Input, Q) << C.In.ToString();
  }
}

TEST(MovementMessages, MovesNotInTheirOneEncodingAreRefused) {
  // GUID 7, one or two moves written byte by byte: sequence, flags, time step, input; then the check.
  auto Raw = [](std::initializer_list<uint8> Moves, uint8 Count = 1) {
    // The count is given by hand and not derived from the bytes, so it must match the moves
    // listed; a sequence byte after the first move is a step.
    std::vector<uint8> B{7, Count};
    B.insert(B.end(), Moves);
    B.insert(B.end(), {0x34, 0x12});
    return B;
  };
  const uint8 Dt[4] = {0x89, 0x88, 0x88, 0x3C};  // 1/60 as a float
  struct FCase {
    const char* Name;
    std::vector<uint8> Bytes;
  };
  // The flags here are 0x02 for a repeated time step, 0x04 for a repeated input, 0x08 for a new
  // one and 0x0C for the unused fourth code. Combined, 0x0A is a repeated step with a new input
  // and 0x06 repeats both. The last two cases are spelled out whole because Raw always puts in a
  // GUID and a check.
  const FCase Cases[] = {
      {"the first move's time step as the one before", Raw({1, 0x02})},
      {"the first move's input as the one before", Raw({1, 0x04, Dt[0], Dt[1], Dt[2], Dt[3]})},
      {"an input code that does not exist", Raw({1, 0x0C, Dt[0], Dt[1], Dt[2], Dt[3]})},
      {"a new input of nothing", Raw({1, 0x08, Dt[0], Dt[1], Dt[2], Dt[3], 0, 0, 0})},
      {"a new time step equal to the one before",
       Raw({1, 0x00, Dt[0], Dt[1], Dt[2], Dt[3], 1, 0x00, Dt[0], Dt[1], Dt[2], Dt[3]}, 2)},
      {"a new input equal to the one before",
       Raw({1, 0x08, Dt[0], Dt[1], Dt[2], Dt[3], 127, 0, 0, 1, 0x0A, 127, 0, 0}, 2)},
      {"an input as before after none", Raw({1, 0x00, Dt[0], Dt[1], Dt[2], Dt[3], 1, 0x06}, 2)},
      {"no GUID", {0, 1, 1, 0x00, Dt[0], Dt[1], Dt[2], Dt[3], 0, 0}},
      {"no check", {7, 1, 1, 0x00, Dt[0], Dt[1], Dt[2], Dt[3]}},
  };
  for (const FCase& C : Cases) {
    FClientMoveMessage Out;
    EXPECT_FALSE(Decodes(C.Bytes, Out)) << C.Name;
  }
  // The same bytes in their one form decode.
  FClientMoveMessage Out;
  // Two moves with sequences 1 and 2 and the same input: the second says so with 0x06, where the
  // refused case above spelled the input out again with 0x0A.
  EXPECT_TRUE(Decodes(Raw({1, 0x08, Dt[0], Dt[1], Dt[2], Dt[3], 127, 0, 0, 1, 0x06}, 2), Out));
  // With nothing after the check there is no acknowledgement, and that is not an error.
  EXPECT_FALSE(Out.bAck);
}

// The client's acknowledgement rides after the check; what follows the check
// must be one, whole and in its one form.
TEST(MovementMessages, AnAcknowledgementRidesAfterTheMovesAndBadOnesAreRefused) {
  FClientMoveMessage M = Moves({{300, 1.f / 60.f, {1, 0, 0}, false}});
  M.Check = 0x1234;
  M.bAck = true;
  M.Ack = {1000, 0x5};
  // The same message without its acknowledgement, so the size difference below is the
  // acknowledgement alone. It also serves as the valid start for the bad tails.
  const std::vector<uint8> Plain = [&] {
    FClientMoveMessage Without = M;
    Without.bAck = false;
    return Encode(Without);
  }();
  const std::vector<uint8> With = Encode(M);
  // 1000 takes two bytes, seven bits each with the low ones first: 1000 = 7 * 128 + 104, written
  // 0xE8, 0x07. The missed mask 0x5 fits in one.
  ASSERT_EQ(With.size(), Plain.size() + 2 + 1);  // newest, missed
  FClientMoveMessage Back;
  ASSERT_TRUE(Decodes(With, Back));
  EXPECT_TRUE(Back.bAck);
  EXPECT_EQ(Back.Ack.Newest, 1000u);
  EXPECT_EQ(Back.Ack.Missed, 0x5u);
  EXPECT_EQ(Back.Check, 0x1234);
  EXPECT_EQ(Encode(Back), With);
  auto After = [&](std::initializer_list<uint8> Tail) {
    std::vector<uint8> B = Plain;
    B.insert(B.end(), Tail);
    return B;
  };
  // 0x85, 0x00 is 5 spread over two bytes where one is enough. Four 0xFF bytes carry 28 bits and
  // 0x1F adds five more, 33 in all, one too many for the mask.
  const struct {
    const char* Name;
    std::vector<uint8> Bytes;
  } Bad[] = {
      {"an acknowledgement of update 0", After({0, 0})},
      {"an acknowledgement without its missed updates", After({0xE8, 0x07})},
      {"an acknowledgement cut inside its newest", After({0xE8})},
      {"a newest not in its minimal form", After({0x85, 0x00, 0})},
      {"missed updates past 32 bits", After({1, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F})},
      {"a byte after the acknowledgement", After({0xE8, 0x07, 0, 0})},
      {"the check cut short", std::vector<uint8>(Plain.begin(), Plain.end() - 1)},
  };
  for (const auto& C : Bad) {
    FClientMoveMessage Out;
    EXPECT_FALSE(Decodes(C.Bytes, Out)) << C.Name;
  }
}

namespace {
// A valid state in custom mode whose values mostly fall between the wire's steps, so that rounding
// really happens: 1234.56 lies between 1234.5 and 1234.6. Tests change single fields of it.
FMoveStateMessage State() {
  FMoveStateMessage S;
  S.GUID = 9;
  S.ServerTimeMs = 123456;
  S.Location = {1234.56f, -7.04f, 82.15f};
  S.Rotation = {0, -91.3f, 0};
  S.Velocity = {1199.97f, -0.04f, -980.f};
  S.Mode = uint8(EMovementMode::MOVE_Custom);
  S.CustomMode = 1;
  return S;
}
// Unlike the overload for moves this one expects the writer to succeed, so it is for valid states
// only; the deliberately bad ones are written through Mutated or a bare archive.
std::vector<uint8> Encode(FMoveStateMessage S) {
  FArchive Ar;
  EXPECT_TRUE(S.Serialize(Ar));
  return Ar.TakeBytes();
}
bool Decodes(const std::vector<uint8>& Bytes, FMoveStateMessage& Out) {
  FArchive Ar(Bytes);
  return Out.Serialize(Ar) && Ar.Remaining() == 0;
}
}  // namespace

TEST(MovementMessages, StatesTravelQuantisedAndDecodeToTheirOneEncoding) {
  struct FCase {
    const char* Name;
    FMoveStateMessage Msg;
  };
  // The edits below address these by index, so a new case belongs at the end or the indices must
  // move with it.
  FCase Cases[] = {{"the others' state", State()}, {"the owner's", State()}, {"a teleport with values", State()},
                   {"walking, so no custom mode", State()}, {"an acknowledgement only", State()},
                   {"tilted", State()}, {"without velocity, as the others get it", State()}};
  Cases[5].Msg.Rotation = {12.5f, 170.f, -3.f};
  Cases[6].Msg.bVelocity = false;
  Cases[1].Msg.AckSeq = 70000;
  Cases[1].Msg.Custom.Num = 2;
  Cases[1].Msg.Custom.Values[0] = 37.25f;
  Cases[1].Msg.Custom.Values[1] = 0.8125f;
  Cases[2].Msg.TeleportCount = 3;
  Cases[2].Msg.Custom.Num = 1;
  Cases[2].Msg.Custom.Values[0] = 100.f;
  Cases[3].Msg.Mode = uint8(EMovementMode::MOVE_Walking);
  // State() sets custom mode 1, but a walking state does not carry a custom mode, so a leftover 1
  // would not come back.
  Cases[3].Msg.CustomMode = 0;
  Cases[4].Msg.AckSeq = 12;
  Cases[4].Msg.bAckOnly = true;
  Cases[4].Msg.RefAgeMs = 450;
  for (const FCase& C : Cases) {
    const std::vector<uint8> Bytes = Encode(C.Msg);
    FMoveStateMessage Back;
    ASSERT_TRUE(Decodes(Bytes, Back)) << C.Name;
    EXPECT_EQ(Encode(Back), Bytes) << C.Name;
    EXPECT_EQ(Back.ServerTimeMs, C.Msg.ServerTimeMs) << C.Name;
    EXPECT_EQ(Back.AckSeq, C.Msg.AckSeq) << C.Name;
    EXPECT_EQ(Back.bAckOnly, C.Msg.bAckOnly) << C.Name;
    // An acknowledgement only leaves out location, rotation, velocity and mode, so comparing them
    // would fail; the checks that hold for both kinds come before this.
    if (C.Msg.bAckOnly) {
      EXPECT_EQ(Back.RefAgeMs, C.Msg.RefAgeMs);
      EXPECT_LE(Bytes.size(), 10u);
      continue;
    }
    // Tenths of a unit, 65536ths of a turn, tenths of a unit per second.
    EXPECT_TRUE(Back.Location.Equals(C.Msg.Location, 0.05f)) << C.Name << " " << Back.Location.ToString();
    EXPECT_TRUE(Back.Rotation.Equals(C.Msg.Rotation, 360.f / 65536.f)) << C.Name << " " << Back.Rotation.ToString();
    EXPECT_EQ(Back.bVelocity, C.Msg.bVelocity) << C.Name;
    // A state sent without velocity arrives with zero, not with the sender's value.
    EXPECT_TRUE(Back.Velocity.Equals(C.Msg.bVelocity ? C.Msg.Velocity : FVector(), 0.05f)) << C.Name << " " << Back.Velocity.ToString();
    EXPECT_EQ(Back.Mode, C.Msg.Mode) << C.Name;
    EXPECT_EQ(Back.CustomMode, C.Msg.CustomMode) << C.Name;
    EXPECT_EQ(Back.TeleportCount, C.Msg.TeleportCount) << C.Name;
    EXPECT_TRUE(Back.Custom == C.Msg.Custom) << C.Name;
    EXPECT_LE(Bytes.size(), 40u) << C.Name;
    // What the sender compares is what arrives.
    FMoveStateMessage Q = C.Msg;
    // Compared exactly below, with no tolerance: quantising on the sending side has to give the
    // very floats the receiver decodes, or a sender would see a change where there is none.
    Q.Quantize();
    EXPECT_EQ(Q.Location, Back.Location) << C.Name;
    EXPECT_EQ(Q.Rotation, Back.Rotation) << C.Name;
  }
}

TEST(MovementMessages, MalformedStatesAreRefused) {
  // Changes the message before writing it and ignores the writer's result, since the writer may
  // object to the bad value too.
  auto Mutated = [](const std::function<void(FMoveStateMessage&)>& Change) {
    FMoveStateMessage S = State();
    Change(S);
    FArchive Ar;
    S.Serialize(Ar);
    return Ar.TakeBytes();
  };
  // Written right, then one byte made wrong.
  auto Poked = [](FMoveStateMessage S, size_t At, uint8 Value) {
    std::vector<uint8> B = Encode(S);
    B[At] = Value;
    return B;
  };
  FMoveStateMessage Walking = State();
  Walking.Mode = uint8(EMovementMode::MOVE_Walking);
  const std::vector<uint8> Good = Encode(State());
  // 123456 needs three groups of seven bits, being above 16383 and below 2097152. Changing the
  // GUID or time in State() moves this offset and every poke that uses it.
  const size_t FlagsAt = 1 + 3;  // GUID 9, time 123456
  struct FCase {
    const char* Name;
    std::vector<uint8> Bytes;
  };
  const float Inf = std::numeric_limits<float>::infinity();
  FMoveStateMessage WithValues = State();
  WithValues.Custom.Num = 1;
  FMoveStateMessage Tilted = State();
  Tilted.Rotation.Pitch = 10.f;
  // The pitch is where the tilted state first differs from the level one, past the flags.
  const std::vector<uint8> TiltedBytes = Encode(Tilted);
  // Starts after the flags byte, because the tilt changes the flags as well. The search relies on
  // the pitch's first byte differing from what the level state has in that place.
  size_t PitchAt = FlagsAt + 1;
  while (PitchAt < Good.size() && TiltedBytes[PitchAt] == Good[PitchAt]) ++PitchAt;
  const FCase Cases[] = {
      {"no GUID", Mutated([](FMoveStateMessage& S) { S.GUID = 0; })},
      {"a tilt that is none", [&] {
         std::vector<uint8> B = TiltedBytes;
         // Both bytes of the pitch become zero and the roll already is, while the flags still
         // announce a tilt.
         B[PitchAt] = B[PitchAt + 1] = 0;
         return B;
       }()},
      {"unknown flags", Poked(State(), FlagsAt, 0x80)},
      {"an acknowledgement flag with nothing acknowledged", [&] {
         // The flags now hold only the acknowledgement bit, and the inserted byte right after them
         // is a sequence of 0.
         std::vector<uint8> B = Poked(State(), FlagsAt, 0x01);
         B.insert(B.begin() + std::ptrdiff_t(FlagsAt) + 1, 0);
         return B;
       }()},
      {"acknowledgement only, without the acknowledgement", Poked(State(), FlagsAt, 0x02)},
      {"a mode past the last", Poked(Walking, Encode(Walking).size() - 1, uint8(EMovementMode::MOVE_MAX))},
      {"custom values that are not numbers", Mutated([](FMoveStateMessage& S) {
         S.Custom.Num = 1;
         S.Custom.Values[0] = std::numeric_limits<float>::quiet_NaN();
       })},
      {"custom values counted as none", Poked(WithValues, Encode(WithValues).size() - 5, 0)},
      {"more custom values than there can be", Poked(WithValues, Encode(WithValues).size() - 5, 5)},
      {"a velocity that is not a number", Mutated([&](FMoveStateMessage& S) { S.Velocity.Y = Inf; })},
      {"trailing bytes", [&] {
         std::vector<uint8> B = Good;
         B.push_back(0);
         return B;
       }()},
      {"cut short", std::vector<uint8>(Good.begin(), Good.end() - 1)},
  };
  for (const FCase& C : Cases) {
    FMoveStateMessage Out;
    EXPECT_FALSE(Decodes(C.Bytes, Out)) << C.Name;
  }
  // Acknowledgements that stand on nothing: a reference older than the
  // server's clock, an "as you said" without its check.
  FMoveStateMessage Ack = State();
  Ack.AckSeq = 5;
  Ack.bAckOnly = true;
  // The reference time is the server time less this age, so an age of 123457 against a clock of
  // 123456 would lie before the clock began.
  Ack.RefAgeMs = Ack.ServerTimeMs + 1;
  FArchive Ar;
  Ack.Serialize(Ar);
  FMoveStateMessage Out;
  EXPECT_FALSE(Decodes(Ar.GetBytes(), Out));
  Ack.RefAgeMs = 0;
  Ack.Check = 0xBEEF;
  FArchive Said;
  Ack.Serialize(Said);
  std::vector<uint8> Bytes = Said.GetBytes();
  ASSERT_TRUE(Decodes(Bytes, Out));
  EXPECT_EQ(Out.Check, 0xBEEF);
  EXPECT_EQ(Out.RefAgeMs, 0u);
  // The check comes last, so this leaves only half of it.
  Bytes.pop_back();
  EXPECT_FALSE(Decodes(Bytes, Out));
}

namespace {
// An entry is read with SerializeEntry, which does not carry the server time; a reader that needs
// it has to set it on Out first.
bool DecodesEntry(const std::vector<uint8>& Bytes, FMoveStateMessage& Out) {
  FArchive Ar(Bytes);
  return Out.SerializeEntry(Ar) && Ar.Remaining() == 0;
}
}  // namespace

// A change against a base goes in its shortest form, comes back exactly, and
// each change has one encoding.
TEST(MovementMessages, ChangesAgainstABaseTravelInTheirShortestForm) {
  FMoveQuant P;
  // The base in wire steps: 12000 is 1200 units in tenths, and a yaw of 16000 is a little under a
  // quarter turn of 65536.
  P.X = 12000, P.Y = -300, P.Z = 900, P.Yaw = 16000, P.Mode = uint8(EMovementMode::MOVE_Walking);
  struct FCase {
    const char* Name;
    // Differences from the base, not absolute values.
    int32 X, Y, Z, Yaw;
    bool bTilt, bMode, bCustom;
    size_t Bytes;  // GUID included
  } const Cases[] = {
      {"as predicted", 0, 0, 0, 0, false, false, false, 2},
      {"a little off on the ground", 3, -4, 0, 0, false, false, false, 2},
      {"off in one axis", 0, 1, 0, 0, false, false, false, 2},
      {"just past the short form", 4, 0, 0, 0, false, false, false, 3},
      {"a little off, with a turn", 1, 1, 0, 5, false, false, false, 5},
      {"a little off, climbing", -1, 0, 2, 0, false, false, false, 4},
      {"a little off, with values", 1, 0, 0, 0, false, false, true, 2 + 1 + 9},
      {"a little off, changing mode", 1, 0, 0, 0, false, true, false, 2 + 1 + 1 + 2},
      {"tilting", 0, 0, 0, 0, true, false, false, 2 + 1 + 2 + 3},
  };
  for (const FCase& C : Cases) {
    FMoveQuant Q = P;
    // The cast wraps the yaw at a full turn, 65535 + 1 giving 0, as the 16-bit angle does.
    Q.X += C.X, Q.Y += C.Y, Q.Z += C.Z, Q.Yaw = uint16(Q.Yaw + C.Yaw);
    // Fixes the tilting case's size: 1000 takes two bytes and 64000 three, after GUID, flags and
    // second flags byte.
    if (C.bTilt) Q.Pitch = 1000, Q.Roll = 64000;
    if (C.bMode) Q.Mode = uint8(EMovementMode::MOVE_Custom), Q.CustomMode = 1;
    FMoveStateMessage Msg;
    Msg.GUID = 9;
    Msg.bVelocity = false;
    Msg.MakeDelta(P, Q);
    // The custom values sit on the message and not in P or Q, so comparing Got with Q says nothing
    // about them and they get their own check below.
    if (C.bCustom) Msg.Custom.Num = 2, Msg.Custom.Values[0] = 42.5f, Msg.Custom.Values[1] = 0.25f;
    FArchive Ar;
    ASSERT_TRUE(Msg.SerializeEntry(Ar)) << C.Name;
    EXPECT_EQ(Ar.Tell(), C.Bytes) << C.Name;
    FMoveStateMessage Back;
    ASSERT_TRUE(DecodesEntry(Ar.GetBytes(), Back)) << C.Name;
    FMoveQuant Got;
    // Has to be the same base the change was made against; the bytes hold only differences.
    ASSERT_TRUE(Back.ApplyDelta(P, Got)) << C.Name;
    EXPECT_EQ(Got, Q) << C.Name;
    EXPECT_TRUE(Back.Custom == Msg.Custom) << C.Name;
    FArchive Again;
    ASSERT_TRUE(Back.SerializeEntry(Again)) << C.Name;
    EXPECT_EQ(Again.GetBytes(), Ar.GetBytes()) << C.Name;
  }
  // GUID 9, then the flags and what follows, as a hostile server could write them.
  const struct {
    const char* Name;
    std::vector<uint8> Bytes;
  } Bad[] = {
      {"a short change of nothing", {9, 0xC0}},
      {"a short change written long", {9, 0x81, 2 * 3}},
      {"a short change written long with an empty second byte", {9, 0xA1, 0x00, 2}},
      {"a second flags byte of nothing", {9, 0xA0, 0x00}},
      {"a second flags byte with unknown bits", {9, 0xA0, 0x04}},
      {"a mode past the last", {9, 0xA0, 0x02, uint8(EMovementMode::MOVE_MAX)}},
      {"the second flags byte cut off", {9, 0xA0}},
      {"a change of 0 written", {9, 0x82, 0, 0}},
  };
  for (const auto& C : Bad) {
    FMoveStateMessage Out;
    EXPECT_FALSE(DecodesEntry(C.Bytes, Out)) << C.Name;
  }
  FMoveStateMessage Out;
  // Three bits hold -4 to 3 in two's complement, so 0x07 is -1 for X, and 0x01 shifted by three is
  // 1 for Y. That is why 3 and -4 still fit in two bytes above while 4 does not.
  ASSERT_TRUE(DecodesEntry({9, 0xC0 | 0x07 | (0x01 << 3)}, Out));
  EXPECT_EQ(Out.Delta.X, -1);
  EXPECT_EQ(Out.Delta.Y, 1);
}

// "As you said" carries the check and nothing else; the reference age it
// once stood in for is refused.
TEST(MovementMessages, AsYouSaidCarriesOnlyItsCheck) {
  FMoveStateMessage Ack;
  Ack.GUID = 9;
  Ack.ServerTimeMs = 5000;
  Ack.AckSeq = 300;
  Ack.bAckOnly = true;
  Ack.Check = 0xBEEF;
  FArchive Ar;
  ASSERT_TRUE(Ack.SerializeEntry(Ar));
  EXPECT_EQ(Ar.Tell(), 1u + 1 + 2 + 2);  // GUID, flags, sequence, check
  FMoveStateMessage Out;
  // The entry does not hold the server time, as the size above shows, so the reader supplies its
  // own.
  Out.ServerTimeMs = 5000;
  ASSERT_TRUE(DecodesEntry(Ar.GetBytes(), Out));
  EXPECT_TRUE(Out.bAckOnly);
  EXPECT_EQ(Out.RefAgeMs, 0u);
  EXPECT_EQ(Out.Check, 0xBEEF);
  std::vector<uint8> Old = Ar.GetBytes();
  Old[1] = MoveStateFlags::Ack | MoveStateFlags::AckOnly;
  // Index 4 is just past the GUID, the flags and the two bytes of sequence 300.
  Old.insert(Old.begin() + 4, 0);  // a reference age of 0, then the check
  EXPECT_FALSE(DecodesEntry(Old, Out));
}
