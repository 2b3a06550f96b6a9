#pragma once
// Case-insensitive helpers: catalogue ids, names and asset paths compare ignoring case.
#include <string>
#include <string_view>

namespace qb {

std::string ToLower(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
std::string Trim(std::string_view s);

// Hash and equality that ignore ASCII case, for unordered containers keyed by id.
struct FCaseInsensitiveHash {
  size_t operator()(std::string_view s) const noexcept;
};
struct FCaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoreCase(a, b); }
};

}  // namespace qb
