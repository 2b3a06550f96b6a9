#include "engine/core/Random.h"

#include <cmath>
#include <cstdlib>

namespace {
class FCRandSource : public IRandomSource {
 public:
  int32 Rand() override { return std::rand(); }
};
FCRandSource GCRand;
IRandomSource* GSource = &GCRand;
}  // namespace

int32 FScriptedRandom::ForFraction(float f) {
  if (!(f > 0.f)) return 0;  // NaN too
  if (f >= 1.f) return 0x7FFF;
  // Smallest raw value whose draw is at least f.
  int32 v = int32(std::ceil(f * 32767.f));
  while (v > 0 && float(v - 1) * (1.f / 32767.f) >= f) --v;
  while (v < 0x7FFF && float(v) * (1.f / 32767.f) < f) ++v;
  return v;
}

int32 FScriptedRandom::Rand() {
  ++DrawCount;
  if (Values.empty()) {
    ++OverrunCount;
    return 0;
  }
  int32 v = Values.front();
  Values.pop_front();
  return v;
}

namespace FGameRandom {
IRandomSource& Source() { return *GSource; }
void SetSource(IRandomSource* S) { GSource = S ? S : &GCRand; }
int32 Rand() { return GSource->Rand(); }
float Draw() { return float(Rand() & 0x7FFF) * (1.f / 32767.f); }
// The products are float, as the rule says; spans are 64-bit so extreme
// bounds neither overflow nor truncate a product past the integer range.
int32 Index(int32 N) {
  float r = Draw();
  if (N <= 0) return 0;
  int64 i = int64(r * float(N));
  return int32(i < N - 1 ? i : N - 1);
}
int32 RangeInt(int32 Lo, int32 Hi) {
  float r = Draw();
  if (Hi <= Lo) return Lo;
  int64 Span = int64(Hi) - int64(Lo);
  int64 i = int64(r * float(Span + 1));
  return int32(int64(Lo) + (i < Span ? i : Span));
}
bool Bool() { return Index(2) == 1; }
}  // namespace FGameRandom
