#pragma once
// A timeline: a playback position moved by the owner's tick, driving float
// tracks read from curves. Nothing ticks it by itself: an actor advances it in
// its own tick, or a UTimelineComponent does it for the actor.
#include <string>
#include <vector>

#include "engine/assets/CurveFloat.h"
#include "engine/core/Delegate.h"
#include "engine/world/ActorComponent.h"

enum class ETimelineLengthMode : uint8 { TL_TimelineLength, TL_LastKeyFrame };

using FOnTimelineFloat = TDelegate<void(float)>;
using FOnTimelineEvent = TDelegate<void()>;

struct FTimeline {
  // A track calls its function with its curve's value at every update while
  // the timeline plays (and once more where it stops at an end).
  void AddInterpFloat(UCurveFloat* Curve, FOnTimelineFloat Function, std::string TrackName = {});
  void SetTimelineFinishedFunc(FOnTimelineEvent Function) { Finished = std::move(Function); }

  void Play();
  void PlayFromStart();
  void Reverse();
  void ReverseFromEnd();
  void Stop() { bPlaying = false; }  // keeps the position
  // Moves the position (clamped to the length); with bFireEvents the tracks
  // are read at the new position at once.
  void SetNewTime(float NewTime, bool bFireEvents = false);
  void SetPlayRate(float NewRate);
  void SetLooping(bool bNewLooping) { bLooping = bNewLooping; }
  void SetTimelineLength(float NewLength);
  void SetTimelineLengthMode(ETimelineLengthMode Mode) { LengthMode = Mode; }

  // Advances by DeltaTime x the play rate while playing; at an end it stops
  // (or wraps when looping) and calls the finished function.
  void TickTimeline(float DeltaTime);

  bool IsPlaying() const { return bPlaying; }
  bool IsReversing() const { return bReversePlayback; }
  bool IsLooping() const { return bLooping; }
  float GetPlaybackPosition() const { return Position; }
  float GetPlayRate() const { return PlayRate; }
  // The last key of any track in TL_LastKeyFrame mode, else the set length.
  float GetTimelineLength() const;
  int32 NumFloatTracks() const { return int32(FloatTracks.size()); }

 private:
  struct FFloatTrack {
    std::string TrackName;
    TObjectPtr<UCurveFloat> Curve;
    FOnTimelineFloat Function;
  };
  void FireTracks();

  std::vector<FFloatTrack> FloatTracks;
  FOnTimelineEvent Finished;
  ETimelineLengthMode LengthMode = ETimelineLengthMode::TL_TimelineLength;
  float Length = 5.f;
  float PlayRate = 1.f;
  float Position = 0.f;
  bool bPlaying = false;
  bool bReversePlayback = false;
  bool bLooping = false;
};

// A component that advances its timeline in the actor's tick.
class UTimelineComponent : public UActorComponent {
 public:
  QB_CLASS(UTimelineComponent, UActorComponent)
  UTimelineComponent();
  FTimeline Timeline;
  void TickComponent(float DeltaTime) override { Timeline.TickTimeline(DeltaTime); }
};
