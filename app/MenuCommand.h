#pragma once
// `quarbelt menu`: the game from its main menu, headless. Keys come from a
// script (--keys) or the terminal (--terminal); the process prints the menu
// on top, the sessions each search lists, and what the machine does (hosting
// a lobby, joining one). Hosting and joining go over UDP.
#include <iosfwd>
#include <string>
#include <vector>

#include "app/PlayOptions.h"

struct FMenuOptions {
  std::string Map;       // empty: the game's default map
  uint16_t Port = DefaultGamePort;  // where a lobby hosted from here listens; 0: any free one
  std::string Name;
  std::string Keys;      // the key script, see FMenuKeyStep
  std::string KeysFile;  // or a file holding it ("#" starts a comment to the end of its line)
  bool bTerminal = false;
  int64_t Frames = 0;
};

// Steps, separated by spaces or commas, one after the other:
//   a key name ("Enter", "Left", "Escape"...): pressed for a frame, then released;
//   "wait:S": S seconds of nothing;
//   "until:listed": until a search has listed at least one session;
//   "until:list": until the next search answers;
//   "until:map:NAME": until this machine is on map NAME and its screen (HUD) is up;
//   "until:players:N": until the game state lists at least N players.
struct FMenuKeyStep {
  enum class EKind { Key, Wait, UntilListed, UntilList, UntilMap, UntilPlayers } Kind = EKind::Key;
  std::string Key;  // Key: the key name; UntilMap: the map
  double Seconds = 0;
  int Players = 0;
};

namespace MenuKeys {
constexpr size_t MaxSteps = 10000;
// Why the script is refused (or "" with Out filled).
std::string Parse(const std::string& Script, std::vector<FMenuKeyStep>& Out);
// The script in File, comments taken out; why it cannot be read (or "" with Out filled).
std::string ReadFile(const std::string& File, std::string& Out);
}

int RunMenu(const FMenuOptions& Options, std::ostream& Out, std::ostream& Err);
