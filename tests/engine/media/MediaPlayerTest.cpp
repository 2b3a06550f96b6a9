// The media player: opening completes on the next tick, playback runs with
// the ticks' time to the source's end, bad sources are told and never crash,
// and a player shared by two machines runs at one machine's pace.
#include <gtest/gtest.h>

#include "engine/media/MediaPlayer.h"

namespace {
class MediaPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    P = NewObject<UMediaPlayer>();
    S = NewObject<UFileMediaSource>();
    S->FilePath = "Movies/Test.mp4";
    S->Duration = 2.f;
    P->AddToRoot();
    S->AddToRoot();
    P->OnMediaOpened.AddLambda([this](std::string Url) { Opened.push_back(Url); });
    P->OnMediaOpenFailed.AddLambda([this](std::string) { ++Failed; });
    P->OnEndReached.AddLambda([this] { ++Ended; });
  }
  void TearDown() override {
    P->Close();
    P->RemoveFromRoot();
    S->RemoveFromRoot();
  }
  void Seconds(float T, const UObject* Scope = nullptr) {
    for (int i = 0; i < int(T * 10.f + 0.5f); ++i) FMediaPlayers::Tick(0.1f, Scope);
  }
  UMediaPlayer* P = nullptr;
  UFileMediaSource* S = nullptr;
  std::vector<std::string> Opened;
  int Failed = 0, Ended = 0;
};
}  // namespace

TEST_F(MediaPlayer, OpensOnTheNextTickPlaysThroughAndEndsOnce) {
  ASSERT_TRUE(P->OpenSource(S));
  EXPECT_EQ(P->GetState(), EMediaPlayerState::Opening);
  EXPECT_TRUE(Opened.empty());
  FMediaPlayers::Tick(0.1f);
  ASSERT_EQ(Opened, std::vector<std::string>{"file://Movies/Test.mp4"});
  EXPECT_TRUE(P->IsPlaying());
  EXPECT_FLOAT_EQ(P->GetTime(), 0.f);  // the opening frame plays nothing
  Seconds(1.9f);
  EXPECT_EQ(Ended, 0);
  Seconds(0.1f);
  EXPECT_EQ(Ended, 1);
  EXPECT_FALSE(P->IsPlaying());
  EXPECT_FLOAT_EQ(P->GetTime(), 2.f);
  Seconds(1.f);
  EXPECT_EQ(Ended, 1);
  // Played again from its start; a pause holds the time.
  ASSERT_TRUE(P->Play());
  Seconds(0.5f);
  ASSERT_TRUE(P->Pause());
  Seconds(5.f);
  EXPECT_NEAR(P->GetTime(), 0.5f, 1e-4);
  EXPECT_EQ(Ended, 1);
}

TEST_F(MediaPlayer, CloseStopsAtOnceAndTellsNoEnd) {
  ASSERT_TRUE(P->OpenSource(S));
  Seconds(1.f);
  P->Close();
  EXPECT_TRUE(P->IsClosed());
  EXPECT_TRUE(P->GetUrl().empty());
  Seconds(3.f);
  EXPECT_EQ(Ended, 0);
  EXPECT_FALSE(P->Play());
  EXPECT_EQ(FMediaPlayers::NumOpen(), 0);
}

TEST_F(MediaPlayer, ASourceThatIsMissingOrUnplayableIsToldNeverPlayed) {
  qb::log::FCapture Log;
  EXPECT_FALSE(P->OpenSource(nullptr));
  EXPECT_TRUE(Log.Contains("no media source"));
  EXPECT_TRUE(P->IsClosed());
  struct FCase {
    const char* Path;
    float Duration;
    const char* Why;
  } Cases[] = {{"Movies/Test.mp4", 0.f, "not a positive number"},
               {"Movies/Test.mp4", std::nanf(""), "not a positive number"},
               {"", 3.f, "names no file"}};
  for (const FCase& C : Cases) {
    S->FilePath = C.Path;
    S->Duration = C.Duration;
    ASSERT_TRUE(P->OpenSource(S));
    Seconds(1.f);
    EXPECT_TRUE(P->IsClosed()) << C.Why;
    EXPECT_TRUE(Log.Contains(C.Why)) << C.Why;
  }
  EXPECT_EQ(Failed, int(std::size(Cases)));
  EXPECT_TRUE(Opened.empty());
  EXPECT_EQ(Ended, 0);
}

TEST_F(MediaPlayer, TheFirstMachineToTickAPlayerOwnsItsPlayback) {
  UObject* A = NewObject<UMediaPlayer>();  // any two objects stand for two machines
  UObject* B = NewObject<UMediaPlayer>();
  A->AddToRoot();
  B->AddToRoot();
  ASSERT_TRUE(P->OpenSource(S));
  FMediaPlayers::Tick(0.1f, A);  // opens, owned by A
  for (int i = 0; i < 10; ++i) {
    FMediaPlayers::Tick(0.1f, A);
    FMediaPlayers::Tick(0.1f, B);
  }
  EXPECT_NEAR(P->GetTime(), 1.f, 1e-4);
  // Opened again, the next machine to tick it takes it.
  ASSERT_TRUE(P->OpenSource(S));
  FMediaPlayers::Tick(0.1f, B);
  FMediaPlayers::Tick(0.5f, A);
  FMediaPlayers::Tick(0.5f, B);
  EXPECT_NEAR(P->GetTime(), 0.5f, 1e-4);
  A->RemoveFromRoot();
  B->RemoveFromRoot();
}
