#pragma once
// The real-time main loop: a fixed 60 Hz step, sleeping what is left of each
// frame, until the frame limit, the frame asks to stop, or SIGINT/SIGTERM
// arrives.
#include <cstdint>
#include <functional>

// While alive, SIGINT and SIGTERM only raise a flag, which the loop reads
// between frames, so the caller still shuts down cleanly. Made before the
// machine starts, so a signal right after start-up is not fatal either.
class FStopSignals {
 public:
  FStopSignals();
  ~FStopSignals();
  FStopSignals(const FStopSignals&) = delete;
  FStopSignals& operator=(const FStopSignals&) = delete;
  static bool Requested();
};

class FFixedStepLoop {
 public:
  static constexpr int StepHz = 60;
  static constexpr float StepSeconds = 1.f / StepHz;

  // MaxFrames 0: no limit.
  explicit FFixedStepLoop(int64_t MaxFrames) : MaxFrames(MaxFrames) {}

  // Frame(DeltaSeconds) returns false to stop. Returns the frames run.
  int64_t Run(const std::function<bool(float)>& Frame);
  int64_t GetFrame() const { return FrameCount; }
  // Game time since the loop started.
  double GetSeconds() const { return double(FrameCount) * StepSeconds; }
  bool WasStoppedBySignal() const { return bStoppedBySignal; }

  static int64_t FramesFor(double Seconds);

 private:
  int64_t MaxFrames;
  int64_t FrameCount = 0;
  bool bStoppedBySignal = false;
};
