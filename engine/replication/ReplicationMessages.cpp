/*
 * Turns replication payloads into bytes and back, with one Serialize per message whose order of
 * calls is the wire format in both directions. A false result means the message must be dropped,
 * as its fields may be partly filled. Client moves are coded against the move before them; a
 * character state goes as a bare acknowledgement, a whole state or a change against a prediction.
 * For a change, the sender uses ToQuant, Predict and MakeDelta before saving; the receiver loads,
 * predicts from its own copy, then uses ApplyDelta and FromQuant. Prediction is integer
 * arithmetic, so both ends reach identical values from identical copies.
 */
#include "engine/replication/ReplicationMessages.h"

#include "engine/core/PropertyTraits.h"

namespace {
// One field both ways: writes when saving, reads (bounded) when loading.
template <class T>
void Field(FArchive& Ar, T& V) {
  if (Ar.IsSaving())
    TPropTraits<T>::Write(V, Ar);
  else
    TPropTraits<T>::Read(V, Ar);
}
void Bytes(FArchive& Ar, std::vector<uint8>& V) {
  if (Ar.IsSaving()) {
    Ar.WriteVarU(V.size());
    Ar.WriteBytes(V.data(), V.size());
  } else {
    uint32 n = Ar.ReadCount();
    V.resize(n);
    if (n) Ar.ReadBytes(V.data(), n);
  }
}
constexpr size_t MaxComponents = 64;
}  // namespace

// An empty map name is accepted here, unlike in FTravelMessage.
bool FJoinMessage::Serialize(FArchive& Ar) {
  Field(Ar, MapName);
  return !Ar.IsError();
}

// The final test also runs when saving, by which time the bytes are already in the archive, so a
// sender must look at the result before using them. InitialProps passes through as an opaque
// block; its entries are not checked here.
bool FSpawnMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  NetSerializeVarU(Ar, FirstUpdate);
  Field(Ar, ClassPath);
  Field(Ar, StartupName);
  Field(Ar, bOwnedByReceiver);
  Field(Ar, Location);
  Field(Ar, Rotation);
  Field(Ar, ComponentNames);
  if (ComponentNames.size() > MaxComponents) Ar.SetError();
  Bytes(Ar, InitialProps);
  return !Ar.IsError() && GUID != 0 && FirstUpdate != 0 && !ClassPath.empty();
}

bool FPropsHeader::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, Update);
  return !Ar.IsError() && Update != 0;
}

bool FPropsBlockHeader::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, SubObject);
  // With 10 bytes left, for example, a count above 5 cannot be true and is refused before a caller
  // loops over it. A count of 0 is accepted.
  NetSerializeVarU(Ar, Count);
  // Every entry takes at least its index and its length.
  if (Ar.IsLoading() && Count > Ar.Remaining() / 2) Ar.SetError();
  return !Ar.IsError() && GUID != 0;
}

bool FPropsEntry::Serialize(FArchive& Ar) {
  // Index and length go through 32-bit locals, so an index such as 65536 is seen and refused below
  // instead of being cut to 0 by the 16-bit field.
  uint32 Index = RepIndex;
  NetSerializeVarU(Ar, Index);
  uint32 Length = uint32(Value.size());
  NetSerializeVarU(Ar, Length);
  if (Ar.IsError() || Index > 0xFFFF || Length > MaxValueBytes) {
    Ar.SetError();
    return false;
  }
  if (Ar.IsSaving()) {
    Ar.WriteBytes(Value.data(), Value.size());
    return true;
  }
  RepIndex = uint16(Index);
  // The span borrows from the archive's input, so the value must be decoded or copied while that
  // input still exists.
  Value = Ar.ReadSpan(Length);
  return !Ar.IsError();
}

bool FPropsAckMessage::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, Newest);
  NetSerializeVarU(Ar, Missed);
  return !Ar.IsError() && Newest != 0;
}

bool FDestroyMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  return !Ar.IsError() && GUID != 0;
}

// On return the archive stands at the call's arguments, which the caller decodes.
bool FCallHeader::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, SubObject);
  Field(Ar, FunctionIndex);
  return !Ar.IsError() && GUID != 0;
}

bool FTravelMessage::Serialize(FArchive& Ar) {
  Field(Ar, MapName);
  Field(Ar, bSeamless);
  return !Ar.IsError() && !MapName.empty();
}

bool FOwnerMessage::Serialize(FArchive& Ar) {
  Field(Ar, GUID);
  Field(Ar, bOwned);
  return !Ar.IsError() && GUID != 0;
}

namespace {
// ---- movement field codecs: each writes its quantised form and reads it back, bounded ----

enum EMoveFlags : uint8 {
  MoveJump = 1 << 0,
  MoveSameDt = 1 << 1,
  MoveInputShift = 2,  // 2 bits: none, as before, new
  // The buttons take the four bits left, which is why only the low four of FMove::Buttons travel.
  MoveButtonsShift = 4,
};
enum EMoveInputCode : uint8 { InputNone = 0, InputSame = 1, InputNew = 2 };

enum EStateFlags : uint8 {
  StateAck = 1 << 0,
  StateAckOnly = 1 << 1,
  StateTeleportShift = 2,  // 2 bits
  StateCustom = 1 << 4,
  StateTilt = 1 << 5,
  StateVelocity = 1 << 6,
  StateKnown = StateAck | StateAckOnly | (3 << StateTeleportShift) | StateCustom | StateTilt | StateVelocity,
  StateDelta = 1 << 7,
};
// An acknowledgement only: "as you said", the check follows instead of a reference age.
constexpr uint8 StateMatch = MoveStateFlags::Match;
// The server writes its per-receiver flags with the header's names for these bits.
static_assert(MoveStateFlags::Ack == StateAck && MoveStateFlags::AckOnly == StateAckOnly &&
              MoveStateFlags::Custom == StateCustom && StateMatch == StateCustom);
// A change against a base: which fields follow.
enum EDeltaFlags : uint8 {
  // DeltaFlags and SerializeDelta both reach these bits as DeltaX << i, with their field arrays in
  // the order X, Y, Z, yaw; the two arrays and these bits must change together.
  DeltaX = 1 << 0,  // then Y, Z and the yaw, one bit each
  DeltaCustom = 1 << 4,
  DeltaMore = 1 << 5,  // a second flag byte follows (EDeltaMore), never 0
  // Bits 0-5 are the X and Y changes, 3 bits each (ShortMin..ShortMax); nothing else differs.
  DeltaShort = 1 << 6,
};
enum EDeltaMore : uint8 { MoreTilt = 1 << 0, MoreMode = 1 << 1, MoreKnown = MoreTilt | MoreMode };
constexpr int32 ShortMin = -4, ShortMax = 3;
// 5,000,000 tenths, held in 64 bits so that sums and products compared with it are widened too.
constexpr int64 MaxTenths = int64(FMoveStateMessage::MaxCoordinate) * 10;

// Two bytes as they are, for values that spread over the whole range (a varint would take three).
void Raw16(FArchive& Ar, uint16& V) {
  if (Ar.IsSaving())
    Ar.WritePod(V);
  else
    V = Ar.ReadPod<uint16>();
}

// A byte as it is: flag bytes use all eight bits (a varint would take two past 127).
void RawByte(FArchive& Ar, uint8& V) {
  if (Ar.IsSaving())
    Ar.WritePod(V);
  else
    V = Ar.ReadPod<uint8>();
}

// Scales -1..1 to -127..127 with halves away from zero: 0.5 gives 63.5 and so 64. The value -128
// does not arise, and the reader refuses it.
int8 InputByte(float V) { return int8(FMath::Clamp(std::lround(FMath::Clamp(V, -1.f, 1.f) * 127.f), -127l, 127l)); }

// A signed integer as a zigzag varint of at most 32 bits, minimal form.
void ZigZag(FArchive& Ar, int32& V) {
  // Small values of either sign become small codes: 0, -1, 1, -2 give 0, 1, 2, 3, and -4 gives 7.
  // Loading turns 7 back into 3 ^ -1 = -4.
  uint32 U = (uint32(V) << 1) ^ uint32(V >> 31);
  NetSerializeVarU(Ar, U);
  if (Ar.IsLoading()) V = int32(U >> 1) ^ -int32(U & 1);
}

// Clamps first, so the result fits an int32, and scales in double so the product is not rounded to
// float before lround: 12.34 gives 123.
int32 ToTenths(float V, float Limit) { return int32(std::lround(double(FMath::Clamp(V, -Limit, Limit)) * 10.0)); }

// Tenths, within +-Limit; false on a value that is not a number.
bool Tenths(FArchive& Ar, float& V, float Limit) {
  int32 T = 0;
  if (Ar.IsSaving()) {
    if (!std::isfinite(V)) return false;
    T = ToTenths(V, Limit);
  }
  ZigZag(Ar, T);
  if (Ar.IsLoading()) {
    V = float(double(T) / 10.0);
    // Saving clamps to the limit, but loading refuses what lies beyond it, since a proper writer
    // cannot have produced it.
    if (!(std::fabs(V) <= Limit)) return false;
  }
  return true;
}

// Like Tenths, Angle and ModeFields, this reports a bad value only by returning false and leaves
// the archive's error unset; the caller has to set it.
bool TenthsVector(FArchive& Ar, FVector& V, float Limit) {
  return Tenths(Ar, V.X, Limit) && Tenths(Ar, V.Y, Limit) && Tenths(Ar, V.Z, Limit);
}

bool QuantizeAngle(float Degrees, uint16& U) {
  if (!std::isfinite(Degrees)) return false;
  // The mask folds negative angles into 0..65535: -90 gives -16384 and so 49152, which AngleOf
  // turns back into -90. 180 and -180 share the code 32768.
  U = uint16(std::lround(double(FMath::UnwindDegrees(Degrees)) * (65536.0 / 360.0)) & 0xFFFF);
  return true;
}

float AngleOf(uint16 U) { return FMath::UnwindDegrees(float(U) * (360.f / 65536.f)); }

// An angle in 65536ths of a turn, read back within (-180, 180].
bool Angle(FArchive& Ar, float& Degrees) {
  uint16 U = 0;
  if (Ar.IsSaving() && !QuantizeAngle(Degrees, U)) return false;
  Field(Ar, U);
  if (Ar.IsLoading()) Degrees = AngleOf(U);
  return true;
}

// The movement mode, then the custom mode when it is MOVE_Custom.
bool ModeFields(FArchive& Ar, uint8& Mode, uint8& CustomMode) {
  Field(Ar, Mode);
  // Checked before the custom mode, because whether another byte follows depends on this value.
  if (Mode >= uint8(EMovementMode::MOVE_MAX)) return false;
  if (Mode == uint8(EMovementMode::MOVE_Custom))
    Field(Ar, CustomMode);
  else if (Ar.IsLoading())
    CustomMode = 0;
  return !Ar.IsError();
}

// N / D rounded to the nearest, halves away from zero; D > 0.
int64 RoundDiv(int64 N, int64 D) { return N >= 0 ? (N + D / 2) / D : -((-N + D / 2) / D); }
int32 ClampTenths(int64 V) { return int32(FMath::Clamp(V, -MaxTenths, MaxTenths)); }
// The shorter way round from A to B, in 65536ths of a turn.
int32 YawStep(uint16 A, uint16 B) { return int32(int16(uint16(B - A))); }
// A trend is kept over at most this long; past it nothing is predicted.
constexpr uint32 MaxTrendMs = 1000;
}  // namespace

FMoveTrend FMoveTrend::Between(const FMoveQuant& From, uint32 FromMs, const FMoveQuant& To, uint32 ToMs) {
  // The order matters: the subtraction is unsigned and would wrap if ToMs were earlier. A teleport
  // between the two states says nothing about steady motion, so it gives no trend either.
  if (ToMs <= FromMs || ToMs - FromMs > MaxTrendMs || From.TeleportCount != To.TeleportCount) return {};
  // Keeps the raw difference and its duration instead of a rate, so rounding happens once, in
  // Predict. The yaw goes the short way: from 65530 to 10 is +16.
  return {To.X - From.X, To.Y - From.Y, To.Z - From.Z, YawStep(From.Yaw, To.Yaw), ToMs - FromMs};
}

FMoveQuant FMoveTrend::Predict(const FMoveQuant& Base, uint32 BaseMs, uint32 AtMs) const {
  // Without a usable trend or span of time the prediction is Base itself, and the change is then
  // coded against that.
  if (Ms == 0 || AtMs <= BaseMs || AtMs - BaseMs > MaxTrendMs) return Base;
  const int64 Ahead = AtMs - BaseMs;
  FMoveQuant P = Base;
  // The product needs 64 bits, as 10,000,000 tenths times 1000 ms overflows 32. For example, -33
  // tenths over 100 ms, 50 ms ahead, is -1650 / 100, rounded to -17.
  P.X = ClampTenths(Base.X + RoundDiv(int64(X) * Ahead, Ms));
  P.Y = ClampTenths(Base.Y + RoundDiv(int64(Y) * Ahead, Ms));
  P.Z = ClampTenths(Base.Z + RoundDiv(int64(Z) * Ahead, Ms));
  // Narrowing to 16 bits wraps the yaw round the circle, so 65530 + 16 becomes 10. Pitch, roll,
  // modes and teleport count stay as in Base.
  P.Yaw = uint16(int64(Base.Yaw) + RoundDiv(int64(Yaw) * Ahead, Ms));
  return P;
}

bool FMoveStateMessage::ToQuant(FMoveQuant& Q) const {
  // On failure some angles of Q may already be set, so Q must not be used.
  if (Location.ContainsNaN() || !QuantizeAngle(Rotation.Yaw, Q.Yaw) || !QuantizeAngle(Rotation.Pitch, Q.Pitch) ||
      !QuantizeAngle(Rotation.Roll, Q.Roll))
    return false;
  Q.X = ToTenths(Location.X, MaxCoordinate);
  Q.Y = ToTenths(Location.Y, MaxCoordinate);
  Q.Z = ToTenths(Location.Z, MaxCoordinate);
  Q.Mode = Mode;
  // Matches ModeFields, which loads 0 outside MOVE_Custom; a leftover custom mode would otherwise
  // make the two ends' copies differ.
  Q.CustomMode = Mode == uint8(EMovementMode::MOVE_Custom) ? CustomMode : 0;
  // Only two bits travel, so the kept copy must hold the count modulo 4 as well.
  Q.TeleportCount = TeleportCount & 3;
  return true;
}

// Velocity, custom values and the delta are left as they were; FMoveQuant does not hold them.
void FMoveStateMessage::FromQuant(const FMoveQuant& Q) {
  Location = FVector(float(double(Q.X) / 10.0), float(double(Q.Y) / 10.0), float(double(Q.Z) / 10.0));
  Rotation = FRotator(AngleOf(Q.Pitch), AngleOf(Q.Yaw), AngleOf(Q.Roll));
  Mode = Q.Mode;
  CustomMode = Q.CustomMode;
  TeleportCount = Q.TeleportCount;
}

void FMoveStateMessage::MakeDelta(const FMoveQuant& P, const FMoveQuant& Q) {
  // SerializeDelta writes pitch, roll and modes as absolute values from the message's own members,
  // so these must hold Q's values, not only the flags in Delta.
  FromQuant(Q);
  bDelta = true;
  Delta.X = Q.X - P.X;
  Delta.Y = Q.Y - P.Y;
  Delta.Z = Q.Z - P.Z;
  Delta.Yaw = YawStep(P.Yaw, Q.Yaw);
  Delta.bTilt = Q.Pitch != P.Pitch || Q.Roll != P.Roll;
  Delta.bMode = Q.Mode != P.Mode || Q.CustomMode != P.CustomMode;
}

bool FMoveStateMessage::ApplyDelta(const FMoveQuant& P, FMoveQuant& Q) const {
  // Summed in 64 bits so that an extreme change cannot wrap round and pass the range check below.
  const int64 X = int64(P.X) + Delta.X, Y = int64(P.Y) + Delta.Y, Z = int64(P.Z) + Delta.Z;
  if (std::abs(X) > MaxTenths || std::abs(Y) > MaxTenths || std::abs(Z) > MaxTenths) return false;
  // Starts from the prediction, so whatever the change does not mention, the teleport count
  // included, is taken from it. The message itself is not altered; FromQuant(Q) puts the result
  // into its fields.
  Q = P;
  Q.X = int32(X);
  Q.Y = int32(Y);
  Q.Z = int32(Z);
  Q.Yaw = uint16(int32(P.Yaw) + Delta.Yaw);
  if (Delta.bTilt && (!QuantizeAngle(Rotation.Pitch, Q.Pitch) || !QuantizeAngle(Rotation.Roll, Q.Roll))) return false;
  if (Delta.bMode) {
    Q.Mode = Mode;
    Q.CustomMode = CustomMode;
  }
  return true;
}

FVector FClientMoveMessage::QuantizeInput(const FVector& Input) {
  if (Input.ContainsNaN()) return FVector();
  // Shortened to length one before rounding, so the loop below only has to remove what rounding
  // added.
  const FVector In = Input.GetClampedToMaxSize(1.f);
  int32 Q[3] = {InputByte(In.X), InputByte(In.Y), InputByte(In.Z)};
  // Rounding may leave it a hair longer than one: shorten the longest axis until it is not.
  while (Q[0] * Q[0] + Q[1] * Q[1] + Q[2] * Q[2] > 127 * 127) {
    int32 i = std::abs(Q[0]) >= std::abs(Q[1]) ? 0 : 1;
    if (std::abs(Q[2]) > std::abs(Q[i])) i = 2;
    Q[i] += Q[i] > 0 ? -1 : 1;
  }
  return FVector(float(Q[0]) / 127.f, float(Q[1]) / 127.f, float(Q[2]) / 127.f);
}

bool FClientMoveMessage::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, GUID);
  uint32 N = uint32(Moves.size());
  NetSerializeVarU(Ar, N);
  if (Ar.IsError() || N == 0 || N > MaxMoves || GUID == 0) {
    Ar.SetError();
    return false;
  }
  // Sized only after N is known to be within MaxMoves. The vector must not change size in the loop
  // below, as Prev points into it.
  if (Ar.IsLoading()) Moves.resize(N);
  const FMove* Prev = nullptr;
  for (FMove& M : Moves) {
    // Sequences 100, 101, 103 travel as 100, 1, 2. When loading, this initial value is simply
    // overwritten.
    uint32 Seq = Prev ? M.Seq - Prev->Seq : M.Seq;
    NetSerializeVarU(Ar, Seq);
    uint8 Flags = 0;
    FVector In = Ar.IsSaving() ? QuantizeInput(M.Input) : FVector();
    if (Ar.IsSaving()) {
      const bool bSameDt = Prev && Prev->DeltaTime == M.DeltaTime;
      // Compares quantised inputs, because the receiver's copy of the move before holds the
      // quantised one. No input is tested first, so two idle moves in a row are both coded as none
      // and not as a repeat.
      const uint8 Code = In.IsZero() ? InputNone : (Prev && QuantizeInput(Prev->Input) == In ? InputSame : InputNew);
      Flags = uint8((M.bJump ? MoveJump : 0) | (bSameDt ? MoveSameDt : 0) | (Code << MoveInputShift) |
                    ((M.Buttons & 0x0F) << MoveButtonsShift));
    }
    RawByte(Ar, Flags);
    const uint8 Code = (Flags >> MoveInputShift) & 3;
    float Dt = Prev && (Flags & MoveSameDt) ? Prev->DeltaTime : M.DeltaTime;
    if (!(Flags & MoveSameDt)) Field(Ar, Dt);
    if (Code == InputNew) {
      int8 Q[3] = {InputByte(In.X), InputByte(In.Y), InputByte(In.Z)};
      for (int8& q : Q) {
        if (Ar.IsSaving())
          Ar.WritePod(q);
        else
          q = Ar.ReadPod<int8>();
      }
      In = FVector(float(Q[0]) / 127.f, float(Q[1]) / 127.f, float(Q[2]) / 127.f);
      // The int8 value -128 would scale to slightly below -1, outside what InputByte can give.
      if (Q[0] < -127 || Q[1] < -127 || Q[2] < -127) Ar.SetError();
    } else if (Code == InputSame && Prev && Ar.IsLoading()) {
      In = Prev->Input;
    }
    if (Ar.IsError()) return false;
    if (Ar.IsLoading()) {
      M.Seq = Prev ? Prev->Seq + Seq : Seq;
      M.DeltaTime = Dt;
      M.Input = In;
      M.bJump = (Flags & MoveJump) != 0;
      M.Buttons = uint8(Flags >> MoveButtonsShift);
    }
    // One encoding each: what repeats the move before must be written as a repeat.
    const bool bBad = Seq == 0 || (Prev && M.Seq <= Prev->Seq) || !std::isfinite(Dt) || Dt <= 0.f ||
                      Dt > MaxMoveDelta || Code > InputNew || (!Prev && (Flags & MoveSameDt)) ||
                      (Prev && !(Flags & MoveSameDt) && Dt == Prev->DeltaTime) ||
                      (Code == InputSame && (!Prev || Prev->Input.IsZero())) ||
                      (Code == InputNew && (In.IsZero() || (Prev && In == Prev->Input))) || In.SizeSquared() > 1.0001f;
    // Runs for both directions. The sequence comparison also catches a rise that wraps past 32
    // bits: 4294967295 + 1 loads as 0, which is not above the move before. The length limit is a
    // little over one to allow for float rounding in x / 127.
    if (bBad) {
      Ar.SetError();
      return false;
    }
    Prev = &M;
  }
  Raw16(Ar, Check);
  // No flag tells of the acknowledgement; leftover bytes do. So nothing else may follow this
  // message in the same archive, and when saving the caller decides bAck beforehand.
  if (Ar.IsLoading()) bAck = !Ar.IsError() && Ar.Remaining() > 0;
  if (bAck && !Ack.Serialize(Ar)) {
    Ar.SetError();
    return false;
  }
  return !Ar.IsError();
}

// Both ends must run exactly this function over the same values in the same order. Equal checks
// mean the rounded values very likely match, but unequal ones do not prove a real gap: 12.4 and
// 12.6 round to 12 and 13 and hash differently.
uint16 FMoveStateMessage::CoarseCheck(const FVector& L, const FRotator& R, const FVector& V, uint8 Mode, uint8 CustomMode,
                                      const FMoveCustomState& Custom) {
  // FNV-1a over the coarse values, folded to 16 bits.
  uint32 H = 2166136261u;
  // Takes each value as eight bytes, lowest first, by shifting, so the hash does not depend on the
  // machine's byte order.
  auto Mix = [&H](int64 X) {
    for (int i = 0; i < 8; ++i, X >>= 8) H = (H ^ uint32(X & 0xFF)) * 16777619u;
  };
  // A value that is not finite becomes 2^62, far outside the clamped range, so it is not mixed as
  // if it were an ordinary number.
  auto Round = [](double X) { return std::isfinite(X) ? int64(std::llround(FMath::Clamp(X, -1e12, 1e12))) : int64(1) << 62; };
  // The mask makes -180 and 180 degrees the same step, 512; 90 degrees is 256. A bad angle gives
  // -1, which no real angle yields.
  auto Turn = [&](float Deg) { return std::isfinite(Deg) ? Round(double(FMath::UnwindDegrees(Deg)) * (1024.0 / 360.0)) & 1023 : -1; };
  for (float X : {L.X, L.Y, L.Z, V.X, V.Y, V.Z}) Mix(Round(X));
  for (float A : {R.Pitch, R.Yaw, R.Roll}) Mix(Turn(A));
  Mix(Mode);
  Mix(CustomMode);
  Mix(Custom.Num);
  for (uint8 i = 0; i < Custom.Num && i < FMoveCustomState::MaxValues; ++i) Mix(Round(double(Custom.Values[i]) * 100.0));
  return uint16((H >> 16) ^ (H & 0xFFFF));
}

// Saves the message to a scratch archive and loads it back into itself. If saving is refused, for
// instance because GUID is 0, the values stay unrounded.
void FMoveStateMessage::Quantize() {
  FArchive Out;
  if (!Serialize(Out)) return;
  FArchive In(Out.GetBytes());
  Serialize(In);
}

bool FMoveStateMessage::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, GUID);
  NetSerializeVarU(Ar, ServerTimeMs);
  return SerializeAfterGUID(Ar);
}

// ServerTimeMs must be filled in from the header before this call, since the limit on RefAgeMs is
// tested against it.
bool FMoveStateMessage::SerializeEntry(FArchive& Ar) {
  NetSerializeVarU(Ar, GUID);
  return SerializeAfterGUID(Ar);
}

uint8 FMoveStateMessage::BodyFlags() const {
  if (bAckOnly) return 0;
  uint16 P = 0, R = 0;
  // Tests the quantised angles, so a pitch of 0.001 degrees counts as no tilt, as the reader
  // demands. An angle that is not finite does count as tilt, which makes SerializeBody try to
  // write it and fail instead of dropping it silently.
  const bool bTilt = !QuantizeAngle(Rotation.Pitch, P) || !QuantizeAngle(Rotation.Roll, R) || P != 0 || R != 0;
  return uint8(((TeleportCount & 3) << StateTeleportShift) | (Custom.Num ? StateCustom : 0) | (bTilt ? StateTilt : 0) |
               (bVelocity ? StateVelocity : 0));
}

// A body going steadily misses its prediction by a few tenths on the ground
// and by nothing else: that change fits in the flags byte.
bool FMoveStateMessage::FDelta::IsShort(bool bCustom) const {
  // DeltaFlags picks the form with this test, and SerializeDelta refuses a long form that passes
  // it, so both ends must share the same rule.
  auto Small = [](int32 V) { return V >= ShortMin && V <= ShortMax; };
  return !bCustom && !bTilt && !bMode && Z == 0 && Yaw == 0 && (X != 0 || Y != 0) && Small(X) && Small(Y);
}

uint8 FMoveStateMessage::DeltaFlags() const {
  // Example: X = -1 and Y = 2 give 7 in the low bits and 2 << 3 = 16, so with the two marker bits
  // the byte is 0xD7.
  if (Delta.IsShort(Custom.Num > 0)) return uint8(uint8(StateDelta) | uint8(DeltaShort) | (Delta.X & 7) | ((Delta.Y & 7) << 3));
  const int32 Fields[] = {Delta.X, Delta.Y, Delta.Z, Delta.Yaw};
  uint8 Flags = StateDelta;
  // A state exactly as predicted, without custom values, sets none of these bits and travels as
  // the single byte 0x80.
  for (int i = 0; i < 4; ++i) Flags |= Fields[i] ? uint8(DeltaX << i) : 0;
  return uint8(Flags | (Custom.Num ? DeltaCustom : 0) | (Delta.bTilt || Delta.bMode ? DeltaMore : 0));
}

bool FMoveStateMessage::SerializeDelta(FArchive& Ar, uint8 Flags) {
  auto Fail = [&] {
    Ar.SetError();
    return false;
  };
  // Clears what a change does not carry, so a reused message keeps no velocity, custom values or
  // acknowledgement from an earlier load.
  if (Ar.IsLoading()) {
    bDelta = true;
    Delta = {};
    AckSeq = 0;
    bAckOnly = false;
    bVelocity = false;
    Velocity = FVector();
    Custom = {};
  }
  // Must be tested before the other bits: in the short form bits 0-5 are numbers, and bit 5, the
  // sign of Y, would otherwise read as DeltaMore.
  if (Flags & DeltaShort) {
    // Sign-extended 3-bit fields; a change of nothing is not written so.
    auto Field3 = [](uint32 B) { return int32(B & 7) - ((B & 4) ? 8 : 0); };
    if (Ar.IsLoading()) {
      Delta.X = Field3(Flags);
      Delta.Y = Field3(Flags >> 3u);
    }
    return Delta.X != 0 || Delta.Y != 0 ? !Ar.IsError() : Fail();
  }
  uint8 More = uint8((Delta.bTilt ? MoreTilt : 0) | (Delta.bMode ? MoreMode : 0));
  if (Flags & DeltaMore) {
    RawByte(Ar, More);
    if (Ar.IsError() || More == 0 || (More & ~MoreKnown)) return Fail();
  }
  if (Ar.IsLoading()) {
    Delta.bTilt = (More & MoreTilt) != 0;
    Delta.bMode = (More & MoreMode) != 0;
  }
  int32* Fields[] = {&Delta.X, &Delta.Y, &Delta.Z, &Delta.Yaw};
  for (int i = 0; i < 4; ++i) {
    if (!(Flags & (DeltaX << i))) continue;
    ZigZag(Ar, *Fields[i]);
    if (Ar.IsError() || *Fields[i] == 0) return Fail();  // one encoding: no change is not written
  }
  // Two positions within the coordinate limit are at most twice that limit apart. Widening before
  // std::abs matters because the lowest int32 has no positive counterpart.
  if (Delta.Yaw < -32768 || Delta.Yaw > 32767 || std::abs(int64(Delta.X)) > 2 * MaxTenths ||
      std::abs(int64(Delta.Y)) > 2 * MaxTenths || std::abs(int64(Delta.Z)) > 2 * MaxTenths)
    return Fail();
  if (Delta.bTilt && (!Angle(Ar, Rotation.Pitch) || !Angle(Ar, Rotation.Roll))) return Fail();
  if (Delta.bMode && !ModeFields(Ar, Mode, CustomMode)) return Fail();
  if (Flags & DeltaCustom) {
    // SerializeCustom sets the archive's error itself, so a plain return is enough here.
    if (!SerializeCustom(Ar)) return false;
  }
  // One encoding: what fits the short form is written in it.
  if (Ar.IsLoading() && Delta.IsShort(Custom.Num > 0)) return Fail();
  return !Ar.IsError();
}

bool FMoveStateMessage::SerializeAfterGUID(FArchive& Ar) {
  uint8 Flags = 0;
  if (Ar.IsSaving())
    Flags = bDelta ? DeltaFlags()
                   : uint8((AckSeq ? StateAck : 0) | (bAckOnly ? StateAckOnly | (RefAgeMs ? 0 : StateMatch) : 0) | BodyFlags());
  RawByte(Ar, Flags);
  auto Fail = [&] {
    Ar.SetError();
    return false;
  };
  if (Ar.IsError() || GUID == 0) return Fail();
  // Comes before any other flag is read, since with bit 7 set the lower bits have different
  // meanings.
  if (Flags & StateDelta) return SerializeDelta(Ar, Flags);
  if (Flags & ~StateKnown) return Fail();
  if (Ar.IsLoading()) {
    bAckOnly = (Flags & StateAckOnly) != 0;
    AckSeq = 0;
    bDelta = false;
  }
  if (Flags & StateAck) {
    NetSerializeVarU(Ar, AckSeq);
    if (AckSeq == 0) return Fail();
  }
  if (bAckOnly) {
    if (Flags & StateMatch) {
      // A zero age is what marks "as you said" in memory, and saving derives StateMatch from it,
      // so the loaded message must hold zero too.
      if (Ar.IsLoading()) RefAgeMs = 0;
      Raw16(Ar, Check);
    } else {
      NetSerializeVarU(Ar, RefAgeMs);
      if (RefAgeMs == 0) return Fail();  // "as you said" has its own flag
    }
    // The age may not reach back before time 0 of the server's clock. Tilt, velocity and teleport
    // bits are refused, because no body follows to give them meaning.
    const bool bBad = !(Flags & StateAck) || RefAgeMs > ServerTimeMs || (Flags & ~(StateAck | StateAckOnly | StateMatch));
    return bBad ? Fail() : !Ar.IsError();
  }
  return SerializeBody(Ar, Flags);
}

// When saving, Flags must contain this message's own BodyFlags; otherwise the optional fields
// written would not match the flag byte the receiver goes by.
bool FMoveStateMessage::SerializeBody(FArchive& Ar, uint8 Flags) {
  auto Fail = [&] {
    Ar.SetError();
    return false;
  };
  // Resets the optional fields first, so those the flags leave out load as zero and not as values
  // from an earlier state.
  if (Ar.IsLoading()) {
    TeleportCount = (Flags >> StateTeleportShift) & 3;
    bVelocity = (Flags & StateVelocity) != 0;
    Custom = {};
    Rotation.Pitch = Rotation.Roll = 0.f;
    Velocity = FVector();
  }
  if (!TenthsVector(Ar, Location, MaxCoordinate) || !Angle(Ar, Rotation.Yaw)) return Fail();
  if (Flags & StateTilt) {
    if (!Angle(Ar, Rotation.Pitch) || !Angle(Ar, Rotation.Roll)) return Fail();
    // One encoding: no tilt is written as none.
    uint16 P = 0, R = 0;
    if (Ar.IsLoading() && QuantizeAngle(Rotation.Pitch, P) && QuantizeAngle(Rotation.Roll, R) && P == 0 && R == 0) return Fail();
  }
  if ((Flags & StateVelocity) && !TenthsVector(Ar, Velocity, MaxSpeed)) return Fail();
  if (!ModeFields(Ar, Mode, CustomMode)) return Fail();
  if (Flags & StateCustom) return SerializeCustom(Ar);
  return !Ar.IsError();
}

bool FMoveStateMessage::SerializeCustom(FArchive& Ar) {
  // The count is read into a local and stored only once it is in range, because it bounds the
  // indexing of Values.
  uint8 N = Custom.Num;
  Field(Ar, N);
  if (Ar.IsError() || N == 0 || N > FMoveCustomState::MaxValues) {
    Ar.SetError();
    return false;
  }
  Custom.Num = N;
  for (uint8 i = 0; i < N; ++i) {
    // These are full floats, not quantised; one that is not finite fails the whole message in
    // either direction.
    Field(Ar, Custom.Values[i]);
    if (!std::isfinite(Custom.Values[i])) {
      Ar.SetError();
      return false;
    }
  }
  return !Ar.IsError();
}

bool FMoveStatesHeader::Serialize(FArchive& Ar) {
  NetSerializeVarU(Ar, ServerTimeMs);
  NetSerializeVarU(Ar, Update);
  NetSerializeVarU(Ar, BaseAge);
  // Keeping BaseAge below Update means a base, when there is one, is update 1 or later: Update 10
  // with BaseAge 3 refers to update 7.
  return !Ar.IsError() && Update != 0 && BaseAge < Update;
}
