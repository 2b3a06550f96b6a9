#pragma once
// A bare world in play for engine tests that place static boxes in it: floors,
// walls and obstacles, as maps do.
#include <gtest/gtest.h>

#include "engine/world/PrimitiveComponent.h"
#include "engine/world/World.h"

namespace qbtest {
class FWorldTest : public ::testing::Test {
 public:
  void SetUp() override { NewWorld(); }
  void TearDown() override { EndWorld(); }
  // Ends the current world and starts an empty one.
  void NewWorld() {
    EndWorld();
    World = NewObject<UWorld>();
    World->BeginPlay();
  }
  AStaticBoxActor* Box(const FVector& At, const FVector& Extent, const char* Profile = "BlockAll") {
    auto* B = World->SpawnActorDeferred<AStaticBoxActor>(nullptr, FTransform(At));
    B->BoxExtent = Extent;
    B->CollisionProfile = FName(Profile);
    World->FinishSpawning(B);
    return B;
  }
  UWorld* World = nullptr;

 private:
  void EndWorld() {
    if (World) World->CleanupWorld();
    World = nullptr;
    FUObjectArray::Get().CollectGarbage();
  }
};
}  // namespace qbtest
