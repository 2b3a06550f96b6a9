/*
 * Checks that a sound component gives its step and roll cues to two separate audio components when
 * play begins. A test subclass fills the cue fields, and a small actor creates that subclass as a
 * default subobject, so spawning the actor yields both players. The cues must be picked before the
 * world begins play, because that is when they are handed over. Handing over starts no sound:
 * playback needs an explicit Play, and a player without a cue stays silent even then.
 */
#include <gtest/gtest.h>

#include "engine/world/World.h"
#include "quarbelt/framework/dinosaur/QuarbeltSoundComponent.h"

namespace {
// Content picks the sounds in the class defaults; a test does it here.
class UTestSoundComponent : public UQuarbeltSoundComponent {
 public:
  QB_CLASS(UTestSoundComponent, UQuarbeltSoundComponent)
  void Pick(USoundCue* Step, USoundCue* Roll) {
    StepSound = Step;
    RollSound = Roll;
  }
};

class ASoundHolder : public AActor {
 public:
  QB_CLASS(ASoundHolder, AActor)
  ASoundHolder() { Sounds = CreateDefaultSubobject<UTestSoundComponent>("Sounds"); }
  UTestSoundComponent* Sounds = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestSoundComponent, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(ASoundHolder, "/Script/Tests", CLASS_None) {}

TEST(QuarbeltSoundComponent, PlayHandsEachSoundToItsPlayerAndAnEmptyOneStaysSilent) {
  UWorld* World = NewObject<UWorld>();
  auto* Roll = NewObject<USoundCue>();
  Roll->Duration = 2.f;
  auto* A = World->SpawnActor<ASoundHolder>();
  ASSERT_NE(A->Sounds->GetStepAudioComponent(), nullptr);
  EXPECT_EQ(A->Sounds->GetStepAudioComponent()->GetFName(), FName("StepAudioComponent"));
  EXPECT_EQ(A->Sounds->GetRollAudioComponent()->GetFName(), FName("RollAudioComponent"));
  // Step stays null on purpose, so one run covers both a set cue and an empty one.
  A->Sounds->Pick(nullptr, Roll);
  EXPECT_EQ(A->Sounds->GetRollAudioComponent()->GetSound(), nullptr);  // nothing before play
  World->BeginPlay();
  EXPECT_EQ(A->Sounds->GetRollAudioComponent()->GetSound(), Roll);
  EXPECT_FALSE(A->Sounds->GetRollAudioComponent()->IsPlaying());  // assigned, not played
  EXPECT_EQ(A->Sounds->GetStepAudioComponent()->GetSound(), nullptr);
  A->Sounds->GetStepAudioComponent()->Play();
  EXPECT_FALSE(A->Sounds->GetStepAudioComponent()->IsPlaying());
  A->Sounds->GetRollAudioComponent()->Play();
  EXPECT_TRUE(A->Sounds->GetRollAudioComponent()->IsPlaying());
  A->Sounds->GetRollAudioComponent()->Stop();
  World->CleanupWorld();
  FUObjectArray::Get().CollectGarbage();
}
