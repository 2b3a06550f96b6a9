// Life spans across a host and a client: the server's copy goes when its span
// runs out and takes the clients' copies with it; a client's own actor goes
// by its own span.
#include <gtest/gtest.h>

#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

// Content gives it a second to live; the server may change that as it plays.
class ATestShortLived : public AActor {
 public:
  QB_CLASS(ATestShortLived, AActor)
  ATestShortLived() {
    bReplicates = true;
    bAlwaysRelevant = true;
    InitialLifeSpan = 1.f;
    SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(ATestShortLived, "/Script/EngineTest", CLASS_None) {}

TEST(NetworkedLifeSpan, AClientsCopyGoesWithTheServersAndALocalActorByItsOwnSpan) {
  FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_TRUE(C && H.StepUntil([&] { return C->GetWorld() && C->GetWorld()->GetFirstPlayerController(); }));
  H.Net.SetLatency(0.1f);
  UWorld* Server = H.Host->GetWorld();
  UWorld* Client = C->GetWorld();

  auto* A = Server->SpawnActor<ATestShortLived>(ATestShortLived::StaticClass());
  ASSERT_NE(A, nullptr);
  A->SetLifeSpan(3.f);  // longer than the copy's class default
  TWeakObjectPtr<AActor> OnServer(A);
  ATestShortLived* Copy = nullptr;
  ASSERT_TRUE(H.StepUntil([&] {
    auto Found = Client->GetActorsOfClass<ATestShortLived>();
    Copy = Found.empty() ? nullptr : Found.front();
    return Copy != nullptr;
  }));
  TWeakObjectPtr<AActor> OnClient(Copy);
  H.Step(120);  // two seconds: past the copy's own span, short of the server's
  EXPECT_TRUE(OnServer.IsValid());
  EXPECT_TRUE(OnClient.IsValid());
  H.Step(60);  // the server's span is over
  EXPECT_FALSE(OnServer.IsValid());
  EXPECT_TRUE(H.StepUntil([&] { return !OnClient.IsValid(); }, 60));

  // A client's own actor has nobody to wait for.
  auto* Local = Client->SpawnActor<AActor>();
  Local->SetLifeSpan(0.5f);
  TWeakObjectPtr<AActor> Mine(Local);
  H.Step(20);
  EXPECT_TRUE(Mine.IsValid());
  H.Step(20);
  EXPECT_FALSE(Mine.IsValid());
  // No span, or a bad one, keeps an actor.
  auto* Kept = Server->SpawnActor<AActor>();
  Kept->SetLifeSpan(-1.f);
  TWeakObjectPtr<AActor> Stays(Kept);
  H.Step(30);
  EXPECT_TRUE(Stays.IsValid());
  EXPECT_FLOAT_EQ(Kept->GetLifeSpan(), 0.f);
}
