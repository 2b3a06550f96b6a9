#pragma once
// The game's one random source: the C library's rand(), never seeded by the
// game, drawn through fixed rules so a scripted source can replay a sequence:
//   draw r = (rand() & 0x7FFF) * (1/32767 as a float)
//   index below n = min(n - 1, trunc(r * n))
//   integer lo..hi = lo + min(hi - lo, trunc(r * (hi - lo + 1)))  (one draw)
//   boolean = index below 2 == 1
#include <deque>
#include <vector>

#include "engine/core/CoreTypes.h"

class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  virtual int32 Rand() = 0;  // 0 .. at least 0x7FFF
};

// Replays given raw values; when they run out it answers 0 and counts the overrun.
class FScriptedRandom : public IRandomSource {
 public:
  FScriptedRandom() = default;
  FScriptedRandom(std::initializer_list<int32> Values) : Values(Values) {}
  void Push(int32 V) { Values.push_back(V); }
  // The raw value whose draw is the fraction f (0..1).
  static int32 ForFraction(float f);
  int32 Rand() override;
  int32 Drawn() const { return DrawCount; }
  int32 Overruns() const { return OverrunCount; }
  size_t Left() const { return Values.size(); }

 private:
  std::deque<int32> Values;
  int32 DrawCount = 0, OverrunCount = 0;
};

// A seeded source for benchmarks and soak tests (a small LCG, not rand()).
class FSeededRandom : public IRandomSource {
 public:
  explicit FSeededRandom(uint32 Seed) : State(Seed) {}
  int32 Rand() override {
    State = State * 1103515245u + 12345u;
    return int32((State >> 16) & 0x7FFF);
  }

 private:
  uint32 State;
};

namespace FGameRandom {
IRandomSource& Source();
// Null restores the C library's rand().
void SetSource(IRandomSource* S);
int32 Rand();
float Draw();
int32 Index(int32 N);
int32 RangeInt(int32 Lo, int32 Hi);
bool Bool();
}  // namespace FGameRandom

// Installs a source for a scope.
class FScopedRandomSource {
 public:
  explicit FScopedRandomSource(IRandomSource& S) : Previous(&FGameRandom::Source()) { FGameRandom::SetSource(&S); }
  ~FScopedRandomSource() { FGameRandom::SetSource(Previous); }

 private:
  IRandomSource* Previous;
};
