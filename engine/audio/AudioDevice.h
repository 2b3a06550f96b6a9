#pragma once
// The audio device records what would be heard: which sound, how loud, where,
// and every start, fade and stop, so tests and headless runs can check sound
// without a speaker. It also keeps audio components playing over time.
//
// It keeps the most recent events only (a ring), but counts every event by
// kind and sound for as long as the process runs, so a long run stays flat
// in memory while the counts stay exact.
#include <array>
#include <map>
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
  // Where it was heard (machines may share the process and this device), and
  // whether it played as an interface sound, unaffected by the listener.
  FWeakObjectPtr World;
  bool bIsUISound = false;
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
  static constexpr size_t NumEventKinds = size_t(EAudioEvent::Finished) + 1;
  std::vector<FAudioEventRecord> History;  // a ring once full; Oldest is its start
  size_t Oldest = 0;
  size_t Recorded = 0;
  // Per sound path: how many events of each kind. Bounded by the sounds that exist.
  std::map<std::string, std::array<size_t, NumEventKinds>, std::less<>> Counts;
  std::vector<TWeakObjectPtr<UAudioComponent>> Active;
};
