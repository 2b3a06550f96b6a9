#pragma once
// An introspective sort that stays inside the array whatever the comparison
// answers: every scan is bounded by indices, never by a sentinel the
// comparison is trusted to stop at. Game code sorts with comparisons that
// answer at random (shuffles), which would walk an unguarded sort off the end.
#include <utility>
#include <vector>

namespace Algo {
namespace detail {
template <class T, class P>
void InsertionSort(T* a, size_t n, P& Less) {
  for (size_t i = 1; i < n; ++i)
    for (size_t j = i; j > 0 && Less(a[j], a[j - 1]); --j) std::swap(a[j], a[j - 1]);
}
template <class T, class P>
void SiftDown(T* a, size_t root, size_t n, P& Less) {
  for (;;) {
    size_t child = root * 2 + 1;
    if (child >= n) return;
    if (child + 1 < n && Less(a[child], a[child + 1])) ++child;
    if (!Less(a[root], a[child])) return;
    std::swap(a[root], a[child]);
    root = child;
  }
}
template <class T, class P>
void HeapSort(T* a, size_t n, P& Less) {
  for (size_t i = n / 2; i-- > 0;) SiftDown(a, i, n, Less);
  for (size_t end = n; end-- > 1;) {
    std::swap(a[0], a[end]);
    SiftDown(a, 0, end, Less);
  }
}
template <class T, class P>
void IntroSort(T* a, size_t n, P& Less, int Depth) {
  while (n > 16) {
    if (Depth-- == 0) return HeapSort(a, n, Less);
    // Median of three to the front, then a bounded Hoare partition.
    size_t mid = n / 2;
    if (Less(a[mid], a[0])) std::swap(a[mid], a[0]);
    if (Less(a[n - 1], a[0])) std::swap(a[n - 1], a[0]);
    if (Less(a[n - 1], a[mid])) std::swap(a[n - 1], a[mid]);
    std::swap(a[0], a[mid]);
    size_t i = 1, j = n - 1;
    for (;;) {
      while (i <= j && Less(a[i], a[0])) ++i;
      while (j >= i && Less(a[0], a[j])) --j;
      if (i >= j) break;
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
    // a[1..j] before the pivot, a[j+1..] after it.
    std::swap(a[0], a[j]);
    size_t Left = j, Right = n - j - 1;
    if (Left < Right) {
      IntroSort(a, Left, Less, Depth);
      a += j + 1;
      n = Right;
    } else {
      IntroSort(a + j + 1, Right, Less, Depth);
      n = Left;
    }
  }
  InsertionSort(a, n, Less);
}
}  // namespace detail

template <class T, class P>
void Sort(std::vector<T>& V, P Less) {
  size_t n = V.size();
  if (n < 2) return;
  int Depth = 0;
  for (size_t k = n; k > 1; k >>= 1) Depth += 2;
  detail::IntroSort(V.data(), n, Less, Depth);
}

template <class T>
void Sort(std::vector<T>& V) {
  Sort(V, [](const T& a, const T& b) { return a < b; });
}
}  // namespace Algo
