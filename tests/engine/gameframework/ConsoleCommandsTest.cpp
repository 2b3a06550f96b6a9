/*
 * Runs typed console lines against a player controller and the pawn it possesses, and checks which
 * of the two took the command. Two probe classes register methods through C.Console and append to
 * Heard when called, so the target and the converted arguments can be read back. The line splitter
 * is tested apart, with no world.
 */
#include <gtest/gtest.h>

#include "engine/gameframework/ConsoleCommands.h"
#include "engine/gameframework/Pawn.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/world/World.h"

namespace {
class AConsoleProbeController : public APlayerController {
 public:
  QB_CLASS(AConsoleProbeController, APlayerController)
  std::vector<std::string> Heard;
  void Give(FString Id, int32 Count) { Heard.push_back("controller " + Id + " " + std::to_string(Count)); }
  void Shared() { Heard.push_back("controller shared"); }
};

class AConsoleProbePawn : public APawn {
 public:
  QB_CLASS(AConsoleProbePawn, APawn)
  std::vector<std::string> Heard;
  void Shared() { Heard.push_back("pawn shared"); }
  void Hop(float Height) { Heard.push_back("pawn hop " + std::to_string(int(Height))); }
};
}  // namespace

QB_IMPLEMENT_CLASS(AConsoleProbeController, "/Script/Tests", CLASS_None) {
  C.Console("Give", &ThisClass::Give);
  C.Console("Shared", &ThisClass::Shared);
}
QB_IMPLEMENT_CLASS(AConsoleProbePawn, "/Script/Tests", CLASS_None) {
  C.Console("Shared", &ThisClass::Shared);
  C.Console("Hop", &ThisClass::Hop);
}

TEST(ConsoleCommands, SplitsWordsAndKeepsQuotedSpaces) {
  // An empty pair of quotes still makes a word, so four come out; the outer spaces make none.
  EXPECT_EQ(SplitConsoleLine("  Give  \"red wood\" 5 \"\"  "),
            (std::vector<std::string>{"Give", "red wood", "5", ""}));
  EXPECT_TRUE(SplitConsoleLine(" \t ").empty());
}

TEST(ConsoleCommands, RunOnTheFirstOwnerInTheConsoleOrder) {
  UWorld* World = NewObject<UWorld>();
  World->BeginPlay();
  auto* PC = World->SpawnActor<AConsoleProbeController>();
  auto* Pawn = World->SpawnActor<AConsoleProbePawn>();
  // Possession has to come first: ExecConsoleLine is handed just the controller and reaches the
  // pawn's commands through it.
  PC->Possess(Pawn);

  struct FCase {
    const char* Line;
    bool bRan;
    const char* MessageStart;
  } Cases[] = {
      {"give \"Wood\" 3", true, "Give ran on"},  // names ignore case
      {"Shared", true, "Shared ran on"},          // the controller comes before its pawn
      {"Hop 40", true, "Hop ran on"},
      {"Hop high", false, "Hop: bad arguments"},
      {"Teleport 1 2", false, "unknown command 'Teleport'"},
      {"Fly\x1b[2J", false, "unknown command 'Fly\\x1b[2J'"},  // echoed escaped
      {"", false, ""},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    FConsoleResult R = ExecConsoleLine(PC, C.Line);
    EXPECT_EQ(R.bRan, C.bRan);
    // A search from position 0 matches only at the start, so this tests a prefix; the empty prefix
    // of the last case fits whatever message comes back.
    EXPECT_EQ(R.Message.rfind(C.MessageStart, 0), 0u) << R.Message;
  }
  EXPECT_EQ(PC->Heard, (std::vector<std::string>{"controller Wood 3", "controller shared"}));
  // One entry, though two Hop lines were run: "high" is no float, so the method was not called for
  // it.
  EXPECT_EQ(Pawn->Heard, (std::vector<std::string>{"pawn hop 40"}));
  EXPECT_FALSE(ExecConsoleLine(nullptr, "Shared").bRan);
  World->CleanupWorld();
}
