// The end of the process: every object goes in order, then the table and the
// types. It ends the process, so it runs in a child process of its own; under
// the sanitizer build the child's exit also runs the leak check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Teardown.h"
#include "engine/world/World.h"

namespace {
// Unique ids in the order their objects were freed; outlives them.
std::vector<int32> GFreed;

class UTeardownPart : public USceneComponent {
 public:
  QB_CLASS(UTeardownPart, USceneComponent)
  ~UTeardownPart() override { GFreed.push_back(GetUniqueID()); }
};

class ATeardownActor : public AActor {
 public:
  QB_CLASS(ATeardownActor, AActor)
  ATeardownActor() {
    Part = CreateDefaultSubobject<UTeardownPart>("Part");
    SetRootComponent(Part);
  }
  ~ATeardownActor() override { GFreed.push_back(GetUniqueID()); }
  UTeardownPart* Part = nullptr;
};

class UTeardownWorld : public UWorld {
 public:
  QB_CLASS(UTeardownWorld, UWorld)
  ~UTeardownWorld() override { GFreed.push_back(GetUniqueID()); }
};
}  // namespace

QB_IMPLEMENT_CLASS(UTeardownPart, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATeardownActor, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTeardownWorld, "/Script/Tests", CLASS_None) {}

namespace {
// Builds a small world, tears everything down and exits with what went wrong.
[[noreturn]] void TearDownAWorldAndReport() {
  auto* World = NewObject<UWorld>(nullptr, UTeardownWorld::StaticClass());
  World->BeginPlay();
  auto* Actor = World->SpawnActor<ATeardownActor>();
  const std::vector<int32> Ids{Actor->Part->GetUniqueID(), Actor->GetUniqueID(), World->GetUniqueID()};
  TWeakObjectPtr<ATeardownActor> Weak(Actor);
  TObjectPtr<UWorld> Strong(World);
  TWeakObjectPtr<UObject> Default(ATeardownActor::StaticClass()->GetDefaultObject());
  // Finished background work is delivered while its objects are still there.
  bool bDeliveredWhileAlive = false;
  FGameThread::Enqueue([&] { bDeliveredWhileAlive = Weak.IsValid(); });

  FTeardown::Run();

  std::vector<std::string> Problems;
  auto Expect = [&](bool bOk, const char* What) {
    if (!bOk) Problems.push_back(What);
  };
  Expect(bDeliveredWhileAlive, "queued work did not run before its objects went");
  std::vector<int32> Order;
  for (int32 Id : GFreed)
    if (std::find(Ids.begin(), Ids.end(), Id) != Ids.end()) Order.push_back(Id);
  Expect(Order == Ids, "not freed component, actor, world");
  Expect(FUObjectArray::Get().LiveCount() == 0 && FUObjectArray::Get().Num() == 0, "the table is not empty");
  Expect(!Weak.GetEvenIfGarbage() && !Strong && !Default.GetEvenIfGarbage(), "a handle reads an object");
  const FTypeRegistry& R = FTypeRegistry::Get();
  Expect(R.GetClasses().empty() && R.GetStructs().empty() && R.GetEnums().empty(), "types are left");
  Expect(UWorld::StaticClass() == nullptr, "a class record is still reachable");
  Expect(NewObject<UObject>() == nullptr && GetTransientPackage() == nullptr,
         "an object was made after teardown");
  FTeardown::Run();  // again: nothing left to do
  for (const auto& P : Problems) std::fprintf(stderr, "%s\n", P.c_str());
  std::exit(Problems.empty() ? 0 : 1);
}
}  // namespace

TEST(Teardown, FreesPartsThenActorsThenWorldsThenTheTableAndTypesAndHandlesReadNull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without this one's threads
  EXPECT_EXIT(TearDownAWorldAndReport(), ::testing::ExitedWithCode(0), "");
}
