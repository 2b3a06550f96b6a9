// A multicast the server sends just before destroying its actor still runs
// on every client, over a link that delays, loses, duplicates and reorders,
// and the actor is gone everywhere after; also for an actor spawned, called
// and destroyed within one frame.
#include <gtest/gtest.h>

#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

class ALastWordsProbe : public AActor {
 public:
  QB_CLASS(ALastWordsProbe, AActor)
  ALastWordsProbe() { bReplicates = true; }
  // Where the call ran, by world: the client's copy is gone by the time we look.
  static inline std::vector<const UWorld*> Heard;
  void MulticastFarewell() { QB_REMOTE(MulticastFarewell); }
  void MulticastFarewell_Implementation() { Heard.push_back(GetWorld()); }
};

int32 HeardOn(FGameMachine& M) { return int32(std::count(ALastWordsProbe::Heard.begin(), ALastWordsProbe::Heard.end(), M.GetWorld())); }
size_t ProbesOn(FGameMachine& M) { return M.GetWorld()->GetActorsOfClass<ALastWordsProbe>().size(); }
}  // namespace

QB_IMPLEMENT_CLASS(ALastWordsProbe, "/Script/Tests", CLASS_None) {
  C.Multicast("MulticastFarewell", &ThisClass::MulticastFarewell_Implementation);
}

TEST(MulticastBeforeDestroy, ReachesEveryClientAndTheActorGoesEverywhere) {
  ALastWordsProbe::Heard.clear();
  FNetHarness H;
  H.Net.SetConditions({0.05f, 0.02f, 0.2f, 0.1f, 0.2f});
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  FGameMachine* A = H.AddClient();
  FGameMachine* B = H.AddClient();
  ASSERT_TRUE(A && B);
  ASSERT_TRUE(H.StepUntil([&] { return A->GetWorld() && B->GetWorld() && A->GetWorld()->GetFirstPlayerController() &&
                                       B->GetWorld()->GetFirstPlayerController(); }));
  // Opened on both clients first.
  auto* Known = H.Host->GetWorld()->SpawnActor<ALastWordsProbe>();
  ASSERT_TRUE(H.StepUntil([&] { return ProbesOn(*A) == 1 && ProbesOn(*B) == 1; }));
  Known->MulticastFarewell();
  Known->Destroy();
  // Spawned, called and destroyed in one frame: never opened before the call.
  auto* Brief = H.Host->GetWorld()->SpawnActor<ALastWordsProbe>();
  Brief->MulticastFarewell();
  Brief->Destroy();
  EXPECT_TRUE(H.StepUntil([&] { return HeardOn(*A) == 2 && HeardOn(*B) == 2 && ProbesOn(*A) == 0 && ProbesOn(*B) == 0; }));
  H.Step(60);
  EXPECT_EQ(HeardOn(*H.Host), 2);
  EXPECT_EQ(HeardOn(*A), 2);
  EXPECT_EQ(HeardOn(*B), 2);
  EXPECT_EQ(ProbesOn(*A), 0u);
  EXPECT_EQ(ProbesOn(*B), 0u);
}
