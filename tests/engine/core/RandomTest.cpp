/*
 * Checks how raw random integers become fractions, indices, ranges and booleans, and how the
 * source of those integers is swapped. A test fills an FScriptedRandom with raw values, installs
 * it through FScopedRandomSource and calls the static functions of FGameRandom, which draw from
 * the current source. The script is built before the scope, since locals are destroyed in reverse
 * and the scope has to end while its source still exists. Drawn, Left and Overruns then tell how
 * much of the script was used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Random.h"

namespace {
// Although rounded, 32767 * Step still comes out as exactly 1, while 16383 gives about 0.49998 and
// 16384 about 0.50002.
constexpr float Step = 1.f / 32767.f;  // the rule's constant, as a float
}

TEST(Random, DrawMasksAndScales) {
  struct FCase {
    int32 Raw;
    float Expected;
  };
  const FCase Cases[] = {
      {0, 0.f},
      {16383, float(16383) * Step},
      {16384, float(16384) * Step},
      {32767, float(32767) * Step},
      {0x8000, 0.f},                          // only the low 15 bits count
      {0x8000 + 16384, float(16384) * Step},
      {0x7FFF0000 | 5, float(5) * Step},
      {-1, float(32767) * Step},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Raw);
    FScriptedRandom S{C.Raw};
    FScopedRandomSource Scope(S);
    EXPECT_EQ(FGameRandom::Draw(), C.Expected);
    EXPECT_EQ(S.Drawn(), 1);
  }
}

TEST(Random, IndexRangeAndBoolRules) {
  const int32 Max = std::numeric_limits<int32>::max(), Min = std::numeric_limits<int32>::min();
  enum EOp { Index, Range, Bool };
  struct FCase {
    EOp Op;
    int32 A, B;  // n for Index; lo, hi for Range
    int32 Raw;
    int32 Expected;
  };
  // The product is truncated, so Index(10) turns 3277 into 1 (from 1.0001) and 3276 into 0 (from
  // 0.9998). A raw 32767 gives r = 1, which would yield n itself, hence the clamp to n - 1. From
  // Min to Max there are 2^32 values, more than an int32 can count.
  const FCase Cases[] = {
      {Index, 2, 0, 0, 0},         {Index, 2, 0, 16383, 0},     {Index, 2, 0, 16384, 1},
      {Index, 2, 0, 32767, 1},     {Index, 10, 0, 32767, 9},    {Index, 10, 0, 3277, 1},
      {Index, 10, 0, 3276, 0},     {Index, 1, 0, 32767, 0},     {Index, 0, 0, 32767, 0},
      {Index, -3, 0, 100, 0},      {Index, 3, 0, 0x8000 + 32767, 2},
      {Index, Max, 0, 32767, Max - 1},
      {Range, 1, 6, 0, 1},         {Range, 1, 6, 32767, 6},     {Range, 1, 6, 16383, 3},
      {Range, 1, 6, 16384, 4},     {Range, -5, 5, 0, -5},       {Range, -5, 5, 32767, 5},
      {Range, 4, 4, 32767, 4},     {Range, 9, 2, 32767, 9},     // empty range: lo
      {Range, Min, Max, 0, Min},   {Range, Min, Max, 32767, Max},
      {Range, 0, Max, 32767, Max},
      {Bool, 0, 0, 0, 0},          {Bool, 0, 0, 16383, 0},      {Bool, 0, 0, 16384, 1},
      {Bool, 0, 0, 32767, 1},      {Bool, 0, 0, 0x8000 + 16383, 0},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "op " << C.Op << " " << C.A << " " << C.B << " raw " << C.Raw);
    FScriptedRandom S{C.Raw};
    FScopedRandomSource Scope(S);
    int32 Got = C.Op == Index ? FGameRandom::Index(C.A)
              : C.Op == Range ? FGameRandom::RangeInt(C.A, C.B)
                              : int32(FGameRandom::Bool());
    EXPECT_EQ(Got, C.Expected);
    EXPECT_EQ(S.Drawn(), 1);  // always exactly one draw, degenerate cases included
    EXPECT_EQ(S.Overruns(), 0);
  }
}

TEST(Random, RangeMatchesTheRuleForEveryRawValue) {
  // lo + min(hi - lo, trunc(r * (hi - lo + 1))), computed independently.
  for (int32 Raw = 0; Raw <= 0x7FFF; ++Raw) {
    float r = float(Raw) * Step;
    // Two copies, because RangeInt and Index take one draw each.
    FScriptedRandom S{Raw, Raw};
    FScopedRandomSource Scope(S);
    // At raw 32767 the product is 8, and min holds the result at 10 instead of 11.
    int32 Expected = 3 + std::min(7, int32(std::trunc(r * 8.f)));
    ASSERT_EQ(FGameRandom::RangeInt(3, 10), Expected) << Raw;
    ASSERT_EQ(FGameRandom::Index(8), Expected - 3) << Raw;
  }
}

TEST(Random, ForFractionGivesTheSmallestRawValueReachingIt) {
  struct FCase {
    float F;
    int32 Raw;
  };
  const FCase Cases[] = {{0.f, 0},      {-1.f, 0},      {1.f, 0x7FFF}, {2.f, 0x7FFF},
                         {0.5f, 16384}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.F);
    EXPECT_EQ(FScriptedRandom::ForFraction(C.F), C.Raw);
  }
  // Every raw value is the answer for its own draw, so scripts can name draws by fraction.
  for (int32 Raw = 0; Raw <= 0x7FFF; ++Raw) ASSERT_EQ(FScriptedRandom::ForFraction(float(Raw) * Step), Raw);
  // Smallest means that V reaches F and V - 1 does not: 0.25 gives 8192, as 8191 falls just short.
  for (float F : {0.1f, 0.25f, 0.333f, 0.75f, 0.9999f}) {
    int32 V = FScriptedRandom::ForFraction(F);
    EXPECT_GE(float(V) * Step, F);
    EXPECT_LT(float(V - 1) * Step, F);
  }
}

TEST(Random, ScriptedSourceReplaysInOrderThenCountsOverruns) {
  FScriptedRandom S{5, FScriptedRandom::ForFraction(0.5f)};
  S.Push(32767);
  FScopedRandomSource Scope(S);
  EXPECT_EQ(FGameRandom::Rand(), 5);
  EXPECT_TRUE(FGameRandom::Bool());
  EXPECT_EQ(FGameRandom::Index(4), 3);
  EXPECT_EQ(S.Left(), 0u);
  // The script is used up; this draw counts as an overrun, yields index 0 and still adds to Drawn.
  EXPECT_EQ(FGameRandom::Index(4), 0);
  EXPECT_EQ(S.Overruns(), 1);
  EXPECT_EQ(S.Drawn(), 4);
}

TEST(Random, ScopedSourceRestoresThePreviousOne) {
  IRandomSource* Before = &FGameRandom::Source();
  {
    FScriptedRandom Outer{1};
    FScopedRandomSource A(Outer);
    {
      FScriptedRandom Inner{2};
      FScopedRandomSource B(Inner);
      EXPECT_EQ(FGameRandom::Rand(), 2);
    }
    // Inner's scope has ended, so the draw comes from Outer again, whose 1 was left untouched.
    EXPECT_EQ(FGameRandom::Rand(), 1);
  }
  EXPECT_EQ(&FGameRandom::Source(), Before);
}
