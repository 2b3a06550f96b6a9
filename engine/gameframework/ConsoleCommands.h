#pragma once
// Lines typed at a player's console. The first word names a console command,
// the rest are its arguments (double quotes keep spaces in one argument). The
// command runs on the first object that has it, looked for as a game's
// console does: the player controller, its pawn, its HUD, its player state,
// the game mode (which exists only on the host), the game state, then the
// game instance.
#include <string>
#include <string_view>
#include <vector>

class APlayerController;

struct FConsoleResult {
  bool bRan = false;
  std::string Message;  // what the console shows: who ran it, or why nothing did
};

std::vector<std::string> SplitConsoleLine(std::string_view Line);
FConsoleResult ExecConsoleLine(APlayerController* PC, std::string_view Line);
