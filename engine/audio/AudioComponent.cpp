/*
 * Runs one sound's playback state. Play resets the fade and hands the component to the audio
 * device, whose Tick then calls AdvancePlayback to move time and fades on. Playback ends in Stop,
 * or in Finish when the sound runs out; only Finish broadcasts OnAudioFinished. Starts, fades and
 * ends are each recorded with the device.
 */
#include "engine/audio/AudioComponent.h"

#include "engine/audio/AudioDevice.h"
#include "engine/world/World.h"

namespace {
// Every record of a component says how loud it is heard at that moment.
void RecordFor(const UAudioComponent& C, EAudioEvent E, float Volume, float Time, float FadeSeconds) {
  // The caller picks Volume: Play, Stop and Finish pass the multiplier, the fades their target
  // level.
  USoundBase* S = C.GetSound();
  FAudioEventRecord R{E, S ? S->GetPathName() : "", Volume, C.PitchMultiplier, Time, C.GetComponentLocation(),
                      FadeSeconds, FWeakObjectPtr(C.GetWorld()), C.bIsUISound};
  R.HeardVolume = FAudioDevice::Get().GetHeardVolume(S, Volume);
  FAudioDevice::Get().Record(R);
}
}  // namespace

float UAudioComponent::GetHeardVolume() const { return FAudioDevice::Get().GetHeardVolume(Sound.Get(), GetCurrentVolume()); }

void UAudioComponent::SetSound(USoundBase* NewSound) {
  bool bWasPlaying = bIsPlaying;
  // Stopping before the swap makes the Stop record name the old sound. The new one does not start
  // until Play is called.
  if (bWasPlaying) Stop();
  Sound = NewSound;
}

void UAudioComponent::Play(float StartTime) {
  if (!IsValid(Sound.Get())) return;
  bIsPlaying = true;
  PlaybackTime = StartTime;
  // Clears what an earlier fade left behind, so a stop pending from FadeOut cannot end this new
  // play.
  FadeLevel = FadeTo = 1.f;
  FadeDuration = 0.f;
  bStopWhenFaded = false;
  RecordFor(*this, EAudioEvent::ComponentPlay, VolumeMultiplier, StartTime, 0.f);
  FAudioDevice::Get().AddActive(this);
}

void UAudioComponent::Activate(bool bReset) {
  if (bIsPlaying && !bReset) return;
  Super::Activate(bReset);
  Play(0.f);
}

void UAudioComponent::Deactivate() {
  Super::Deactivate();
  Stop();
}

void UAudioComponent::Stop() {
  // Keeps a second Stop from being recorded.
  if (!bIsPlaying) return;
  bIsPlaying = false;
  RecordFor(*this, EAudioEvent::Stop, VolumeMultiplier, PlaybackTime, 0.f);
}

void UAudioComponent::FadeIn(float Duration, float Level, float StartTime, EAudioFaderCurve) {
  if (!IsValid(Sound.Get())) return;
  // Play has to come first, since it sets the fade to full level and would undo the values below.
  Play(StartTime);
  FadeFrom = FadeLevel = 0.f;
  FadeTo = Level;
  // A negative or NaN duration becomes 0, which jumps straight to the level.
  FadeDuration = Duration > 0.f ? Duration : 0.f;
  FadeElapsed = 0.f;
  if (FadeDuration == 0.f) FadeLevel = Level;
  RecordFor(*this, EAudioEvent::FadeIn, Level, StartTime, Duration);
}

void UAudioComponent::FadeOut(float Duration, float Level, EAudioFaderCurve) {
  if (!bIsPlaying) return;
  // Starting from the current level avoids a jump when a fade-in is cut short.
  FadeFrom = FadeLevel;
  FadeTo = Level;
  FadeDuration = Duration > 0.f ? Duration : 0.f;
  FadeElapsed = 0.f;
  // A fade to a level above 0 keeps playing at that level.
  bStopWhenFaded = Level <= 0.f;
  RecordFor(*this, EAudioEvent::FadeOut, Level, PlaybackTime, Duration);
  if (FadeDuration == 0.f) {
    FadeLevel = Level;
    if (bStopWhenFaded) Stop();
  }
}

void UAudioComponent::AdvancePlayback(float Delta) {
  // Written this way round, the test also turns away a NaN delta.
  if (!bIsPlaying || !(Delta > 0.f)) return;
  // At pitch 2, half a second moves playback on by a full second. Fades below ignore pitch.
  PlaybackTime += Delta * (PitchMultiplier > 0.f ? PitchMultiplier : 1.f);
  if (FadeDuration > 0.f && FadeElapsed < FadeDuration) {
    FadeElapsed = std::min(FadeDuration, FadeElapsed + Delta);
    // Fading from 1 to 0 over 2 seconds, the level after 0.5 seconds is 1 - 0.25 = 0.75.
    FadeLevel = FadeFrom + (FadeTo - FadeFrom) * (FadeElapsed / FadeDuration);
    // Returning here keeps a faded-out sound from also reaching Finish.
    if (FadeElapsed >= FadeDuration && bStopWhenFaded) return Stop();
  }
  USoundBase* S = Sound.Get();
  // A sound with duration 0 does not finish by itself.
  if (S && !S->bLooping && S->Duration > 0.f && PlaybackTime >= S->Duration) Finish();
}

void UAudioComponent::Finish() {
  // Cleared before the broadcast so that listeners see IsPlaying() as false; destruction waits
  // until they have run.
  bIsPlaying = false;
  RecordFor(*this, EAudioEvent::Finished, VolumeMultiplier, PlaybackTime, 0.f);
  OnAudioFinished.Broadcast();
  if (bAutoDestroy) DestroyComponent();
}

QB_IMPLEMENT_CLASS(UAudioComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Sound", &ThisClass::Sound);
  C.Property("VolumeMultiplier", &ThisClass::VolumeMultiplier);
  C.Property("PitchMultiplier", &ThisClass::PitchMultiplier);
  C.Property("bAutoDestroy", &ThisClass::bAutoDestroy);
}
