#pragma once
// A 128-bit unique id, printed as 32 hex digits. New ids come from the
// operating system's random source, never from the game's rand().
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/CoreTypes.h"

struct FGuid {
  uint32 A = 0, B = 0, C = 0, D = 0;
  constexpr FGuid() = default;
  constexpr FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD) : A(InA), B(InB), C(InC), D(InD) {}
  static FGuid NewGuid();
  bool IsValid() const { return (A | B | C | D) != 0; }
  void Invalidate() { A = B = C = D = 0; }
  std::string ToString() const;  // "0123456789ABCDEF0123456789ABCDEF"
  // Accepts the form ToString gives, with or without hyphens and braces.
  static std::optional<FGuid> Parse(std::string_view Text);
  friend bool operator==(const FGuid&, const FGuid&) = default;
  friend bool operator<(const FGuid& x, const FGuid& y) {
    return x.A != y.A ? x.A < y.A : x.B != y.B ? x.B < y.B : x.C != y.C ? x.C < y.C : x.D < y.D;
  }
};
