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
  std::string Keys;      // the key script, see FMenuKeyScript
  bool bTerminal = false;
  int64_t Frames = 0;
};

// Steps, separated by spaces or commas, one after the other:
//   a key name ("Enter", "Left", "Escape"...): pressed for a frame, then released;
//   "wait:S": S seconds of nothing;
//   "until:listed": until a search has listed at least one session;
//   "until:list": until the next search answers.
struct FMenuKeyStep {
  enum class EKind { Key, Wait, UntilListed, UntilList } Kind = EKind::Key;
  std::string Key;
  double Seconds = 0;
};

namespace MenuKeys {
// Why the script is refused (or "" with Out filled).
std::string Parse(const std::string& Script, std::vector<FMenuKeyStep>& Out);
}

int RunMenu(const FMenuOptions& Options, std::ostream& Out, std::ostream& Err);
