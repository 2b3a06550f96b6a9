#pragma once
// The audio device records what would be heard: which sound, how loud, where,
// and every start, fade and stop, so tests and headless runs can check sound
// without a speaker. It also keeps audio components playing over time.
#include <string>
#include <vector>

#include "engine/core/CoreMinimal.h"

class UAudioComponent;

enum class EAudioEvent : uint8 { Play2D, PlayAtLocation, ComponentPlay, FadeIn, FadeOut, Stop, Finished };

struct FAudioEventRecord {
  EAudioEvent Event;
  std::string SoundPath;
  float Volume = 1.f;
  float Pitch = 1.f;
  float StartTime = 0.f;
  FVector Location;
  float FadeSeconds = 0.f;
};

class FAudioDevice {
 public:
  static FAudioDevice& Get();

  void Record(const FAudioEventRecord& E);
  const std::vector<FAudioEventRecord>& GetEvents() const { return Events; }
  size_t CountEvents(EAudioEvent E, const std::string& SoundPathSubstring = {}) const;
  void ClearEvents() { Events.clear(); }

  float MasterVolume = 1.f;

  // Components that outlive worlds (music) live in this package.
  UObject* GetPersistentOuter();
  // Advances every playing component by DeltaSeconds (once per engine frame).
  void Tick(float DeltaSeconds);
  void AddActive(UAudioComponent* C);
  int32 NumActive() const;

 private:
  std::vector<FAudioEventRecord> Events;
  std::vector<TWeakObjectPtr<UAudioComponent>> Active;
};
