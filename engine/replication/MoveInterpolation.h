#pragma once
// How a client draws a character that another machine moves: the server's
// time-stamped states in a short buffer, drawn a little in the past so there
// is nearly always a state on each side of the time drawn. No clock of its
// own: the caller says which server time to draw.
#include <deque>
#include <vector>

#include "engine/core/Math.h"
#include "engine/gameframework/CharacterMovementComponent.h"

struct FMoveSnapshot {
  double Time = 0;  // server seconds
  FVector Location;
  FRotator Rotation;
  FVector Velocity;
  bool bDeriveVelocity = false;  // not sent: Add takes it from the state before
  uint8 Mode = 0;
  uint8 CustomMode = 0;
  uint8 TeleportCount = 0;
  FMoveCustomState Custom;  // Num 0: this state did not carry them
};

struct FMoveSample {
  FVector Location;
  FRotator Rotation;
  FVector Velocity;
};

// The server's clock as a client estimates it from time-stamped states: the
// offset to the local clock that the fastest recent states tell (all but the
// fastest tenth, so one copy rushed ahead is not believed), followed at
// most Slew seconds per second and snapped to when it is more than Snap off.
class FServerClock {
 public:
  explicit FServerClock(double InDeadband = 0.0) : Deadband(InDeadband) {}
  double Window = 2.0;
  double Slew = 0.1;
  double Snap = 0.25;
  double Deadband = 0.0;  // smaller errors are left alone

  void AddSample(double LocalTime, double ServerTime);
  // Drops samples older than the window and moves the offset towards them.
  void Advance(double LocalTime, float DeltaSeconds);
  bool HasClock() const { return bHaveClock; }
  double GetOffset() const { return Offset; }

 private:
  std::deque<std::pair<double, double>> Samples;  // (local time, offset)
  std::vector<double> Fastest;                     // scratch
  double Offset = 0.0;
  bool bHaveClock = false;
};

class FMoveInterpolator {
 public:
  static constexpr size_t Capacity = 32;
  // Consecutive states further apart than this are a teleport, flagged or not.
  float TeleportDistance = 500.f;
  // Past the newest state the body goes on along its velocity this long, then waits.
  float MaxExtrapolation = 0.1f;
  // A body that stood still this long before its next state waits until one
  // send interval before it, then moves, instead of creeping the whole gap.
  float RestGap = 0.25f;
  float SendInterval = 0.05f;

  // A state that arrives late (the one before it lost) moves what should be
  // drawn at once; the drawn body takes that step away over about this long
  // instead of jumping. Past MaxBlend, or across a teleport, it snaps.
  float BlendSeconds = 0.05f;
  float MaxBlend = 150.f;

  // False (and nothing kept) when not newer than the newest state: a
  // reordered or repeated packet never wins.
  bool Add(const FMoveSnapshot& S);
  // As Add, while the body is drawn at server time DrawTime: the step the new
  // state makes there is blended away by Draw.
  bool Add(const FMoveSnapshot& S, double DrawTime);
  // The body at server time T; false before the first state.
  bool Sample(double T, FMoveSample& Out) const;
  // What to draw at T, Dt after the last frame: the sample plus what is left
  // of the steps late states made.
  bool Draw(double T, float Dt, FMoveSample& Out);
  const FVector& GetBlendOffset() const { return Offset; }
  // Drops the states before the one in force at T.
  void Trim(double T);
  const std::deque<FMoveSnapshot>& States() const { return Buffer; }
  void Clear() { Buffer.clear(); }

 private:
  bool IsJump(const FMoveSnapshot& From, const FMoveSnapshot& To) const;
  std::deque<FMoveSnapshot> Buffer;
  FVector Offset;
  double LastDrawTime = 0;
  bool bDrawn = false;
};
