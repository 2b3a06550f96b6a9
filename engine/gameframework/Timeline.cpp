/*
 * Moves a playback position by a rate and direction and hands curve values at that position to
 * bound functions. Play and Reverse set only direction and the playing flag; nothing moves until
 * TickTimeline runs, which computes the new position, stores it and then calls FireTracks.
 * GetTimelineLength supplies the upper bound to both ticking and SetNewTime.
 */
#include "engine/gameframework/Timeline.h"

#include <algorithm>
#include <cmath>

void FTimeline::AddInterpFloat(UCurveFloat* Curve, FOnTimelineFloat Function, std::string TrackName) {
  if (!IsValid(Curve)) {
    QB_LOG(Engine, Warning, "a timeline track '{}' without a curve was not added", TrackName);
    return;
  }
  FloatTracks.push_back({std::move(TrackName), TObjectPtr<UCurveFloat>(Curve), std::move(Function)});
}

float FTimeline::GetTimelineLength() const {
  if (LengthMode == ETimelineLengthMode::TL_TimelineLength) return Length;
  float Last = 0.f;
  // Tracks whose curve is no longer valid are passed over; with none left the length is 0.
  for (const FFloatTrack& T : FloatTracks)
    if (UCurveFloat* C = T.Curve.Get(); IsValid(C)) Last = std::max(Last, C->GetTimeRange().second);
  return Last;
}

void FTimeline::SetTimelineLength(float NewLength) {
  if (!std::isfinite(NewLength) || NewLength < 0.f) {
    QB_LOG(Engine, Warning, "timeline length {} refused; it stays {}", NewLength, Length);
    return;
  }
  Length = NewLength;
}

void FTimeline::SetPlayRate(float NewRate) {
  // A rate of +inf (1 over a zero duration) plays to the end in one update; NaN would poison the position.
  if (std::isnan(NewRate)) {
    QB_LOG(Engine, Warning, "timeline play rate NaN refused; it stays {}", PlayRate);
    return;
  }
  PlayRate = NewRate;
}

void FTimeline::Play() {
  bReversePlayback = false;
  bPlaying = true;
}

void FTimeline::PlayFromStart() {
  // No track fires here; the first values come with the next tick.
  SetNewTime(0.f);
  Play();
}

void FTimeline::Reverse() {
  bReversePlayback = true;
  bPlaying = true;
}

void FTimeline::ReverseFromEnd() {
  SetNewTime(GetTimelineLength());
  Reverse();
}

void FTimeline::SetNewTime(float NewTime, bool bFireEvents) {
  if (std::isnan(NewTime)) return;
  Position = std::clamp(NewTime, 0.f, GetTimelineLength());
  if (bFireEvents) FireTracks();
}

void FTimeline::FireTracks() {
  // Copied first: a track's function may add tracks or replace the timeline's owner state.
  const std::vector<FFloatTrack> Tracks = FloatTracks;
  for (const FFloatTrack& T : Tracks) {
    UCurveFloat* C = T.Curve.Get();
    if (!IsValid(C)) continue;
    T.Function.ExecuteIfBound(C->GetFloatValue(Position));
  }
}

void FTimeline::TickTimeline(float DeltaTime) {
  // Written as a negated comparison so that NaN is refused too; a delta of 0 still fires the
  // tracks.
  if (!bPlaying || !(DeltaTime >= 0.f) || !std::isfinite(DeltaTime)) return;
  const float End = GetTimelineLength();
  const float Step = DeltaTime * PlayRate * (bReversePlayback ? -1.f : 1.f);
  float Next = Position + (std::isnan(Step) ? 0.f : Step);  // 0 x inf stays put
  bool bReachedEnd = false;
  if (Next > End || Next < 0.f) {
    if (bLooping && End > 0.f && std::isfinite(Next)) {
      // With End 5, 5.1 wraps to 0.1; in reverse, -0.2 keeps its sign through fmod and becomes
      // 4.8.
      Next = std::fmod(Next, End);
      if (Next < 0.f) Next += End;
    } else {
      Next = Next > End ? End : 0.f;
      bReachedEnd = true;
    }
  }
  Position = Next;
  // Cleared before any callback runs, so a track or finished function that calls Play again is not
  // overridden.
  if (bReachedEnd) bPlaying = false;
  FireTracks();
  if (bReachedEnd) Finished.ExecuteIfBound();
}

UTimelineComponent::UTimelineComponent() {
  PrimaryComponentTick.bCanEverTick = true;
}

QB_IMPLEMENT_CLASS(UTimelineComponent, QB_PACKAGE_ENGINE, CLASS_None) {}
