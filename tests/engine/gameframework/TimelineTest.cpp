/*
 * Drives timelines by hand with TickTimeline and checks the position, the values sent to a track
 * and the finish event. FRecorder binds to both callbacks and keeps what arrives. A timeline moves
 * only between a play call and its end or a Stop, and a step counts as elapsed time multiplied by
 * the play rate. The last test lets a world tick a timeline component instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/gameframework/Timeline.h"
#include "engine/world/World.h"

namespace {
// A curve from 0 at time 0 to 1 at EndTime, so its last key, and with it the length in
// TL_LastKeyFrame mode, lies at EndTime.
UCurveFloat* Ramp(float EndTime) {
  UCurveFloat* C = NewObject<UCurveFloat>();
  C->AddKey(0.f, 0.f);
  C->AddKey(EndTime, 1.f);
  return C;
}

struct FRecorder {
  std::vector<float> Values;
  int32 Finished = 0;
  // The lambdas capture this, so the recorder must stay where it is and outlive the last tick of
  // T.
  void Attach(FTimeline& T, UCurveFloat* Curve) {
    FOnTimelineFloat F;
    F.BindLambda([this](float V) { Values.push_back(V); });
    T.AddInterpFloat(Curve, F, "Track");
    FOnTimelineEvent E;
    E.BindLambda([this] { ++Finished; });
    T.SetTimelineFinishedFunc(E);
  }
};
}  // namespace

// The trail's use: a 0..1 curve over its last key, played at 1 / duration.
TEST(Timeline, PlaysAtItsRateAndStopsAtTheLastKeyOnce) {
  FTimeline T;
  FRecorder R;
  R.Attach(T, Ramp(1.f));
  T.SetTimelineLengthMode(ETimelineLengthMode::TL_LastKeyFrame);
  // The rate is 0.4, so one second of curve takes 2.5 s of ticks.
  T.SetPlayRate(1.f / 2.5f);
  T.PlayFromStart();
  // The 240 ticks go well past the end, to show that finishing neither repeats nor sends further
  // values.
  for (int i = 0; i < 60 * 4; ++i) T.TickTimeline(1.f / 60.f);
  EXPECT_FALSE(T.IsPlaying());
  EXPECT_EQ(R.Finished, 1);
  ASSERT_GE(R.Values.size(), 149u);  // 2.5 s at 60 updates a second
  // One update either side of 150 is allowed, as the float steps may add up to slightly less or
  // more than 1.
  EXPECT_LE(R.Values.size(), 151u);
  EXPECT_FLOAT_EQ(R.Values.back(), 1.f);
  for (size_t i = 1; i < R.Values.size(); ++i) EXPECT_GE(R.Values[i], R.Values[i - 1]);
}

TEST(Timeline, LengthModes) {
  FTimeline T;
  FRecorder R;
  R.Attach(T, Ramp(2.f));
  EXPECT_FLOAT_EQ(T.GetTimelineLength(), 5.f);  // the set length by default
  T.SetTimelineLengthMode(ETimelineLengthMode::TL_LastKeyFrame);
  EXPECT_FLOAT_EQ(T.GetTimelineLength(), 2.f);
  T.SetTimelineLength(-1.f);  // refused
  T.SetTimelineLengthMode(ETimelineLengthMode::TL_TimelineLength);
  EXPECT_FLOAT_EQ(T.GetTimelineLength(), 5.f);
}

TEST(Timeline, StopKeepsThePositionAndPlayFromStartRestarts) {
  FTimeline T;
  FRecorder R;
  R.Attach(T, Ramp(1.f));
  T.SetTimelineLength(1.f);
  T.PlayFromStart();
  T.TickTimeline(0.25f);
  T.Stop();
  T.TickTimeline(0.25f);
  EXPECT_FLOAT_EQ(T.GetPlaybackPosition(), 0.25f);
  EXPECT_EQ(R.Values.size(), 1u);  // no updates while stopped
  T.PlayFromStart();
  // Ends at 0.1; had play resumed from the stopped position, it would be 0.35.
  T.TickTimeline(0.1f);
  EXPECT_FLOAT_EQ(T.GetPlaybackPosition(), 0.1f);
  EXPECT_EQ(R.Finished, 0);
}

TEST(Timeline, LoopsWrapAndReverseRunsBackToTheStart) {
  FTimeline T;
  FRecorder R;
  R.Attach(T, Ramp(1.f));
  T.SetTimelineLength(1.f);
  T.SetLooping(true);
  T.PlayFromStart();
  // One step of 2.5 over a length of 1 wraps twice and leaves 0.5. Wrapping does not count as
  // finishing.
  T.TickTimeline(2.5f);
  EXPECT_TRUE(T.IsPlaying());
  EXPECT_NEAR(T.GetPlaybackPosition(), 0.5f, 1e-5f);
  EXPECT_EQ(R.Finished, 0);
  T.SetLooping(false);
  T.Reverse();
  // Reverse plays on from 0.5, so a step of 0.75 would reach -0.25; the position is held at 0 and
  // the run finishes there.
  T.TickTimeline(0.75f);
  EXPECT_FALSE(T.IsPlaying());
  EXPECT_FLOAT_EQ(T.GetPlaybackPosition(), 0.f);
  EXPECT_FLOAT_EQ(R.Values.back(), 0.f);
  EXPECT_EQ(R.Finished, 1);
}

// A zero duration gives an infinite rate: the timeline ends in one update.
// Bad rates and times never poison the position.
TEST(Timeline, InfiniteRateEndsAtOnceAndBadValuesAreRefused) {
  FTimeline T;
  FRecorder R;
  R.Attach(T, Ramp(1.f));
  T.SetTimelineLength(1.f);
  T.SetPlayRate(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(T.GetPlayRate(), 1.f);
  // Division by a float zero gives infinity here, and unlike NaN that rate is accepted.
  T.SetPlayRate(1.f / 0.f);
  T.PlayFromStart();
  // A NaN or negative time is dropped whole: no value is sent, and the timeline still plays when
  // the next good tick comes.
  T.TickTimeline(std::numeric_limits<float>::quiet_NaN());
  T.TickTimeline(-1.f);
  EXPECT_TRUE(R.Values.empty());
  T.TickTimeline(1.f / 60.f);
  EXPECT_EQ(R.Finished, 1);
  EXPECT_FLOAT_EQ(T.GetPlaybackPosition(), 1.f);
  T.SetLooping(true);
  T.PlayFromStart();
  T.TickTimeline(1.f / 60.f);  // an infinite step cannot wrap: the loop ends instead
  EXPECT_TRUE(std::isfinite(T.GetPlaybackPosition()));
}

TEST(Timeline, TracksWithoutACurveOrWithAFreedOneAreSkipped) {
  FTimeline T;
  FRecorder R;
  T.AddInterpFloat(nullptr, FOnTimelineFloat{});
  EXPECT_EQ(T.NumFloatTracks(), 0);
  UCurveFloat* C = Ramp(1.f);
  R.Attach(T, C);
  T.SetTimelineLength(1.f);
  T.PlayFromStart();
  T.TickTimeline(0.1f);
  // Garbage is skipped as soon as it is marked, though the object has not been collected yet, so
  // the second tick adds no value.
  C->MarkAsGarbage();
  T.TickTimeline(0.1f);
  EXPECT_EQ(R.Values.size(), 1u);
}

TEST(Timeline, ComponentAdvancesWithItsActor) {
  UWorld* World = NewObject<UWorld>();
  World->BeginPlay();
  AActor* A = World->SpawnActor<AActor>();
  auto* TC = NewObject<UTimelineComponent>(A);
  TC->RegisterComponent();
  TC->Timeline.SetTimelineLength(1.f);
  TC->Timeline.PlayFromStart();
  // Registering the component is what gets it ticked; TickTimeline is not called here.
  World->Tick(0.5f);
  EXPECT_NEAR(TC->Timeline.GetPlaybackPosition(), 0.5f, 1e-5f);
  World->CleanupWorld();
}
