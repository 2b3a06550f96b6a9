/*
 * Checks the map, player name and address given on the command line, with functions that keep no
 * state between calls. Each check stops at the first fault and returns it as a sentence, so later
 * tests can rely on earlier ones. An unknown map name is answered with the list of those found in
 * the content folder.
 */
#include "app/PlayOptions.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Paths.h"
#include "engine/core/StringUtil.h"
#include "engine/runtime/MapLoader.h"
#include "engine/net/EnetTransport.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace PlayOptions {

std::vector<std::string> ListMaps() {
  std::vector<std::string> Out;
  std::error_code Ec;
  // The error code keeps the constructor from throwing, so a folder that cannot be opened gives an
  // empty list.
  for (const auto& E : std::filesystem::directory_iterator(FPaths::ContentDir() / "Maps", Ec))
    if (E.path().extension() == ".json") Out.push_back(E.path().stem().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::string CheckMap(const std::string& Map) {
  if (FMapLoader::Exists(Map)) {
    std::string Why;
    return FMapLoader::Read(Map, &Why) ? std::string() : "the map cannot be read: " + Why;
  }
  std::string Known;
  for (const std::string& M : ListMaps()) Known += (Known.empty() ? "" : ", ") + M;
  return "no map named '" + Map + "'" + (Known.empty() ? "" : " (known maps: " + Known + ")");
}

std::string CheckPlayerName(const std::string& Name) {
  if (Name.empty()) return "the player name is empty";
  // Hosts keep no more of a name than this; say so rather than let it be cut.
  if (Name.size() > ACustomPlayerState::MaxPseudoBytes)
    return "the player name is longer than " + std::to_string(ACustomPlayerState::MaxPseudoBytes) + " bytes";
  // Read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and refused
  // as below 0x20.
  for (unsigned char c : Name)
    if (c < 0x20 || c == 0x7f) return "the player name has control characters";
  // What hosts would change, refused here rather than changed there.
  if (qb::SanitizeName(Name, ACustomPlayerState::MaxPseudoBytes, "") != Name)
    return "the player name has invisible or formatting characters, surrounding spaces or bytes that are not UTF-8";
  return {};
}

std::string ParseJoinAddress(const std::string& In, std::string& Out) {
  if (In.empty()) return "the address is empty";
  for (unsigned char c : In)
    if (c <= 0x20 || c == 0x7f) return "the address '" + In + "' has spaces or control characters";
  std::string Full = In.find(':') == std::string::npos ? In + ":" + std::to_string(DefaultGamePort) : In;
  std::string Host;
  uint16 Port = 0;
  // Port 0 and a host that still holds a colon are refused even when the parser takes them; Out is
  // then left untouched.
  if (!FEnetTransport::ParseAddress(Full, Host, Port) || Port == 0 || Host.find(':') != std::string::npos)
    return "'" + In + "' is not an address (expected host or host:port, port 1-65535)";
  Out = Full;
  return {};
}

}  // namespace PlayOptions
