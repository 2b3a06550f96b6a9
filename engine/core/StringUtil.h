#pragma once
// Case-insensitive helpers: catalogue ids, names and asset paths compare ignoring case.
#include <string>
#include <string_view>

namespace qb {

std::string ToLower(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
std::string Trim(std::string_view s);

// A name from another machine made safe to keep and show: valid UTF-8 only
// (bytes of an invalid sequence dropped), control and formatting characters
// removed (C0 and C1 controls, DEL, bidirectional marks, overrides and
// isolates, zero-width and other invisible characters, line and paragraph
// separators), surrounding spaces trimmed, at most MaxBytes cut on a character
// boundary; Fallback when nothing is left.
std::string SanitizeName(std::string_view In, size_t MaxBytes, std::string_view Fallback);

// Text from outside made harmless on a terminal: every byte that is not
// valid UTF-8 and every character SanitizeName would drop is written as an
// escape ("\x1b", "\u202e"), so nothing can move the cursor, start a new
// line or turn the text around. Everything else is left as it is.
std::string EscapeControls(std::string_view In);

// Hash and equality that ignore ASCII case, for unordered containers keyed by id.
struct FCaseInsensitiveHash {
  size_t operator()(std::string_view s) const noexcept;
};
struct FCaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoreCase(a, b); }
};

}  // namespace qb
