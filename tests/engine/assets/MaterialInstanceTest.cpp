/*
 * Checks where a material instance finds a parameter: in itself first, then up through its
 * parents. One test loads an instance with a parent from fixture content, the other links two
 * instances into a loop by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/ContentLoader.h"
#include "engine/assets/MaterialInstance.h"

TEST(MaterialInstance, ParametersComeFromTheParentChain) {
  FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
  FContentLoader::InstallHooks();
  auto* Red = LoadObject<UMaterialInstance>("/Game/Materials/MI_Red");
  ASSERT_NE(Red, nullptr);
  float V = 0.f;
  EXPECT_TRUE(Red->GetScalarParameterValue("Metallic", V));
  EXPECT_FLOAT_EQ(V, 0.5f);  // its own value over the parent's
  EXPECT_TRUE(Red->GetScalarParameterValue("roughness", V));
  EXPECT_FLOAT_EQ(V, 0.8f);  // from the parent
  FLinearColor Tint;
  EXPECT_TRUE(Red->GetVectorParameterValue("Tint", Tint));
  EXPECT_FLOAT_EQ(Tint.R, 1.f);
  // A name that nothing in the chain defines gives false, which is how a caller tells it from a
  // stored value.
  EXPECT_FALSE(Red->GetScalarParameterValue("Nothing", V));
  FContentLoader::Get().UnloadAll();
  FPaths::SetContentDirOverride({});
}

TEST(MaterialInstance, ParentLoopEndsWithAWarning) {
  auto* A = NewObject<UMaterialInstance>();
  auto* B = NewObject<UMaterialInstance>();
  // Neither has the parameter, so following parents would go A, B, A, B without end. The lookup
  // has to give up, return false and log the loop.
  A->Parent = B;
  B->Parent = A;
  qb::log::FCapture Log;
  float V = 0.f;
  EXPECT_FALSE(A->GetScalarParameterValue("Nothing", V));
  EXPECT_TRUE(Log.Contains("loop"));
}
