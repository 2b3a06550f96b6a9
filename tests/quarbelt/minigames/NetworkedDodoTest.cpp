// The dodo chase over a poor link: the host's dodo flees from a player who
// comes close, and a client draws it smoothly where the host had it a moment
// before.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include <cstdlib>

#include "content/Blueprints/AIContentClasses.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

AActor* DodoOn(FGameMachine& M) { return M.GetWorld() ? M.GetWorld()->FindActorByName("Dodo") : nullptr; }

// One chase; the link's seed picks which states it loses.
void ChaseOnce(uint64 Seed) {
  // The game draws from the C library's one stream (the dodo's wander spots),
  // which earlier tests and chases in this process moved on: each chase starts
  // it afresh, as a process of its own would, so a seed loses the same states.
  std::srand(1);
  FNetHarness H;
  ASSERT_TRUE(H.StartHost("DodoCatch_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(H.StepUntil([&] {
    auto* PC = C->GetWorld() ? C->GetWorld()->GetFirstPlayerController() : nullptr;
    return PC && PC->GetPawn() && DodoOn(*C);
  }));
  H.Net.SetSeed(Seed);
  H.Net.SetConditions({.Latency = 0.04f, .Jitter = 0.01f, .Loss = 0.05f, .Duplicate = 0.05f, .Reorder = 0.05f});

  AActor* HostDodo = DodoOn(*H.Host);
  AActor* ClientDodo = DodoOn(*C);
  ASSERT_NE(HostDodo, nullptr);
  auto* Ctrl = Cast<APawn>(HostDodo)->GetController<ABP_DodoAIController>();
  ASSERT_NE(Ctrl, nullptr) << "the placed dodo gets its controller on the host";
  EXPECT_EQ(Cast<APawn>(ClientDodo)->GetController(), nullptr) << "and none on the client";
  H.Step(30);  // both at rest where the map put the dodo

  // The host's dinosaur walks up to the dodo.
  APawn* Hunter = H.Host->GetWorld()->GetFirstPlayerController()->GetPawn();
  const FVector Start = HostDodo->GetActorLocation();
  Hunter->SetActorLocation(Start + FVector(-300, 0, 50));
  std::deque<FVector> HostTrail;  // the host's dodo, the last second of frames
  FVector LastDrawn = ClientDodo->GetActorLocation();
  float LongestStep = 0.f, WorstLag = 0.f;
  bool bFled = false;
  for (int i = 0; i < 180; ++i) {
    H.Step();
    bFled = bFled || Ctrl->isEscaping;
    HostTrail.push_back(HostDodo->GetActorLocation());
    if (HostTrail.size() > 60) HostTrail.pop_front();
    const FVector Drawn = ClientDodo->GetActorLocation();
    LongestStep = FMath::Max(LongestStep, FVector::Dist(Drawn, LastDrawn));
    LastDrawn = Drawn;
    float Nearest = FVector::Dist(Drawn, HostTrail.front());
    for (const FVector& P : HostTrail) Nearest = FMath::Min(Nearest, FVector::Dist(Drawn, P));
    WorstLag = FMath::Max(WorstLag, Nearest);
  }
  EXPECT_TRUE(bFled);
  EXPECT_GT(FVector::Dist2D(HostDodo->GetActorLocation(), Start), 300.f) << "it ran";
  // At 300 units a second a frame is 5 units. States come 20 times a second;
  // when one is lost, the step the next one brings is blended away over a few
  // frames, so the drawn dodo never moves much more than a frame's travel.
  EXPECT_LE(LongestStep, 6.5f);
  EXPECT_LE(WorstLag, 10.f) << "always where the host had it during the last second";
  EXPECT_LT(FVector::Dist(ClientDodo->GetActorLocation(), HostDodo->GetActorLocation()), 80.f);
}
}  // namespace

TEST(NetworkedDodo, AClientSeesTheDodoFleeSmoothlyWhereTheHostHasIt) {
  // Seed 6 loses a state mid-flight.
  for (const uint64 Seed : {6ull, 1ull, 9ull}) {
    SCOPED_TRACE("link seed " + std::to_string(Seed));
    ChaseOnce(Seed);
  }
}
