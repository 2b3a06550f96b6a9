/*
 * Calls a frame function at a steady rate and counts the frames. The signal handler only stores
 * the signal number, which the loop polls before each frame. The handlers that were there before
 * return when the guard object is destroyed.
 */
#include "app/FixedStepLoop.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace {
volatile std::sig_atomic_t GStopSignal = 0;
void OnStopSignal(int Sig) { GStopSignal = Sig; }

struct sigaction GOldInt, GOldTerm;

// More frames late than this and the loop stops trying to catch up (a
// debugger pause, a stalled machine): it steps on from now instead.
constexpr int MaxLateFrames = 5;
}  // namespace

FStopSignals::FStopSignals() {
  GStopSignal = 0;
  struct sigaction Sa {};
  Sa.sa_handler = OnStopSignal;
  sigemptyset(&Sa.sa_mask);
  sigaction(SIGINT, &Sa, &GOldInt);
  sigaction(SIGTERM, &Sa, &GOldTerm);
}

FStopSignals::~FStopSignals() {
  sigaction(SIGINT, &GOldInt, nullptr);
  sigaction(SIGTERM, &GOldTerm, nullptr);
}

bool FStopSignals::Requested() { return GStopSignal != 0; }

int64_t FFixedStepLoop::FramesFor(double Seconds) {
  if (!(Seconds > 0) || !std::isfinite(Seconds)) return 0;
  // 0.51 s is 30.6 steps, so 31 frames. The 1e-9 absorbs rounding just above a whole number, and
  // the minimum of 1 keeps a tiny duration from becoming 0, which as a limit means endless.
  return std::max<int64_t>(1, int64_t(std::ceil(Seconds * StepHz - 1e-9)));
}

int64_t FFixedStepLoop::Run(const std::function<bool(float)>& Frame) {
  using Clock = std::chrono::steady_clock;
  const auto Step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / StepHz));
  auto Next = Clock::now();
  while (MaxFrames == 0 || FrameCount < MaxFrames) {
    if (FStopSignals::Requested()) {
      bStoppedBySignal = true;
      break;
    }
    ++FrameCount;
    if (!Frame(StepSeconds)) break;
    Next += Step;
    const auto Now = Clock::now();
    // Up to five steps late (about 83 ms), Next stays in the past, so the sleep returns at once
    // and frames run back to back until caught up.
    if (Now > Next + MaxLateFrames * Step) Next = Now;
    std::this_thread::sleep_until(Next);
  }
  return FrameCount;
}
