/*
 * Tests Algo::Sort in three ways: against std::sort, with comparisons that give inconsistent
 * answers, and with input built to defeat the choice of pivot. MakeInput supplies repeatable data
 * for the first. FCheckedLess and Multiset serve the second: one counts operands outside the
 * array, the other shows that no element was lost or duplicated. The third counts comparisons to
 * bound the work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Sort.h"

namespace {
enum class EOrder { Random, Sorted, Reversed, AllEqual };

std::vector<int> MakeInput(size_t N, EOrder Order, uint32 Seed) {
  FSeededRandom R(Seed);
  std::vector<int> V(N);
  // Values stay below N / 3 + 2, for example below 335 for N = 1000, so large inputs must repeat
  // some; the + 2 keeps the divisor above zero for small N.
  for (size_t i = 0; i < N; ++i) V[i] = Order == EOrder::AllEqual ? 7 : R.Rand() % int(N / 3 + 2);  // duplicates
  if (Order == EOrder::Sorted) std::sort(V.begin(), V.end());
  if (Order == EOrder::Reversed) std::sort(V.rbegin(), V.rend());
  return V;
}

// An element that knows where it is; the comparison checks both operands
// lie inside the array being sorted before it looks at them.
struct FSlotItem {
  int Value = 0;
  int Id = 0;
};
// Coin and counter are held through pointers, so copies made by the sort share the same ones.
struct FCheckedLess {
  const std::vector<FSlotItem>* Array;
  FSeededRandom* Coin;  // null: a consistent order by Value
  int Mode;             // 0: coin, 1: always true, 2: always false
  int* OutOfRange;
  // Compares addresses, so an element the sort had moved into a local variable would count as
  // outside too; it has to compare elements in place.
  bool InRange(const FSlotItem& x) const {
    const FSlotItem* b = Array->data();
    return &x >= b && &x < b + Array->size();
  }
  bool operator()(const FSlotItem& a, const FSlotItem& b) const {
    if (!InRange(a) || !InRange(b)) {
      ++*OutOfRange;
      return false;
    }
    if (Mode == 1) return true;
    if (Mode == 2) return false;
    return Coin ? (Coin->Rand() & 1) != 0 : a.Value < b.Value;
  }
};

std::vector<std::pair<int, int>> Multiset(const std::vector<FSlotItem>& V) {
  std::vector<std::pair<int, int>> M;
  for (const auto& x : V) M.emplace_back(x.Value, x.Id);
  std::sort(M.begin(), M.end());
  return M;
}
}  // namespace

TEST(Sort, SortsLikeTheStandardSort) {
  for (size_t N : {0u, 1u, 2u, 17u, 100u, 1000u})
    for (EOrder Order : {EOrder::Random, EOrder::Sorted, EOrder::Reversed, EOrder::AllEqual}) {
      SCOPED_TRACE(::testing::Message() << "n " << N << " order " << int(Order));
      std::vector<int> V = MakeInput(N, Order, uint32(N) * 31 + 1);
      std::vector<int> Expected = V;
      std::sort(Expected.begin(), Expected.end());
      Algo::Sort(V);
      EXPECT_EQ(V, Expected);
    }
  std::vector<std::string> Words = {"rex", "ankylo", "raptor", "bronto", "ankylo", "stego"};
  Algo::Sort(Words, [](const std::string& a, const std::string& b) { return a > b; });
  EXPECT_EQ(Words, (std::vector<std::string>{"stego", "rex", "raptor", "bronto", "ankylo", "ankylo"}));
}

TEST(Sort, StaysInsideTheArrayWhateverTheComparisonAnswers) {
  const size_t Sizes[] = {2, 3, 16, 17, 18, 33, 100, 257, 1000, 2000};
  int Runs = 0;
  for (int Mode = 0; Mode < 3; ++Mode)
    for (size_t N : Sizes)
      for (uint32 Seed = 1; Seed <= (Mode == 0 ? 60u : 1u); ++Seed) {
        std::vector<FSlotItem> V(N);
        FSeededRandom Values(Seed * 7919u);
        for (size_t i = 0; i < N; ++i) V[i] = {Values.Rand() % 50, int(i)};
        const auto Before = Multiset(V);
        FSeededRandom Coin(Seed);
        int OutOfRange = 0;
        Algo::Sort(V, FCheckedLess{&V, &Coin, Mode, &OutOfRange});
        ASSERT_EQ(OutOfRange, 0) << "mode " << Mode << " n " << N << " seed " << Seed;
        ASSERT_EQ(Multiset(V), Before) << "mode " << Mode << " n " << N << " seed " << Seed;
        ++Runs;
      }
  // Sixty seeds for the coin over 10 sizes, plus one run per size for each of the two fixed
  // answers: 620.
  EXPECT_EQ(Runs, 60 * 10 + 2 * 10);
}

TEST(Sort, AdversarialInputFallsBackAndStillSorts) {
  // A consistent order decided lazily to make every pivot a bad one; an
  // unguarded quicksort goes quadratic (and deep) on it.
  struct FAdversary {
    std::vector<int> Val;
    int Gas, Solid = 0, Candidate = -1;
    long Compares = 0;
    explicit FAdversary(int N) : Val(N, N), Gas(N) {}
    // Items start undecided at Gas, above any decided value. When two undecided items meet, one is
    // fixed at the next Solid value: x if it is the Candidate, otherwise y. The first Less(a, b)
    // fixes b at 0 and makes a the Candidate; Less(a, c) then fixes a at 1 and answers true, as c
    // is still 2000.
    bool Less(int x, int y) {
      ++Compares;
      if (Val[x] == Gas && Val[y] == Gas) Val[x == Candidate ? x : y] = Solid++;
      if (Val[x] == Gas) Candidate = x;
      else if (Val[y] == Gas) Candidate = y;
      return Val[x] < Val[y];
    }
  };
  const int N = 2000;
  FAdversary Adv(N);
  std::vector<int> Items(N);
  for (int i = 0; i < N; ++i) Items[i] = i;
  // Captured by reference, so the decisions persist even if the sort copies the comparison.
  Algo::Sort(Items, [&](int a, int b) { return Adv.Less(a, b); });
  for (int i = 1; i < N; ++i) ASSERT_LE(Adv.Val[Items[i - 1]], Adv.Val[Items[i]]) << i;
  // Far below the ~n^2/2 an unguarded quicksort spends here.
  EXPECT_LT(Adv.Compares, long(N) * 200);
}
