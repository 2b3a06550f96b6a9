#include "engine/audio/AudioDevice.h"

#include "engine/audio/AudioComponent.h"

FAudioDevice& FAudioDevice::Get() {
  static FAudioDevice D;
  return D;
}

void FAudioDevice::Record(const FAudioEventRecord& E) {
  // Bounded: a long headless run must not grow without end.
  if (Events.size() >= 100000) Events.erase(Events.begin(), Events.begin() + 50000);
  Events.push_back(E);
}

size_t FAudioDevice::CountEvents(EAudioEvent E, const std::string& Sub) const {
  size_t n = 0;
  for (const auto& R : Events) n += R.Event == E && (Sub.empty() || R.SoundPath.find(Sub) != std::string::npos);
  return n;
}

UObject* FAudioDevice::GetPersistentOuter() { return CreatePackage("/Engine/Audio"); }

void FAudioDevice::AddActive(UAudioComponent* C) {
  TWeakObjectPtr<UAudioComponent> W(C);
  for (auto& A : Active)
    if (A == W) return;
  Active.push_back(W);
}

void FAudioDevice::Tick(float Delta) {
  auto Snapshot = Active;
  for (auto& W : Snapshot)
    if (UAudioComponent* C = W.Get()) C->AdvancePlayback(Delta);
  std::erase_if(Active, [](const auto& W) {
    UAudioComponent* C = W.Get();
    return !C || !C->IsPlaying();
  });
}

int32 FAudioDevice::NumActive() const {
  int32 n = 0;
  for (auto& W : Active) n += W.IsValid() && W->IsPlaying();
  return n;
}
