/*
 * Checks the audio device's event log, then uses that log to see what an audio component really
 * started and stopped. The device is one shared object, so each test clears the events before it
 * begins and again when it is done.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/audio/AudioComponent.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"

TEST(AudioDevice, ALongRunKeepsABoundedRecentHistoryAndExactCounts) {
  FAudioDevice& D = FAudioDevice::Get();
  D.ClearEvents();
  constexpr size_t Cap = FAudioDevice::HistoryCapacity;
  // Well past the capacity and not a multiple of it, so a buffer that wraps round would not happen
  // to have its oldest entry at index 0.
  const size_t Runs = 3 * Cap + 7;
  const std::array<const char*, 2> Paths = {"/Game/Audio/Sfx_Step.Sfx_Step", "/Game/Audio/Sfx_Roll.Sfx_Roll"};
  size_t Steps = 0, RollStops = 0;
  for (size_t i = 0; i < Runs; ++i) {
    // The pattern repeats every six events. From 0 to 5 they are Stop Step, Play Roll, Play Step,
    // Stop Roll, Play Step, Play Roll, which adds 2 to Steps and 1 to RollStops.
    EAudioEvent E = i % 3 ? EAudioEvent::Play2D : EAudioEvent::Stop;
    const char* Path = Paths[i % 2];
    Steps += i % 2 == 0 && E == EAudioEvent::Play2D;
    RollStops += i % 2 == 1 && E == EAudioEvent::Stop;
    D.Record({E, Path, 1.f, 1.f, float(i), FVector(), 0.f, {}, false});
  }

  std::vector<FAudioEventRecord> History = D.GetEvents();
  ASSERT_EQ(History.size(), Cap);
  // The start time carries the event's index, so the oldest one kept must be 2 * Cap + 7.
  for (size_t k = 0; k < Cap; ++k) ASSERT_EQ(History[k].StartTime, float(Runs - Cap + k)) << k;  // newest, in order

  EXPECT_EQ(D.NumRecorded(), Runs);
  // The totals cover the events that the history has already dropped, too.
  EXPECT_EQ(D.CountEvents(EAudioEvent::Play2D, "Sfx_Step"), Steps);
  EXPECT_EQ(D.CountEvents(EAudioEvent::Stop, "Sfx_Roll"), RollStops);
  EXPECT_EQ(D.CountEvents(EAudioEvent::Play2D) + D.CountEvents(EAudioEvent::Stop), Runs);
  EXPECT_EQ(D.CountEvents(EAudioEvent::FadeIn), 0u);

  D.ClearEvents();
  EXPECT_TRUE(D.GetEvents().empty());
  EXPECT_EQ(D.NumRecorded(), 0u);
  EXPECT_EQ(D.CountEvents(EAudioEvent::Play2D), 0u);
}

TEST(AudioComponent, ActivatingPlaysFromTheStartOnceAndDeactivatingStops) {
  FAudioDevice& D = FAudioDevice::Get();
  D.ClearEvents();
  auto* Sound = NewObject<USoundWave>(GetTransientPackage(), nullptr, FName("S_ActivateLoop"));
  Sound->bLooping = true;
  auto* A = NewObject<UAudioComponent>(GetTransientPackage());
  A->bAutoActivate = false;
  A->Activate();  // no sound yet: active, nothing heard
  EXPECT_FALSE(A->IsPlaying());
  A->Deactivate();
  A->SetSound(Sound);
  A->Activate();
  EXPECT_TRUE(A->IsActive());
  EXPECT_TRUE(A->IsPlaying());
  A->AdvancePlayback(0.5f);
  A->Activate();  // already playing: it goes on
  EXPECT_FLOAT_EQ(A->GetPlaybackTime(), 0.5f);
  A->Activate(/*bReset=*/true);
  EXPECT_FLOAT_EQ(A->GetPlaybackTime(), 0.f);
  // The first start and the reset. The plain Activate in between records nothing.
  EXPECT_EQ(D.CountEvents(EAudioEvent::ComponentPlay, "S_ActivateLoop"), 2u);
  A->Deactivate();
  EXPECT_FALSE(A->IsActive());
  EXPECT_FALSE(A->IsPlaying());
  // Only the Deactivate counts: restarting with bReset adds no Stop of its own.
  EXPECT_EQ(D.CountEvents(EAudioEvent::Stop, "S_ActivateLoop"), 1u);
  D.ClearEvents();
}
