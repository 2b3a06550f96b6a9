// Sound class volumes: what a sound is heard at follows its class and the
// classes above it, at once for sounds already playing, and each change is recorded.
#include <gtest/gtest.h>

#include "engine/audio/AudioComponent.h"
#include "engine/audio/AudioDevice.h"
#include "engine/assets/SoundWave.h"

namespace {
class SoundClassVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    D.ClearEvents();
    D.ResetSoundClassVolumes();
    Master = NewObject<USoundClass>(nullptr, nullptr, FName("TestMaster"));
    Music = NewObject<USoundClass>(nullptr, nullptr, FName("TestMusic"));
    Music->ParentClass = Master;
    Song = NewObject<USoundWave>(nullptr, nullptr, FName("TestSong"));
    Song->Duration = 60.f;
    Song->SoundClassObject = Music;
    Beep = NewObject<USoundWave>(nullptr, nullptr, FName("TestBeep"));
    Beep->Duration = 0.2f;
    for (UObject* O : std::initializer_list<UObject*>{Master, Music, Song, Beep}) O->AddToRoot();
    D.SetDefaultSoundClass(Master);
  }
  void TearDown() override {
    D.SetDefaultSoundClass(nullptr);
    D.ResetSoundClassVolumes();
    for (UObject* O : std::initializer_list<UObject*>{Master, Music, Song, Beep}) O->RemoveFromRoot();
  }
  FAudioDevice& D = FAudioDevice::Get();
  USoundClass *Master = nullptr, *Music = nullptr;
  USoundWave *Song = nullptr, *Beep = nullptr;
};
}  // namespace

TEST_F(SoundClassVolume, ASoundIsHeardAtItsClassChainAndPlayingSoundsFollowAChange) {
  auto* C = NewObject<UAudioComponent>();
  C->AddToRoot();
  C->SetSound(Song);
  C->VolumeMultiplier = 0.5f;
  C->Play();
  EXPECT_FLOAT_EQ(C->GetHeardVolume(), 0.5f);

  struct FCase {
    float MasterVolume, MusicVolume, Song, Beep;  // heard: the song at 0.5, a beep (no class) at 1
  } Cases[] = {{0.5f, 1.f, 0.25f, 0.5f}, {0.5f, 0.4f, 0.1f, 0.5f}, {1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 0.f}};
  for (const FCase& K : Cases) {
    ASSERT_TRUE(D.SetSoundClassVolume(Master, K.MasterVolume));
    ASSERT_TRUE(D.SetSoundClassVolume(Music, K.MusicVolume));
    EXPECT_FLOAT_EQ(C->GetHeardVolume(), K.Song) << K.MasterVolume << " " << K.MusicVolume;
    EXPECT_FLOAT_EQ(D.GetHeardVolume(Beep, 1.f), K.Beep);
    // The change itself is recorded, with the class's volume under its parents.
    const FAudioEventRecord Last = D.GetEvents().back();
    EXPECT_EQ(Last.Event, EAudioEvent::ClassVolume);
    EXPECT_EQ(Last.SoundPath, Music->GetPathName());
    EXPECT_FLOAT_EQ(Last.Volume, K.MusicVolume);
    EXPECT_FLOAT_EQ(Last.HeardVolume, K.MasterVolume * K.MusicVolume);
  }
  EXPECT_EQ(D.CountEvents(EAudioEvent::ClassVolume), 2 * std::size(Cases));

  // What is recorded for a start is what the listener gets.
  D.SetSoundClassVolume(Master, 0.5f);
  D.SetSoundClassVolume(Music, 0.5f);
  C->Stop();
  C->Play();
  const FAudioEventRecord Start = D.GetEvents().back();
  EXPECT_EQ(Start.Event, EAudioEvent::ComponentPlay);
  EXPECT_FLOAT_EQ(Start.Volume, 0.5f);
  EXPECT_FLOAT_EQ(Start.HeardVolume, 0.125f);
  C->RemoveFromRoot();
}

TEST_F(SoundClassVolume, AVolumeThatIsNoneIsRefusedAndTheClassKeepsItsOwn) {
  qb::log::FCapture Log;
  Master->Properties.Volume = 0.8f;
  EXPECT_FLOAT_EQ(D.GetSoundClassVolume(Master), 0.8f);  // as shipped
  for (float Bad : {-0.1f, std::nanf(""), INFINITY}) EXPECT_FALSE(D.SetSoundClassVolume(Master, Bad)) << Bad;
  EXPECT_FALSE(D.SetSoundClassVolume(nullptr, 0.5f));
  EXPECT_FLOAT_EQ(D.GetSoundClassVolume(Master), 0.8f);
  EXPECT_EQ(D.CountEvents(EAudioEvent::ClassVolume), 0u);
  EXPECT_EQ(Log.Count(), 4u);
  // A parent chain that loops back ends instead of hanging.
  Master->ParentClass = Music;
  EXPECT_GE(D.GetEffectiveClassVolume(Music), 0.f);
  Master->ParentClass = nullptr;
}
