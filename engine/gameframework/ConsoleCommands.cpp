/*
 * Splits a typed line into words and runs the first as a command, with the rest as its arguments.
 * ExecConsoleLine looks the name up in the class of each target in turn and stops at the first
 * that offers it. The result carries the text to show, which is empty for a blank line.
 */
#include "engine/gameframework/ConsoleCommands.h"

#include "engine/core/StringUtil.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/GameStateBase.h"
#include "engine/gameframework/HUD.h"
#include "engine/gameframework/Pawn.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/gameframework/PlayerState.h"
#include "engine/world/World.h"

std::vector<std::string> SplitConsoleLine(std::string_view Line) {
  std::vector<std::string> Words;
  std::string Word;
  bool bInWord = false, bQuoted = false;
  for (char c : Line) {
    if (c == '"') {
      // Quotes toggle within a word instead of ending it, so say "a b"c gives say and a bc. An
      // unclosed quote runs to the end of the line.
      bQuoted = !bQuoted;
      bInWord = true;  // "" is an empty argument
    } else if (!bQuoted && (c == ' ' || c == '\t')) {
      if (bInWord) Words.push_back(std::move(Word));
      Word.clear();
      bInWord = false;
    } else {
      Word += c;
      bInWord = true;
    }
  }
  if (bInWord) Words.push_back(std::move(Word));
  return Words;
}

FConsoleResult ExecConsoleLine(APlayerController* PC, std::string_view Line) {
  std::vector<std::string> Words = SplitConsoleLine(Line);
  if (Words.empty()) return {false, ""};
  const std::string Name = Words.front();
  Words.erase(Words.begin());
  if (!IsValid(PC)) return {false, "no player to run '" + qb::EscapeControls(Name) + "'"};

  UWorld* World = PC->GetWorld();
  const UObject* Targets[] = {
      PC,
      PC->GetPawn(),
      PC->GetHUD(),
      PC->GetPlayerState(),
      World ? World->GetAuthGameMode() : nullptr,
      World ? World->GetGameState() : nullptr,
      World ? World->GetGameInstanceObject() : nullptr,
  };
  for (const UObject* T : Targets) {
    if (!IsValid(T)) continue;
    const FFunctionInfo* F = T->GetClass()->FindFunction(Name);
    // A function of this name that is not a console command does not end the search.
    if (!F || F->Kind != EFunctionKind::Console || !F->InvokeFromText) continue;
    UObject* Target = const_cast<UObject*>(T);
    // Failed arguments do end it: later targets are not tried.
    if (!F->InvokeFromText(Target, Words))
      return {false, F->Name + ": bad arguments (see the log)"};
    return {true, F->Name + " ran on " + Target->GetName()};
  }
  return {false, "unknown command '" + qb::EscapeControls(Name) + "'"};
}
