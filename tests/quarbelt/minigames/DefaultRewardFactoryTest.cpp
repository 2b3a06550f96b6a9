// The reward rule: distinct kinds from the resource catalogue, the total
// split among them, under scripted and seeded draws.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "engine/core/Random.h"
#include "quarbelt/minigames/DefaultRewardFactory.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
using Counts = std::vector<FResourceCount>;

class RewardFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    S = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
    ASSERT_NE(S, nullptr);
    auto All = S->GetAllResourceElements();
    ASSERT_GE(All.size(), 3u);
    nlohmann::json Rows = nlohmann::json::array();
    for (int i = 0; i < 3; ++i)
      Rows.push_back({{"Name", "r" + std::to_string(i)}, {"Id", Ids3[i]}, {"ResourceElement", S->GetResourceElementById(Ids3[i])->GetPathName()}});
    Swap = std::make_unique<qbtest::FScopedTable>(S->ElementResourceIdsDataTable,
                                                   qbtest::MakeTable(FResourceElementReferenceId::StaticStruct(), Rows));
    ASSERT_EQ(S->GetAllResourceElementsIds(), Ids3);
  }
  UResourceElementManagerSubsystem* S = nullptr;
  std::vector<std::string> Ids3{"wood_r", "stone_r", "iron_r"};
  std::unique_ptr<qbtest::FScopedTable> Swap;
};

struct FScriptedCase {
  const char* Name;
  int32 Kinds, Total;
  std::vector<float> Draws;
  Counts Expected;
};

const FScriptedCase ScriptedCases[] = {
    // More kinds than the catalogue has: all of them in catalogue order, no shuffle.
    {"FourKindsOfThree", 4, 10, {1.f, 0.f}, {{"wood_r", 7}, {"stone_r", 1}, {"iron_r", 2}}},
    {"FourKindsOfThreeLowDraw", 4, 10, {0.f, 0.f}, {{"wood_r", 1}, {"stone_r", 1}, {"iron_r", 8}}},
    {"ThreeKindsOfThreeFourUnits", 3, 4, {1.f, 1.f}, {{"wood_r", 1}, {"stone_r", 1}, {"iron_r", 2}}},
    {"HugeTotal", 4, INT32_MAX, {1.f, 1.f}, {{"wood_r", INT32_MAX - 3}, {"stone_r", 1}, {"iron_r", 2}}},
    // Fewer kinds: three shuffle draws (all to index 0 give iron, wood, stone), then the amounts.
    {"OneKind", 1, 3, {0.f, 0.f, 0.f}, {{"iron_r", 3}}},
    {"TwoKinds", 2, 5, {0.f, 0.f, 0.f, 1.f}, {{"iron_r", 3}, {"wood_r", 2}}},
    // A total that does not cover the kinds: each kind but the last takes 1
    // without a draw and the last takes what is left, even 0 or less.
    {"AsManyUnitsAsKinds", 4, 3, {}, {{"wood_r", 1}, {"stone_r", 1}, {"iron_r", 1}}},
    {"OneUnitShort", 3, 2, {}, {{"wood_r", 1}, {"stone_r", 1}, {"iron_r", 0}}},
    {"TwoUnitsShort", 4, 1, {}, {{"wood_r", 1}, {"stone_r", 0}, {"iron_r", 0}}},
    {"ZeroTotal", 4, 0, {}, {{"wood_r", 0}, {"stone_r", 0}, {"iron_r", 0}}},
    {"LowestTotal", 4, INT32_MIN, {}, {{"wood_r", 0}, {"stone_r", 0}, {"iron_r", 0}}},
    // The same with fewer kinds than the catalogue: only the shuffle draws.
    {"TwoKindsOneUnit", 2, 1, {0.f, 0.f, 0.f}, {{"iron_r", 1}, {"wood_r", 0}}},
    {"OneKindNoUnits", 1, 0, {0.f, 0.f, 0.f}, {{"iron_r", 0}}},
    {"NegativeTotal", 2, -3, {0.f, 0.f, 0.f}, {{"iron_r", 0}, {"wood_r", 0}}},
    // No kinds: the shuffle still runs, nothing is picked.
    {"NoKinds", 0, 5, {0.f, 0.f, 0.f}, {}},
    {"NegativeKinds", -2, 5, {0.f, 0.f, 0.f}, {}},
};

TEST_F(RewardFactory, ScriptedDrawsGiveExactRewards) {
  for (const FScriptedCase& C : ScriptedCases) {
    SCOPED_TRACE(C.Name);
    FScriptedRandom R;
    for (float f : C.Draws) R.Push(FScriptedRandom::ForFraction(f));
    FScopedRandomSource Scope(R);
    FReward Got = UDefaultRewardFactory::GenerateSingleReward(C.Kinds, C.Total);
    EXPECT_EQ(Got.RewardedResourcesIds, C.Expected);
    EXPECT_EQ(R.Left(), 0u);
    EXPECT_EQ(R.Overruns(), 0);
    EXPECT_TRUE(Got.RewardedConsumableId.empty());
    EXPECT_EQ(Got.RewardedEnergyAmount, 0);
    EXPECT_TRUE(Got.DinoUpgrade.UpgradeId.empty());
  }
}

TEST_F(RewardFactory, SeededDrawsAlwaysSumToTheTotalOverDistinctKinds) {
  FSeededRandom Seeded(1234);
  FScopedRandomSource Scope(Seeded);
  for (int32 Kinds = 1; Kinds <= 5; ++Kinds)
    for (int32 Total = -2; Total <= 12; ++Total)
      for (int Round = 0; Round < 20; ++Round) {
        SCOPED_TRACE(testing::Message() << Kinds << " kinds, total " << Total);
        FReward Got = UDefaultRewardFactory::GenerateSingleReward(Kinds, Total);
        const Counts& R = Got.RewardedResourcesIds;
        ASSERT_EQ(R.size(), size_t(std::min(Kinds, 3)));
        std::set<std::string> Seen;
        int32 Sum = 0;
        for (size_t i = 0; i < R.size(); ++i) {
          Sum += R[i].Count;
          Seen.insert(R[i].ResourceElementId);
          EXPECT_GE(R[i].Count, 0);
          if (i + 1 < R.size() && i < size_t(std::max(Total, 0))) {
            EXPECT_GE(R[i].Count, 1);
          }
        }
        EXPECT_EQ(Sum, std::max(Total, 0));
        EXPECT_EQ(Seen.size(), R.size());
        if (Total > int32(R.size())) {
          EXPECT_GE(R.back().Count, 2);
        } else {
          // No amount was drawn: the others took 1 each while it lasted, the last takes what is left.
          EXPECT_EQ(R.back().Count, std::max(Total - int32(R.size()) + 1, 0));
        }
      }
}

TEST_F(RewardFactory, AnEmptyCatalogueGivesAnEmptyReward) {
  qbtest::FScopedTable Empty(S->ElementResourceIdsDataTable,
                             qbtest::MakeTable(FResourceElementReferenceId::StaticStruct(), nlohmann::json::array()));
  EXPECT_TRUE(UDefaultRewardFactory::GenerateSingleReward(4, 10).RewardedResourcesIds.empty());
}
}  // namespace
