/*
 * Turns the time-stamped states of a body moved elsewhere into a pose for each frame, and
 * estimates how far the server's clock is from the local one. Add keeps the buffer strictly
 * ascending in time, and Sample walks it to the states around the time asked for. Draw puts Offset
 * on top of that sample: the Add that takes a draw time feeds Offset, and Draw shrinks it frame by
 * frame. FServerClock works apart from this, with AddSample gathering offsets and Advance moving
 * the estimate towards them.
 */
#include "engine/replication/MoveInterpolation.h"

#include <algorithm>
#include <functional>

namespace {
// Turns the short way round: from 170 to -170 the difference of -340 unwinds to 20, so an Alpha of
// 0.25 gives 175.
float LerpAngle(float A, float B, float Alpha) { return FMath::UnwindDegrees(A + FMath::UnwindDegrees(B - A) * Alpha); }
}  // namespace

bool FMoveInterpolator::Add(const FMoveSnapshot& S) {
  if (!Buffer.empty() && S.Time <= Buffer.back().Time) return false;
  Buffer.push_back(S);
  if (S.bDeriveVelocity) {
    // What it moved since the state before, unless it was put there.
    FMoveSnapshot& New = Buffer.back();
    // Stays zero for the first state and after a jump; the time check at the top keeps the divisor
    // below positive.
    New.Velocity = FVector();
    if (Buffer.size() > 1) {
      const FMoveSnapshot& Prev = Buffer[Buffer.size() - 2];
      if (Prev.TeleportCount == New.TeleportCount && FVector::Dist(Prev.Location, New.Location) <= TeleportDistance)
        New.Velocity = (New.Location - Prev.Location) / float(New.Time - Prev.Time);
    }
  }
  while (Buffer.size() > Capacity) Buffer.pop_front();
  return true;
}

bool FMoveInterpolator::IsJump(const FMoveSnapshot& From, const FMoveSnapshot& To) const {
  return From.TeleportCount != To.TeleportCount || FVector::Dist(From.Location, To.Location) > TeleportDistance;
}

bool FMoveInterpolator::Add(const FMoveSnapshot& S, double DrawTime) {
  FMoveSample Before, After;
  const bool bHad = bDrawn && Sample(DrawTime, Before);
  if (!Add(S)) return false;
  if (!bHad || !Sample(DrawTime, After)) return true;
  if (Buffer.size() > 1 && IsJump(Buffer[Buffer.size() - 2], Buffer.back())) {
    Offset = FVector();  // a teleport is shown as one
    return true;
  }
  // If the body was sampled at X 110 and is now sampled at 104, Offset gains 6, so drawing carries
  // on from the old place.
  Offset += Before.Location - After.Location;
  if (Offset.Size() > MaxBlend) Offset = FVector();
  return true;
}

bool FMoveInterpolator::Draw(double T, float Dt, FMoveSample& Out) {
  if (!Sample(T, Out)) return false;
  // Crossing a teleport since the last frame: no blending across it.
  for (size_t i = 1; bDrawn && i < Buffer.size() && Buffer[i].Time <= T; ++i)
    if (Buffer[i].Time > LastDrawTime && IsJump(Buffer[i - 1], Buffer[i])) Offset = FVector();
  // The negated test catches NaN as well as negative times.
  if (!(Dt >= 0.f) || !std::isfinite(Dt)) Dt = 0.f;
  Offset *= BlendSeconds > 0.f ? std::exp(-Dt / BlendSeconds) : 0.f;
  if (Offset.SizeSquared() < 1.e-4f) Offset = FVector();
  Out.Location += Offset;
  LastDrawTime = T;
  bDrawn = true;
  return true;
}

bool FMoveInterpolator::Sample(double T, FMoveSample& Out) const {
  if (Buffer.empty() || T < Buffer.front().Time) return false;
  size_t i = 0;
  while (i + 1 < Buffer.size() && Buffer[i + 1].Time <= T) ++i;
  const FMoveSnapshot& A = Buffer[i];
  Out = {A.Location, A.Rotation, A.Velocity};
  if (i + 1 == Buffer.size()) {
    // At 200 units a second and 0.3 s past the newest state, the default limit of 0.1 s stops the
    // body 20 units on.
    const float Ahead = float(FMath::Min(T - A.Time, double(MaxExtrapolation)));
    Out.Location = A.Location + A.Velocity * Ahead;
    return true;
  }
  const FMoveSnapshot& B = Buffer[i + 1];
  if (IsJump(A, B)) return true;
  double Start = A.Time;
  // With states at 1.0 and 2.0 and the default intervals, a resting body starts at 1.95: T 1.5
  // clamps to Alpha 0, T 1.975 gives 0.5.
  if (B.Time - A.Time > RestGap && A.Velocity.IsNearlyZero(1.f)) Start = FMath::Max(A.Time, B.Time - SendInterval);
  const float Alpha = B.Time > Start ? float(FMath::Clamp((T - Start) / (B.Time - Start), 0.0, 1.0)) : 1.f;
  Out.Location = A.Location + (B.Location - A.Location) * Alpha;
  Out.Velocity = A.Velocity + (B.Velocity - A.Velocity) * Alpha;
  Out.Rotation = FRotator(LerpAngle(A.Rotation.Pitch, B.Rotation.Pitch, Alpha), LerpAngle(A.Rotation.Yaw, B.Rotation.Yaw, Alpha),
                          LerpAngle(A.Rotation.Roll, B.Rotation.Roll, Alpha));
  return true;
}

void FMoveInterpolator::Trim(double T) {
  while (Buffer.size() > 1 && Buffer[1].Time <= T) Buffer.pop_front();
}

void FServerClock::AddSample(double LocalTime, double ServerTime) {
  const double SampleOffset = ServerTime - LocalTime;
  if (!Samples.empty() && Samples.back().first == LocalTime)
    Samples.back().second = FMath::Max(Samples.back().second, SampleOffset);
  else
    Samples.emplace_back(LocalTime, SampleOffset);
  if (!bHaveClock) Offset = SampleOffset;
  bHaveClock = true;
}

void FServerClock::Advance(double LocalTime, float DeltaSeconds) {
  while (!Samples.empty() && Samples.front().first < LocalTime - Window) Samples.pop_front();
  if (Samples.empty()) return;
  // The fastest states but a tenth: one copy a link rushed past its
  // neighbours must not pull the drawing ahead of every state it has.
  Fastest.clear();
  for (const auto& [At, SampleOffset] : Samples) Fastest.push_back(SampleOffset);
  // With 20 samples Skip is 2 and the third largest offset is the target; with fewer than 10 it is
  // the largest.
  const size_t Skip = Fastest.size() / 10;
  std::nth_element(Fastest.begin(), Fastest.begin() + Skip, Fastest.end(), std::greater<double>());
  const double Target = Fastest[Skip];
  const double Error = Target - Offset;
  // At the default Slew a frame of 0.016 s moves the offset by at most 1.6 ms.
  const double Step = Slew * double(FMath::Max(0.f, DeltaSeconds));
  if (FMath::Abs(Error) > Snap)
    Offset = Target;
  else if (FMath::Abs(Error) > Deadband)
    Offset += FMath::Clamp(Error, -Step, Step);
}
