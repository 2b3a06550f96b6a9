// The very first remote call of a class, made before anything of that class
// was sent or replicated (an actor spawned and called in the same frame),
// reaches the client as that call and not as another one of its hierarchy.
#include <gtest/gtest.h>

#include "support/NetHarness.h"

namespace {
class AFirstCallBase : public AActor {
 public:
  QB_CLASS(AFirstCallBase, AActor)
  AFirstCallBase() { bReplicates = true; }
  static inline std::vector<std::string> Heard;
  void BaseCall() { QB_REMOTE(BaseCall); }
  void BaseCall_Implementation() { Heard.push_back(std::string(GetWorld()->IsServer() ? "host " : "client ") + "base"); }
};

class AFirstCallDerived : public AFirstCallBase {
 public:
  QB_CLASS(AFirstCallDerived, AFirstCallBase)
  void DerivedCall(int32 Value) { QB_REMOTE(DerivedCall, Value); }
  void DerivedCall_Implementation(int32 Value) {
    Heard.push_back(std::string(GetWorld()->IsServer() ? "host " : "client ") + "derived " + std::to_string(Value));
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(AFirstCallBase, "/Script/Tests", CLASS_None) {
  C.Multicast("BaseCall", &ThisClass::BaseCall_Implementation);
}
QB_IMPLEMENT_CLASS(AFirstCallDerived, "/Script/Tests", CLASS_None) {
  C.Multicast("DerivedCall", &ThisClass::DerivedCall_Implementation);
}

TEST(FirstCallOfAClass, ArrivesAsItselfAndTheClientStays) {
  AFirstCallBase::Heard.clear();
  qbtest::FNetHarness H;
  ASSERT_TRUE(H.StartHost("DevArena_Lvl"));
  FGameMachine* C = H.AddClient();
  ASSERT_TRUE(C && H.StepUntil([&] { return C->GetWorld() && C->GetWorld()->GetFirstPlayerController(); }));
  auto* A = H.Host->GetWorld()->SpawnActor<AFirstCallDerived>();
  ASSERT_NE(A, nullptr);
  A->DerivedCall(7);
  ASSERT_TRUE(H.StepUntil([&] { return AFirstCallBase::Heard.size() >= 2 || !C->IsConnected(); }, 120));
  H.Step(10);
  EXPECT_TRUE(C->IsConnected());
  EXPECT_EQ(AFirstCallBase::Heard, (std::vector<std::string>{"host derived 7", "client derived 7"}));
}
