// What a running host prints for lines typed at its terminal's console.
#include <gtest/gtest.h>

#include <sstream>

#include "app/TerminalConsole.h"
#include "support/NetHarness.h"

TEST(TerminalConsole, TypedLinesRunAsTheLocalPlayersCommandsAndSayWhatCameOfThem) {
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  ASSERT_TRUE(H.StepUntil([&] { return H.Host->GetWorld() && H.Host->GetWorld()->GetFirstPlayerController(); }));
  FTerminalConsole Console(-1);
  std::ostringstream Out;
  Console.Feed(*H.Host, "w`  \n", Out);  // keys and an empty line print nothing
  EXPECT_EQ(Out.str(), "");
  Console.Feed(*H.Host, "`NoSuchCommand \"a b\"", Out);
  EXPECT_EQ(Out.str(), "");  // not finished yet
  Console.Feed(*H.Host, "\r", Out);
  EXPECT_EQ(Out.str(), "console: unknown command 'NoSuchCommand'\n");
}
