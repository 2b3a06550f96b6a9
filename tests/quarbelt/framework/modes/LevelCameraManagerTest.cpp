// A level's fixed views and the controller component that finds them.
#include <gtest/gtest.h>

#include "engine/gameframework/PlayerStart.h"
#include "engine/world/World.h"
#include "quarbelt/framework/modes/LevelCameraManager.h"

namespace {
// A bare world without a map or game mode is enough here. It is not in play until a test calls
// BeginPlay.
class LevelCameraManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { W = NewObject<UWorld>(); }
  void TearDown() override { W->CleanupWorld(); }
  // Puts a new camera at each given index and leaves the others without an entry. Managers made
  // here all report into the same Broadcast list, so clear it before checking a second one.
  ALevelCameraManager* ManagerWith(std::initializer_list<int32> Indices) {
    auto* LCM = W->SpawnActor<ALevelCameraManager>();
    for (int32 I : Indices) LCM->cameraState[I] = W->SpawnActor<ACameraActor>();
    LCM->OnCameraUpdated.AddLambda([this](AActor* Cam) { Broadcast.push_back(Cam); });
    return LCM;
  }
  UAComponentCameraManager* AddFinder() {
    // Call W->BeginPlay() before this helper, since registration begins the component's play only
    // in a world that is in play.
    auto* C = NewObject<UAComponentCameraManager>(W->SpawnActor<AActor>());
    C->RegisterComponent();  // the actor is in play: it begins at once
    return C;
  }
  UWorld* W = nullptr;
  std::vector<AActor*> Broadcast;
};
}  // namespace

TEST_F(LevelCameraManagerTest, AMissingEmptyOrDestroyedEntryGivesNoCamera) {
  ALevelCameraManager* LCM = ManagerWith({0, 1, 2});
  LCM->cameraState[3] = nullptr;
  LCM->cameraState[2]->Destroy();
  EXPECT_EQ(LCM->GetCameraByIndex(0), LCM->cameraState[0].Get());
  EXPECT_EQ(LCM->GetResultCamera(), LCM->cameraState[1].Get());
  // Index 2 holds a destroyed camera, 3 a null entry, and 4 and -1 have no entry.
  for (int32 I : {2, 3, 4, -1}) EXPECT_EQ(LCM->GetCameraByIndex(I), nullptr) << I;
}

TEST_F(LevelCameraManagerTest, ChangingCameraAlwaysShowsTheMainOne) {
  ALevelCameraManager* WithMain = ManagerWith({0, 5});
  WithMain->ChangeCurrentCamera(5);
  // Index 5 has a camera of its own, yet the one at 0 is sent: the argument does not choose the
  // view.
  EXPECT_EQ(Broadcast, std::vector<AActor*>{WithMain->GetCameraByIndex(0)});
  Broadcast.clear();
  ALevelCameraManager* WithoutMain = ManagerWith({1, 5});
  WithoutMain->ChangeCurrentCamera(5);
  // With no entry at 0 nothing is sent, neither for 5, which exists, nor for 0 itself.
  WithoutMain->ChangeCurrentCamera(0);
  EXPECT_TRUE(Broadcast.empty());
}

TEST_F(LevelCameraManagerTest, TheComponentFindsTheLevelsManagerIfThereIsOne) {
  W->BeginPlay();
  UAComponentCameraManager* NoneFound = AddFinder();
  ASSERT_TRUE(NoneFound->HasBegunPlay());
  EXPECT_EQ(NoneFound->GetLevelCameraManager(), nullptr);
  ALevelCameraManager* LCM = ManagerWith({0});
  EXPECT_EQ(AddFinder()->GetLevelCameraManager(), LCM);
}
