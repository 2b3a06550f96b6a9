#pragma once
// Travel and login options: "Lobby_Lvl?listen?Name=Rex" style strings. Keys
// compare ignoring case; a key without '=' is a flag.
#include <string>
#include <string_view>

namespace FLoginOptions {
// The value of Key, or empty.
std::string Get(std::string_view Options, std::string_view Key);
bool Has(std::string_view Options, std::string_view Key);
// Options with Key=Value added (replacing an earlier Key). Values lose '?' and '=' so they cannot add keys.
std::string With(std::string_view Options, std::string_view Key, std::string_view Value);
// The map part of a URL ("Lobby_Lvl" of "Lobby_Lvl?listen"), and the options part ("?listen").
std::string MapOf(std::string_view URL);
std::string OptionsOf(std::string_view URL);
}  // namespace FLoginOptions
