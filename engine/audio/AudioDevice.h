#pragma once
// The audio device records what would be heard: which sound, how loud, where,
// and every start, fade and stop, so tests and headless runs can check sound
// without a speaker. It also keeps audio components playing over time.
//
// It keeps the most recent events only (a ring), but counts every event by
// kind and sound for as long as the process runs, so a long run stays flat
// in memory while the counts stay exact.
//
// Sounds are heard at their own volume times their sound class's, and that
// class's times its parent's, up to the root (the player's master and music
// settings). A sound without a class follows the default class.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/SoundClass.h"

class UAudioComponent;
class USoundBase;

// ClassVolume: a sound class was set to a new volume (SoundPath is the class's).
enum class EAudioEvent : uint8 { Play2D, PlayAtLocation, ComponentPlay, FadeIn, FadeOut, Stop, Finished, ClassVolume };

struct FAudioEventRecord {
  EAudioEvent Event = EAudioEvent::Play2D;
  std::string SoundPath;
  float Volume = 1.f;
  float Pitch = 1.f;
  float StartTime = 0.f;
  FVector Location;
  float FadeSeconds = 0.f;
  // Where it was heard (machines may share the process and this device), and
  // whether it played as an interface sound, unaffected by the listener.
  FWeakObjectPtr World;
  bool bIsUISound = false;
  // What the listener gets: Volume times the sound's class volumes (for a
  // class's own event, its volume with its parents').
  float HeardVolume = 1.f;
};

class FAudioDevice {
 public:
  static FAudioDevice& Get();

  // Events kept for looking back; older ones are dropped, never their counts.
  static constexpr size_t HistoryCapacity = 4096;

  void Record(const FAudioEventRecord& E);
  // The recent events, oldest first (at most HistoryCapacity).
  std::vector<FAudioEventRecord> GetEvents() const;
  // Every event of kind E since the last clear, over sounds whose path holds
  // the substring (any sound when it is empty).
  size_t CountEvents(EAudioEvent E, const std::string& SoundPathSubstring = {}) const;
  // Of the recent events, those of kind E heard in World, over sounds whose path holds the substring.
  size_t CountRecentEventsIn(const UObject* World, EAudioEvent E, const std::string& SoundPathSubstring = {}) const;
  // Every event since the last clear.
  size_t NumRecorded() const { return Recorded; }
  void ClearEvents();

  float MasterVolume = 1.f;

  // The player's volume for a sound class (0 or more; not finite: refused).
  // Recorded, and heard at once by everything of that class and below.
  bool SetSoundClassVolume(USoundClass* Class, float Volume);
  // The class's own volume: the player's, else what the class ships with.
  float GetSoundClassVolume(const USoundClass* Class) const;
  // The class's volume times its parents' (1 for none).
  float GetEffectiveClassVolume(const USoundClass* Class) const;
  // Volume as Sound is heard: times its class chain, or the default class's.
  float GetHeardVolume(const USoundBase* Sound, float Volume) const;
  void SetDefaultSoundClass(USoundClass* Class) { DefaultSoundClass = Class; }
  USoundClass* GetDefaultSoundClass() const { return DefaultSoundClass.Get(); }
  // Forgets the player's class volumes.
  void ResetSoundClassVolumes() { ClassVolumes.clear(); }

  // Components that outlive worlds (music) live in this package when no game
  // instance holds them.
  UObject* GetPersistentOuter();
  // Advances every playing component by DeltaSeconds; with a Scope, only the
  // components inside it (a machine's game instance), so machines sharing a
  // process each move their own sounds once per frame.
  void Tick(float DeltaSeconds, const UObject* Scope = nullptr);
  void AddActive(UAudioComponent* C);
  int32 NumActive() const;

 private:
  static constexpr size_t NumEventKinds = size_t(EAudioEvent::ClassVolume) + 1;
  std::vector<FAudioEventRecord> History;  // a ring once full; Oldest is its start
  size_t Oldest = 0;
  size_t Recorded = 0;
  // Per sound path: how many events of each kind. Bounded by the sounds that exist.
  std::map<std::string, std::array<size_t, NumEventKinds>, std::less<>> Counts;
  std::vector<TWeakObjectPtr<UAudioComponent>> Active;
  // By class path: classes are content, loaded once per process.
  std::map<std::string, float, std::less<>> ClassVolumes;
  TWeakObjectPtr<USoundClass> DefaultSoundClass;
};
