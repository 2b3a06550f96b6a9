/*
 * Checks that a float curve gives the expected value between, at and beyond its keys, with no
 * keys, and for a time that is not a number. A second test reads a curve from the fixture content,
 * where the directory override and the loader hooks have to be in place before the load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/ContentLoader.h"
#include "engine/assets/CurveFloat.h"

TEST(CurveFloat, InterpolatesBetweenKeysAndHoldsAtTheEnds) {
  UCurveFloat* C = NewObject<UCurveFloat>();
  EXPECT_EQ(C->GetFloatValue(1.f), 0.f);  // no keys
  // Out of order on purpose: content need not sort.
  C->AddKey(4.f, 0.f);
  C->AddKey(0.f, 10.f);
  C->AddKey(2.f, 20.f);
  // At 1 the time is halfway from (0, 10) to (2, 20), giving 15. At 3 it is halfway from 20 down
  // to 0, giving 10.
  const std::pair<float, float> Cases[] = {{-1.f, 10.f}, {0.f, 10.f}, {1.f, 15.f}, {2.f, 20.f},
                                           {3.f, 10.f},  {4.f, 0.f},  {9.f, 0.f}};
  for (auto [T, Expected] : Cases) EXPECT_FLOAT_EQ(C->GetFloatValue(T), Expected) << "at " << T;
  EXPECT_TRUE(std::isfinite(C->GetFloatValue(std::nanf(""))));
  EXPECT_EQ(C->GetTimeRange(), (std::pair<float, float>{0.f, 4.f}));
}

TEST(CurveFloat, LoadsFromContent) {
  FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
  FContentLoader::InstallHooks();
  auto* C = LoadObject<UCurveFloat>("/Game/Curves/C_Ramp.C_Ramp");
  ASSERT_NE(C, nullptr);
  EXPECT_FLOAT_EQ(C->GetFloatValue(1.f), 5.f);
  EXPECT_FLOAT_EQ(C->GetFloatValue(3.f), 10.f);
  FContentLoader::Get().UnloadAll();
  FPaths::SetContentDirOverride({});
}
