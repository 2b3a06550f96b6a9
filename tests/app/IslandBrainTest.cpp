// The island's scripted players on the dev island: a host and a client over a
// bad link, each brain pressing only its own machine's keys, harvest, carry,
// store and claim within one short day.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <sstream>

#include "app/MatchBrains.h"
#include "app/MatchTimeline.h"
#include "engine/runtime/EngineBoot.h"
#include "quarbelt/island/IslandGameMode.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FLossyLink;
using qbtest::FNetHarness;

constexpr double DaySeconds = 40;

// A day long enough for a few trips, and the class's own length back afterwards.
class IslandBrains : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    nlohmann::json& D = AIslandGameMode::StaticClass()->ContentDefaults();
    if (D.contains("DuringDayTimer")) Saved = D["DuringDayTimer"];
    D["DuringDayTimer"] = DaySeconds;
  }
  void TearDown() override {
    nlohmann::json& D = AIslandGameMode::StaticClass()->ContentDefaults();
    if (Saved.is_null()) D.erase("DuringDayTimer");
    else D["DuringDayTimer"] = Saved;
  }
  nlohmann::json Saved;
};

// One day on one bad link; the link's seed picks which packets it loses.
void PlayOneDay(std::optional<uint64> Seed) {
  FNetHarness H;
  FLossyLink{0.08f, 0.05f}.Apply(H.Net);
  if (Seed) H.Net.SetSeed(*Seed);
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Pip");
  ASSERT_NE(C, nullptr);
  std::ostringstream Out;
  FMatchTimeline Timeline(Out);
  FPlayerBrain HostBrain(*H.Host, 0, Timeline), ClientBrain(*C, 1, Timeline);
  const std::vector<FGameMachine*> Clients = {C};
  double Now = 0;
  for (int Frame = 0; Now < DaySeconds + 5 && Out.str().find("day 1: ") == std::string::npos; ++Frame) {
    Now = Frame * double(FNetHarness::Dt);
    HostBrain.Think(Now, FNetHarness::Dt);
    ClientBrain.Think(Now, FNetHarness::Dt);
    H.Step();
    Timeline.Watch(Now, *H.Host, Clients);
  }
  const std::string T = Out.str();
  std::smatch M;
  ASSERT_TRUE(std::regex_search(T, M, std::regex(R"(day 1: (\d+) harvests, (\d+) deposits)"))) << T;
  EXPECT_GT(std::stoi(M[1]), 0) << T;
  EXPECT_GT(std::stoi(M[2]), 0) << T;
  // What was stored pays for a task, claimed through the window's button.
  EXPECT_TRUE(std::regex_search(T, std::regex(R"(s  \w[\w ]* claims ".*" for )"))) << T;
}

// Several links: the two players must not stand idle by a dry node or queue
// at a busy one, whichever packets the link happens to lose.
TEST_F(IslandBrains, HostAndClientHarvestStoreAndClaimWithinADay) {
  for (std::optional<uint64> Seed : {std::optional<uint64>{}, std::optional<uint64>{6}, std::optional<uint64>{7}}) {
    SCOPED_TRACE(Seed ? "link seed " + std::to_string(*Seed) : std::string("default link seed"));
    PlayOneDay(Seed);
  }
}
}  // namespace
