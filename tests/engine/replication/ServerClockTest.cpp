#include <gtest/gtest.h>

#include "engine/replication/MoveInterpolation.h"

namespace {
constexpr float Dt = 1.f / 60.f;

// States sent 20 times a second cross a link of Latency seconds; EarlyEvery
// > 0: every so many states one arrives Early seconds sooner. Returns the
// client's estimate of server minus local time after Seconds.
double RunClock(double Latency, int EarlyEvery, double Early, double Seconds, double LatencyAfter = -1.0,
                double SwitchAt = 1e9) {
  FServerClock Clock(0.005);
  const double ServerStart = 50.0;  // the server has run a while before the client came
  int Sent = 0;
  double NextSend = 0.0;
  for (double Local = 0.0; Local < Seconds; Local += Dt) {
    const double L = Local >= SwitchAt && LatencyAfter >= 0 ? LatencyAfter : Latency;
    while (NextSend <= Local - L) {
      ++Sent;
      // What the state says arriving now: sent at server time ServerStart + NextSend.
      double Stamp = ServerStart + NextSend;
      if (EarlyEvery > 0 && Sent % EarlyEvery == 0) Stamp += Early;
      Clock.AddSample(Local, Stamp);
      NextSend += 0.05;
    }
    Clock.Advance(Local, Dt);
  }
  return Clock.GetOffset();
}
}  // namespace

struct FClockCase {
  const char* Name;
  double Latency;
  int EarlyEvery;
  double Early;
};

class ServerClockCases : public ::testing::TestWithParam<FClockCase> {};

// The estimate settles on what the usual state tells (server start minus the
// latency), whatever a few copies rushed ahead of their neighbours say.
TEST_P(ServerClockCases, SettlesOnTheUsualStateNotOnACopyRushedAhead) {
  const FClockCase C = GetParam();
  const double Offset = RunClock(C.Latency, C.EarlyEvery, C.Early, 10.0);
  EXPECT_NEAR(Offset, 50.0 - C.Latency, 0.02) << C.Name;
}

INSTANTIATE_TEST_SUITE_P(Links, ServerClockCases,
                         ::testing::Values(FClockCase{"Steady50ms", 0.05, 0, 0.0},
                                           FClockCase{"Steady200ms", 0.2, 0, 0.0},
                                           FClockCase{"At200msOneIn20EarlyBy150ms", 0.2, 20, 0.15},
                                           FClockCase{"At100msOneIn40EarlyBy80ms", 0.1, 40, 0.08}),
                         [](const ::testing::TestParamInfo<FClockCase>& I) { return std::string(I.param.Name); });

// A link that really got faster is followed once most states say so.
TEST(ServerClock, FollowsALinkThatGotFaster) {
  EXPECT_NEAR(RunClock(0.2, 0, 0.0, 12.0, 0.1, 4.0), 50.0 - 0.1, 0.02);
}
