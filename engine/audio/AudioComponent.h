#pragma once
// Plays one sound over time: start, fade in, fade out, stop, and finish when a
// non-looping sound runs out (destroying itself if asked to).
#include "engine/assets/SoundBase.h"
#include "engine/world/SceneComponent.h"

enum class EAudioFaderCurve : uint8 { Linear, Logarithmic, SCurve, Sin };

class UAudioComponent : public USceneComponent {
 public:
  QB_CLASS(UAudioComponent, USceneComponent)
  void SetSound(USoundBase* NewSound);
  USoundBase* GetSound() const { return Sound.Get(); }
  void Play(float StartTime = 0.f);
  void Stop();
  bool IsPlaying() const { return bIsPlaying; }
  // Activating plays the sound from its start (unless it already plays and
  // no reset is asked); deactivating stops it.
  void Activate(bool bReset = false) override;
  void Deactivate() override;
  void FadeIn(float FadeInDuration, float FadeVolumeLevel = 1.f, float StartTime = 0.f,
              EAudioFaderCurve Curve = EAudioFaderCurve::Linear);
  void FadeOut(float FadeOutDuration, float FadeVolumeLevel, EAudioFaderCurve Curve = EAudioFaderCurve::Linear);
  void SetVolumeMultiplier(float V) { VolumeMultiplier = V; }
  void SetPitchMultiplier(float P) { PitchMultiplier = P; }
  void SetStartTime(float T) { StartTimeSeconds = T; }
  // Volume heard right now: multiplier times the fade level.
  float GetCurrentVolume() const { return VolumeMultiplier * FadeLevel; }
  // What the listener gets now: the current volume times the sound's class volumes.
  float GetHeardVolume() const;
  float GetPlaybackTime() const { return PlaybackTime; }

  // Called by the audio device once per frame.
  void AdvancePlayback(float DeltaSeconds);

  TMulticastDelegate<> OnAudioFinished;

  TObjectPtr<USoundBase> Sound;
  float VolumeMultiplier = 1.f;
  float PitchMultiplier = 1.f;
  bool bAutoDestroy = false;
  bool bIsUISound = false;
  bool bAllowSpatialization = true;

 private:
  void Finish();
  bool bIsPlaying = false;
  float PlaybackTime = 0.f;
  float StartTimeSeconds = 0.f;
  float FadeLevel = 1.f;
  float FadeFrom = 1.f, FadeTo = 1.f, FadeDuration = 0.f, FadeElapsed = 0.f;
  bool bStopWhenFaded = false;
};
