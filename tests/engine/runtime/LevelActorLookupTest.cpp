// Level actors found by the name the map gave them, each machine in its own
// world even when several share the process.
#include <gtest/gtest.h>

#include "engine/gameframework/GameplayStatics.h"
#include "engine/runtime/GameMachine.h"

TEST(LevelActorLookup, ByNameAndTagInTheContextsOwnWorldOnly) {
  FGameMachine One, Two;
  ASSERT_TRUE(One.OpenStandalone("DevArena_Lvl"));
  ASSERT_TRUE(Two.OpenStandalone("DevArena_Lvl"));
  AActor* FloorOne = UGameplayStatics::FindActorByName(One.GetWorld(), FName("Floor"));
  AActor* FloorTwo = UGameplayStatics::FindActorByName(Two.GetWorld()->GetFirstPlayerController(), FName("floor"));
  ASSERT_TRUE(FloorOne && FloorTwo);
  EXPECT_EQ(FloorOne->GetWorld(), One.GetWorld());
  EXPECT_EQ(FloorTwo->GetWorld(), Two.GetWorld());
  EXPECT_EQ(UGameplayStatics::FindActorByName(One.GetWorld(), FName("NoSuchActor")), nullptr);
  EXPECT_EQ(UGameplayStatics::FindActorByName(nullptr, FName("Floor")), nullptr);

  FloorOne->Tags.push_back(FName("Ground"));
  std::vector<AActor*> Tagged;
  UGameplayStatics::GetAllActorsWithTag(One.GetWorld(), FName("ground"), Tagged);
  EXPECT_EQ(Tagged, std::vector<AActor*>{FloorOne});
  UGameplayStatics::GetAllActorsWithTag(Two.GetWorld(), FName("Ground"), Tagged);
  EXPECT_TRUE(Tagged.empty());

  // A destroyed actor is not found any more.
  FloorOne->Destroy();
  EXPECT_EQ(UGameplayStatics::FindActorByName(One.GetWorld(), FName("Floor")), nullptr);
}
