/*
 * Checks the static helper functions: the curve and midpoint maths on plain vectors, and the
 * ordering of player states by energy, which needs a booted engine and a world to spawn them in.
 */
#include <gtest/gtest.h>

#include "quarbelt/framework/StaticLibraries.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "support/GameTestEnv.h"

TEST(MathsLib, BezierMeetsItsEndsAndWeighsTheMiddle) {
  FVector S(0, 0, 0), M(10, 20, 30), E(100, 0, -40);
  EXPECT_TRUE(UMathsLib::Besier(S, M, E, 0.f).Equals(S));
  EXPECT_TRUE(UMathsLib::Besier(S, M, E, 1.f).Equals(E));
  // At T = 0.5 the quadratic weights are 0.25, 0.5 and 0.25, which gives (30, 10, 5).
  EXPECT_TRUE(UMathsLib::Besier(S, M, E, 0.5f).Equals(S * 0.25f + M * 0.5f + E * 0.25f));
  // Not clamped: T = 2 extrapolates past the end.
  EXPECT_FALSE(UMathsLib::Besier(S, M, E, 2.f).Equals(E));
}

TEST(MathsLib, Midpoints) {
  // The plain average is (5, 10, 15); the expected Z is that plus the third argument.
  EXPECT_TRUE(UMathsLib::Center({0, 0, 0}, {10, 20, 30}, 5.f).Equals({5, 10, 20}));
  EXPECT_TRUE(UMathsLib::CenterRight({0, 0, 10}, {10, 20, 30}, 5.f).Equals({10, 10, 30}));
}

TEST(QuarbeltStaticLibrary, PlayersComeOutByEnergyHighestFirst) {
  qbtest::BootEngine();
  UGameInstance* GI = FEngineBoot::CreateGameInstance();
  UWorld* W = GI->GetWorld();
  std::vector<AIslandPlayerState*> In;
  // Neither this order nor its reverse is sorted, so a real sort is needed to pass.
  for (int32 E : {3, 7, 5}) {
    auto* PS = W->SpawnActor<AIslandPlayerState>();
    PS->ServerAddEnergy(E);
    In.push_back(PS);
  }
  auto Out = UQuarbeltStaticLibrary::OrderIslandPlayerStateByEnergy(In);
  ASSERT_EQ(Out.size(), 3u);
  EXPECT_EQ(Out[0]->GetEnergyCount(), 7);
  EXPECT_EQ(Out[1]->GetEnergyCount(), 5);
  EXPECT_EQ(Out[2]->GetEnergyCount(), 3);
  EXPECT_EQ(In[0]->GetEnergyCount(), 3);  // the input is left as it was
  EXPECT_TRUE(UQuarbeltStaticLibrary::OrderIslandPlayerStateByEnergy({}).empty());
  // Null entries are dropped: four go in, three come out.
  In.push_back(nullptr);
  EXPECT_EQ(UQuarbeltStaticLibrary::OrderIslandPlayerStateByEnergy(In).size(), 3u);
  FEngineBoot::DestroyGameInstance(GI);
}
