/*
 * One shared device that advances playing components, works out volumes and logs audio events.
 * Components join the Active list through Play, and Tick moves them on and drops those that have
 * ended. Record feeds two stores: a ring of recent events and running counts per sound path.
 * Volumes set for sound classes are kept here by path and override the shipped ones.
 */
#include "engine/audio/AudioDevice.h"

#include <cmath>

#include "engine/audio/AudioComponent.h"

FAudioDevice& FAudioDevice::Get() {
  static FAudioDevice D;
  return D;
}

void FAudioDevice::Record(const FAudioEventRecord& E) {
  const size_t Kind = size_t(E.Event);
  // Kind indexes the per-kind counts, so a value outside them must not get further.
  if (Kind >= NumEventKinds) return;
  ++Recorded;
  ++Counts[E.SoundPath][Kind];
  if (History.size() < HistoryCapacity) {
    History.push_back(E);
    return;
  }
  // Once full, History is a ring and Oldest is the slot to overwrite next.
  History[Oldest] = E;
  Oldest = (Oldest + 1) % HistoryCapacity;
}

std::vector<FAudioEventRecord> FAudioDevice::GetEvents() const {
  std::vector<FAudioEventRecord> Out;
  Out.reserve(History.size());
  // With a capacity of 4, after six events the slots hold 5, 6, 3, 4 and Oldest is 2; joining the
  // two parts gives 3, 4, 5, 6. Until the ring is full, Oldest is 0 and the second part is empty.
  Out.insert(Out.end(), History.begin() + ptrdiff_t(Oldest), History.end());
  Out.insert(Out.end(), History.begin(), History.begin() + ptrdiff_t(Oldest));
  return Out;
}

// Uses the running counts, so events already overwritten in History still count.
size_t FAudioDevice::CountEvents(EAudioEvent E, const std::string& Sub) const {
  const size_t Kind = size_t(E);
  if (Kind >= NumEventKinds) return 0;
  size_t n = 0;
  for (const auto& [Path, PerKind] : Counts)
    if (Sub.empty() || Path.find(Sub) != std::string::npos) n += PerKind[Kind];
  return n;
}

// Sees only events still in History. A null World counts nothing, rather than matching records
// whose world is gone.
size_t FAudioDevice::CountRecentEventsIn(const UObject* World, EAudioEvent E, const std::string& Sub) const {
  size_t n = 0;
  for (const auto& R : History)
    if (R.Event == E && World && R.World.Get() == World && (Sub.empty() || R.SoundPath.find(Sub) != std::string::npos)) ++n;
  return n;
}

void FAudioDevice::ClearEvents() {
  History.clear();
  // Must go back to 0 with the emptied history, or GetEvents would step past its end.
  Oldest = 0;
  Recorded = 0;
  Counts.clear();
}

UObject* FAudioDevice::GetPersistentOuter() { return CreatePackage("/Engine/Audio"); }

void FAudioDevice::AddActive(UAudioComponent* C) {
  // Held weakly, so the list does not keep a component alive.
  TWeakObjectPtr<UAudioComponent> W(C);
  for (auto& A : Active)
    if (A == W) return;
  Active.push_back(W);
}

void FAudioDevice::Tick(float Delta, const UObject* Scope) {
  // Works on a copy because a finishing sound runs its listeners, which may start another and grow
  // Active. A component added that way is first advanced on the next Tick.
  auto Snapshot = Active;
  for (auto& W : Snapshot)
    if (UAudioComponent* C = W.Get(); C && (!Scope || C->IsIn(Scope))) C->AdvancePlayback(Delta);
  // Drops ended components outside Scope too.
  std::erase_if(Active, [](const auto& W) {
    UAudioComponent* C = W.Get();
    return !C || !C->IsPlaying();
  });
}

int32 FAudioDevice::NumActive() const {
  int32 n = 0;
  // Stopped components stay listed until the next Tick, so each is checked.
  for (auto& W : Active) n += W.IsValid() && W->IsPlaying();
  return n;
}

bool FAudioDevice::SetSoundClassVolume(USoundClass* Class, float Volume) {
  if (!IsValid(Class)) {
    QB_LOG(Audio, Warning, "no sound class to set the volume of");
    return false;
  }
  // Zero is accepted and mutes the class.
  if (!std::isfinite(Volume) || Volume < 0.f) {
    QB_LOG(Audio, Warning, "{}: {} is not a volume; kept {}", Class->GetName(), Volume, GetSoundClassVolume(Class));
    return false;
  }
  ClassVolumes[Class->GetPathName()] = Volume;
  FAudioEventRecord R;
  R.Event = EAudioEvent::ClassVolume;
  R.SoundPath = Class->GetPathName();
  R.Volume = Volume;
  // Worked out after the new volume is stored: 0.5 under a parent at 0.8 records a heard volume of
  // 0.4.
  R.HeardVolume = GetEffectiveClassVolume(Class);
  Record(R);
  return true;
}

float FAudioDevice::GetSoundClassVolume(const USoundClass* Class) const {
  // 1 leaves a product unchanged.
  if (!IsValid(Class)) return 1.f;
  auto It = ClassVolumes.find(Class->GetPathName());
  return It != ClassVolumes.end() ? It->second : Class->Properties.Volume;
}

// Multiplies the class by its ancestors, 16 levels at most.
float FAudioDevice::GetEffectiveClassVolume(const USoundClass* Class) const {
  float V = 1.f;
  // A parent chain that loops back is content's mistake; it ends somewhere.
  for (int Depth = 0; IsValid(Class) && Depth < 16; ++Depth, Class = Class->ParentClass.Get())
    V *= GetSoundClassVolume(Class);
  return V;
}

float FAudioDevice::GetHeardVolume(const USoundBase* Sound, float Volume) const {
  const USoundClass* Class = Sound ? Sound->SoundClassObject.Get() : nullptr;
  // A sound without a valid class uses the default one; if that is unset too, Volume comes back
  // unchanged.
  return Volume * GetEffectiveClassVolume(IsValid(Class) ? Class : DefaultSoundClass.Get());
}
