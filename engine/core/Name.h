#pragma once
// FName: an interned, case-insensitive name. The default name is None; "None"
// spelled in any case is None too. Comparison is by the case-folded entry, the
// first spelling seen is the one printed.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/CoreTypes.h"

class FName {
 public:
  FName() = default;
  FName(const char* s) : FName(std::string_view(s ? s : "")) {}
  FName(const std::string& s) : FName(std::string_view(s)) {}
  explicit FName(std::string_view s);

  bool IsNone() const { return Index == 0; }
  const std::string& ToString() const;
  // Stable id of the case-folded name; equal names have equal ids.
  uint32 GetComparisonIndex() const { return Index; }

  friend bool operator==(const FName& a, const FName& b) { return a.Index == b.Index; }
  friend bool operator!=(const FName& a, const FName& b) { return a.Index != b.Index; }
  // Orders by lowered text, so sorted names read alphabetically.
  friend bool operator<(const FName& a, const FName& b);

 private:
  uint32 Index = 0;
};

inline const FName NAME_None;

template <>
struct std::hash<FName> {
  size_t operator()(const FName& n) const noexcept { return std::hash<uint32>()(n.GetComparisonIndex()); }
};
