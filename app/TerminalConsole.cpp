/*
 * Runs the command lines gathered by the terminal source and prints each result with its control
 * characters escaped; polled input and fed bytes share the same path.
 */
#include "app/TerminalConsole.h"

#include "engine/core/StringUtil.h"
#include "engine/gameframework/ConsoleCommands.h"
#include "engine/runtime/GameMachine.h"
#include "engine/world/World.h"

void FTerminalConsole::Poll(FGameMachine& M, std::ostream& Out, float DeltaSeconds) {
  if (Terminal->GetPollCount() == LastPollCount) Terminal->Poll(DeltaSeconds);
  // Taken again after a possible read here, so the console's own poll is not mistaken for another
  // reader's next time.
  LastPollCount = Terminal->GetPollCount();
  RunLines(M, Out);
}

void FTerminalConsole::Feed(FGameMachine& M, const std::string& Bytes, std::ostream& Out) {
  Terminal->Feed(Bytes);
  RunLines(M, Out);
}

void FTerminalConsole::RunLines(FGameMachine& M, std::ostream& Out) {
  for (const std::string& Line : Terminal->TakeCommandLines()) {
    if (SplitConsoleLine(Line).empty()) continue;
    UWorld* World = M.GetWorld();
    FConsoleResult R = ExecConsoleLine(World ? World->GetFirstPlayerController() : nullptr, Line);
    Out << "console: " << qb::EscapeControls(R.Message) << std::endl;
  }
}
