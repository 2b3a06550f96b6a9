// What a client prints of the countdown and the other players, over a real host and client.
#include <gtest/gtest.h>

#include <sstream>

#include "app/SessionReport.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

// Uses the machine's world unchecked, so a caller must know there is one; SetUp tests for the
// client's world first.
ACustomGameState* GameStateOf(FGameMachine& M) { return Cast<ACustomGameState>(M.GetWorld()->GetGameState()); }

class SessionReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    H.Host->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Hosty");
    Client = H.AddClient("?Name=Pip");
    ASSERT_NE(Client, nullptr);
    Report = std::make_unique<FSessionReport>(*Client, Out);
    // These steps already call Report->Update(), so the report must exist by now. The tests start
    // only once the client has a pawn and a game state of its own.
    ASSERT_TRUE(StepUntil([&] {
      auto* PC = Client->GetWorld() ? Client->GetWorld()->GetFirstPlayerController() : nullptr;
      return PC && PC->GetPawn() && GameStateOf(*Client);
    }));
  }
  // The report looks after each single frame, so it can't miss a state that a later frame in the
  // same call replaces.
  void Step(int Frames) {
    for (int i = 0; i < Frames; ++i) {
      H.Step();
      Report->Update();
    }
  }
  // Pred runs before every step and once more at the end, so it must have no side effects. When it
  // already holds, no frame passes.
  bool StepUntil(const std::function<bool()>& Pred, int MaxFrames = 600) {
    for (int i = 0; i < MaxFrames && !Pred(); ++i) Step(1);
    return Pred();
  }
  std::vector<std::string> Lines(const std::string& Prefix) const {
    std::vector<std::string> R;
    std::istringstream In(Out.str());
    for (std::string L; std::getline(In, L);)
      if (L.rfind(Prefix, 0) == 0) R.push_back(L);
    return R;
  }

  FNetHarness H;
  FGameMachine* Client = nullptr;
  std::ostringstream Out;
  // Declared last so that it is destroyed first, while the stream and the client it was given
  // still exist.
  std::unique_ptr<FSessionReport> Report;
};
}  // namespace

TEST_F(SessionReport, TheClientShowsEachWholeSecondOnceThenTheEnd) {
  GameStateOf(*H.Host)->ServerStartTimer(3.f);
  Step(4 * 60);
  EXPECT_EQ(Lines("countdown"),
            (std::vector<std::string>{"countdown 3", "countdown 2", "countdown 1", "countdown ended"}));

  // A pause is not an end; a new start counts from the top again.
  Out.str("");
  // Seconds are shown rounded up: 12.9 as 13, and the later 2.5 as 3. The pause has to come within
  // a few frames, before 12 is due.
  GameStateOf(*H.Host)->ServerStartTimer(12.9f);
  Step(12);
  GameStateOf(*H.Host)->ServerPauseTimer();
  Step(30);
  GameStateOf(*H.Host)->ServerStartTimer(2.5f);
  Step(3 * 60);
  EXPECT_EQ(Lines("countdown"), (std::vector<std::string>{"countdown 13", "countdown paused at 13", "countdown 3",
                                                          "countdown 2", "countdown 1", "countdown ended"}));
}

TEST_F(SessionReport, OtherPlayersAreShownOnceAndAgainOnlyWhenTheyChange) {
  ASSERT_TRUE(StepUntil([&] { return !Lines("player").empty(); }));
  auto Players = Lines("player");
  ASSERT_EQ(Players.size(), 1u);
  EXPECT_EQ(Players[0].rfind("player \"Hosty\" wears body_", 0), 0u) << Players[0];

  // A travel brings new player states with the same profiles: nothing new to say.
  Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode())->TravelToMap("DevArena2_Lvl");
  ASSERT_TRUE(StepUntil([&] { return Client->GetWorld()->GetMapName() == FName("DevArena2_Lvl"); }));
  // Extra frames after the arrival give a wrongly repeated line time to appear.
  Step(120);
  EXPECT_EQ(Lines("player").size(), 1u) << Out.str();

  H.Host->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Boss");
  // Out is not cleared after the first player line, so the count goes from 1 to 2.
  EXPECT_TRUE(StepUntil([&] { return Lines("player").size() == 2; }));
  EXPECT_EQ(Lines("player").back().rfind("player \"Boss\" wears ", 0), 0u) << Out.str();
}
