#include "engine/core/StringUtil.h"

#include <cctype>
#include <utility>
#include <vector>

namespace qb {

static char LowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

namespace {
// One code point of strict UTF-8 at In[i]: no overlong forms, no surrogates,
// nothing past U+10FFFF. Returns its length, 0 for an invalid byte.
size_t DecodeUtf8(std::string_view In, size_t i, char32_t& Out) {
  const auto B = [&](size_t k) { return static_cast<unsigned char>(In[k]); };
  const unsigned char c = B(i);
  if (c < 0x80) {
    Out = c;
    return 1;
  }
  size_t Len = 0;
  char32_t Min = 0;
  if (c >= 0xC2 && c <= 0xDF) Len = 2, Min = 0x80, Out = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) Len = 3, Min = 0x800, Out = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) Len = 4, Min = 0x10000, Out = c & 0x07;
  else return 0;
  if (i + Len > In.size()) return 0;
  for (size_t k = 1; k < Len; ++k) {
    if ((B(i + k) & 0xC0) != 0x80) return 0;
    Out = (Out << 6) | (B(i + k) & 0x3F);
  }
  if (Out < Min || Out > 0x10FFFF || (Out >= 0xD800 && Out <= 0xDFFF)) return 0;
  return Len;
}

// Characters that draw nothing, steer the text or the terminal, or are no characters at all.
bool IsHiddenOrControl(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;               // C0, DEL, C1
  if (c == 0xAD || c == 0x34F || c == 0x61C) return true;               // soft hyphen, joiner, Arabic mark
  if (c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5) return true;  // fillers
  if (c >= 0x180B && c <= 0x180F) return true;                          // Mongolian selectors
  if (c >= 0x200B && c <= 0x200F) return true;                          // zero-width, LRM, RLM
  if (c >= 0x2028 && c <= 0x202E) return true;                          // separators, embeddings, overrides
  if (c >= 0x2060 && c <= 0x206F) return true;                          // joiners, isolates, invisible operators
  if (c == 0x3164 || c == 0xFEFF || c == 0xFFA0) return true;           // fillers, byte order mark
  if (c >= 0xFFF0 && c <= 0xFFFB) return true;                          // annotations
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;                          // noncharacters
  if ((c & 0xFFFE) == 0xFFFE) return true;                              // U+xFFFE, U+xFFFF
  if (c >= 0x13430 && c <= 0x1343F) return true;                        // hieroglyph format controls
  if (c >= 0x1BCA0 && c <= 0x1BCA3) return true;                        // shorthand format controls
  if (c >= 0x1D173 && c <= 0x1D17A) return true;                        // musical format controls
  return c >= 0xE0000 && c <= 0xE0FFF;                                  // tags, selectors supplement
}

bool IsSpace(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
}  // namespace

std::string SanitizeName(std::string_view In, size_t MaxBytes, std::string_view Fallback) {
  // Kept characters, each with its bytes and whether it is a space.
  std::string Out;
  std::vector<std::pair<size_t, bool>> Starts;  // byte offset in Out, is a space
  for (size_t i = 0; i < In.size();) {
    char32_t c = 0;
    const size_t Len = DecodeUtf8(In, i, c);
    if (Len == 0) {
      ++i;
      continue;
    }
    if (!IsHiddenOrControl(c)) {
      Starts.emplace_back(Out.size(), IsSpace(c));
      Out.append(In.substr(i, Len));
    }
    i += Len;
  }
  size_t Begin = 0;
  while (Begin < Starts.size() && Starts[Begin].second) ++Begin;
  // The cap counts from the first kept character; the cut ends on a boundary.
  const size_t From = Begin < Starts.size() ? Starts[Begin].first : Out.size();
  size_t End = Begin;
  while (End < Starts.size()) {
    const size_t Next = End + 1 < Starts.size() ? Starts[End + 1].first : Out.size();
    if (Next - From > MaxBytes) break;
    ++End;
  }
  while (End > Begin && Starts[End - 1].second) --End;
  if (End == Begin) return std::string(Fallback);
  const size_t To = End < Starts.size() ? Starts[End].first : Out.size();
  return Out.substr(From, To - From);
}

std::string EscapeControls(std::string_view In) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Out;
  Out.reserve(In.size());
  for (size_t i = 0; i < In.size();) {
    char32_t c = 0;
    const size_t Len = DecodeUtf8(In, i, c);
    if (Len == 0 || (c < 0x80 && IsHiddenOrControl(c))) {
      const unsigned char b = static_cast<unsigned char>(In[i]);
      Out += "\\x";
      Out += Hex[b >> 4];
      Out += Hex[b & 15];
      ++i;
      continue;
    }
    if (IsHiddenOrControl(c)) {
      const int Digits = c > 0xFFFF ? 8 : 4;
      Out += c > 0xFFFF ? "\\U" : "\\u";
      for (int d = Digits - 1; d >= 0; --d) Out += Hex[(c >> (4 * d)) & 15];
    } else {
      Out.append(In.substr(i, Len));
    }
    i += Len;
  }
  return Out;
}

size_t FCaseInsensitiveHash::operator()(std::string_view s) const noexcept {
  size_t h = 1469598103934665603ull;  // FNV-1a over the lowered bytes
  for (char c : s) {
    h ^= static_cast<unsigned char>(LowerChar(c));
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace qb
