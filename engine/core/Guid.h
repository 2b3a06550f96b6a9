#pragma once
// A 128-bit identity. New ones come from the operating system's entropy, never
// from the game's random source, so making an id does not shift scripted draws.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ClassBuilder.h"

struct FGuid {
  QB_STRUCT(FGuid)
  uint32 A = 0, B = 0, C = 0, D = 0;

  static FGuid NewGuid();
  bool IsValid() const { return (A | B | C | D) != 0; }
  void Invalidate() { A = B = C = D = 0; }
  std::string ToString() const;  // 32 hex digits
  // Accepts the form ToString gives, with or without hyphens and braces.
  static std::optional<FGuid> Parse(std::string_view Text);
  bool operator==(const FGuid&) const = default;
  auto operator<=>(const FGuid&) const = default;
};

template <>
struct std::hash<FGuid> {
  size_t operator()(const FGuid& G) const noexcept {
    return (size_t(G.A) << 32 | G.B) ^ ((size_t(G.C) << 32 | G.D) * 0x9E3779B97F4A7C15ull);
  }
};
