// Sounds move with the frames of the machine that plays them: a host and a
// client ticking side by side in one process each move their own, once a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/GameplayStatics.h"
#include "support/NetHarness.h"

namespace {
struct FSoundCase {
  const char* Name;
  bool bMusic;       // looping music kept across maps, faded out; else a one-shot
  float Seconds;     // the fade's time, or the one-shot's length
  EAudioEvent Ends;  // what the device hears when it is over
};
}  // namespace

TEST(GameMachineAudio, AFadeAndAOneShotEndOnTimeOnEveryMachine) {
  const FSoundCase Cases[] = {{"Music_FadingOut", true, 1.f, EAudioEvent::Stop},
                              {"Sfx_OneShot", false, 0.5f, EAudioEvent::Finished}};
  for (const FSoundCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    qbtest::FNetHarness H;
    ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
    FGameMachine* Client = H.AddClient();
    ASSERT_NE(Client, nullptr);
    ASSERT_TRUE(H.StepUntil([&] { return Client->GetWorld() && Client->GetWorld()->GetFirstPlayerController(); }));

    USoundWave* Sound = NewObject<USoundWave>(nullptr, nullptr, FName(C.Name));
    Sound->bLooping = C.bMusic;
    Sound->Duration = C.bMusic ? 100.f : C.Seconds;
    FAudioDevice::Get().ClearEvents();
    std::vector<TWeakObjectPtr<UAudioComponent>> Players;
    int Finished = 0;
    for (FGameMachine* M : {H.Host.get(), Client}) {
      UAudioComponent* A = UGameplayStatics::CreateSound2D(M->GetWorld(), Sound, 1.f, 1.f, 0.f, nullptr,
                                                           /*bPersistAcrossLevelTransition=*/C.bMusic,
                                                           /*bAutoDestroy=*/true);
      ASSERT_NE(A, nullptr);
      A->OnAudioFinished.AddLambda([&Finished] { ++Finished; });
      A->Play();
      if (C.bMusic) A->FadeOut(C.Seconds, 0.f);
      Players.emplace_back(A);
    }
    auto StepFor = [&](float Seconds) { H.Step(int(std::lround(Seconds / qbtest::FNetHarness::Dt))); };

    StepFor(0.8f * C.Seconds);
    for (auto& A : Players) {
      ASSERT_TRUE(A.IsValid());
      EXPECT_TRUE(A->IsPlaying());
      if (C.bMusic) {
        EXPECT_GT(A->GetCurrentVolume(), 0.f);
        EXPECT_LT(A->GetCurrentVolume(), 0.5f);  // a fifth of the fade left
      }
    }
    StepFor(0.4f * C.Seconds);
    for (auto& A : Players) EXPECT_TRUE(!A.IsValid() || !A->IsPlaying());
    EXPECT_EQ(FAudioDevice::Get().CountEvents(C.Ends, C.Name), 2u);
    if (!C.bMusic) {
      EXPECT_EQ(Finished, 2);
      for (auto& A : Players) EXPECT_FALSE(A.IsValid());  // gone once heard out
    }
  }
}
