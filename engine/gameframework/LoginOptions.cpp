/*
 * Reads and rewrites '?'-separated option strings, keeping no state. Get, Has and With cut the
 * string with the same splitter and ignore case in keys, so they agree on what an option is; MapOf
 * and OptionsOf cut a whole URL at its first '?'.
 */
#include "engine/gameframework/LoginOptions.h"

#include <vector>

#include "engine/core/StringUtil.h"

namespace {
std::vector<std::string_view> Split(std::string_view Options) {
  std::vector<std::string_view> Out;
  size_t i = 0;
  while (i <= Options.size()) {
    size_t j = Options.find('?', i);
    if (j == std::string_view::npos) j = Options.size();
    if (j > i) Out.push_back(Options.substr(i, j - i));
    i = j + 1;
  }
  return Out;
}
std::string_view KeyOf(std::string_view Pair) { return Pair.substr(0, Pair.find('=')); }
}  // namespace

namespace FLoginOptions {
// The first match wins. A flag without '=' is skipped and reads as empty, like an absent key; Has
// tells them apart.
std::string Get(std::string_view Options, std::string_view Key) {
  for (auto P : Split(Options)) {
    size_t eq = P.find('=');
    if (eq != std::string_view::npos && qb::EqualsIgnoreCase(P.substr(0, eq), Key)) return std::string(P.substr(eq + 1));
  }
  return {};
}

bool Has(std::string_view Options, std::string_view Key) {
  for (auto P : Split(Options))
    if (qb::EqualsIgnoreCase(KeyOf(P), Key)) return true;
  return false;
}

std::string With(std::string_view Options, std::string_view Key, std::string_view Value) {
  std::string Clean;
  // Control characters go too. The unsigned cast keeps bytes above 0x7F, which a signed char would
  // make negative.
  for (char c : Value)
    if (c != '?' && c != '=' && static_cast<unsigned char>(c) >= 0x20) Clean += c;
  std::string Out;
  for (auto P : Split(Options))
    if (!qb::EqualsIgnoreCase(KeyOf(P), Key)) Out += "?" + std::string(P);
  Out += "?" + std::string(Key) + "=" + Clean;
  return Out;
}

std::string MapOf(std::string_view URL) { return qb::Trim(URL.substr(0, URL.find('?'))); }
std::string OptionsOf(std::string_view URL) {
  size_t q = URL.find('?');
  return q == std::string_view::npos ? std::string() : std::string(URL.substr(q));
}
}  // namespace FLoginOptions
