// Task generation: exact draw sequences, costs by difficulty, rewards and titles.
#include <gtest/gtest.h>

#include <set>

#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"
#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/DeliveryTask.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
// Turns a fraction into the raw value a scripted source hands out: 0 leads to the first choice of
// a range and 1 to the last, while 0.5 over six choices leads to index 3.
int32 F(float f) { return FScriptedRandom::ForFraction(f); }

// A content factory that replaces the blank task: every generated task starts from it.
class UTestTaggedTaskFactory : public UDefaultIslandDeliveryTaskFactory {
 public:
  QB_CLASS(UTestTaggedTaskFactory, UDefaultIslandDeliveryTaskFactory)
  FDeliveryTask GenerateSingleDeliveryTask() override {
    // Calls the implementation body directly, since the plain name would enter this override again
    // and never return.
    FDeliveryTask T = GenerateSingleDeliveryTask_Implementation();
    T.Name = "tagged";
    return T;
  }
};

class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    Factory = NewObject<UDefaultIslandDeliveryTaskFactory>(GetTransientPackage());
    ASSERT_NE(Factory, nullptr);
  }
  UDefaultIslandDeliveryTaskFactory* Factory = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS_NAMED(UTestTaggedTaskFactory, "TestTaggedTaskFactory", "/Game/Tests", CLASS_None) {}

TEST(PickRandomUniqueStrings, CasesFromTheRule) {
  const std::vector<std::string> ABC = {"a", "b", "c"};
  // A count at or above the size gives the list back in its own order, with no shuffle; asking for
  // 7 out of three strings therefore yields just the three.
  EXPECT_EQ(PickRandomUniqueStrings(ABC, 3), ABC);
  EXPECT_EQ(PickRandomUniqueStrings(ABC, 7), ABC);
  EXPECT_TRUE(PickRandomUniqueStrings({}, 2).empty());
  // Three calls of three draws each use up these nine values. Only the first three shape a result,
  // because the later two calls ask for 0 and -1 strings and get an empty list.
  FScriptedRandom R{F(1.f), F(0.f), F(0.5f), F(0.f), F(0.f), F(0.f), F(0.f), F(0.f), F(0.f)};
  FScopedRandomSource Src(R);
  // i=0 swaps with 2: c b a; i=1 with 0: b c a; i=2 with 1: b a c.
  EXPECT_EQ(PickRandomUniqueStrings(ABC, 2), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(R.Drawn(), 3);
  EXPECT_TRUE(PickRandomUniqueStrings(ABC, 0).empty());
  EXPECT_TRUE(PickRandomUniqueStrings(ABC, -1).empty());
  EXPECT_EQ(R.Drawn(), 9);  // the shuffle runs whatever the count
}

TEST(TaskResourceWeight, EveryFurtherKindAddsTenPerCent) {
  struct Case {
    std::vector<FResourceCount> Asked;
    float Weight;
    int32 Energy;
  };
  // The weight is the sum of the counts times 1 plus 0.1 for each kind after the first. For 3 and
  // 1 that is 4 * 1.1 = 4.4, for three kinds of 2 it is 6 * 1.2 = 7.2, and 20 * 7.2 gives 144
  // energy.
  for (const Case& C : {Case{{}, 0.f, 0}, Case{{{"a", 2}}, 2.f, 40}, Case{{{"a", 3}, {"b", 1}}, 4.4f, 88},
                        Case{{{"a", 2}, {"b", 2}, {"c", 2}}, 7.2f, 144}}) {
    FDeliveryTask T;
    T.ResourcesAsked = C.Asked;
    EXPECT_FLOAT_EQ(GetTaskResourceWeight(T), C.Weight);
    EXPECT_EQ(int32(20.f * GetTaskResourceWeight(T)), C.Energy);
  }
}

TEST_F(Tasks, AMediumEnergyTaskReplaysItsExactDraws) {
  // Kinds (1 draw), the shuffle of the four content resources (4), two counts (2).
  FScriptedRandom R{F(0.f), F(0.75f), F(0.f), F(0.5f), F(0.25f), F(1.f), F(0.5f)};
  FScopedRandomSource Src(R);
  FDeliveryTask T = Factory->GenerateDeliveryTask(ETaskTemplateType::Energy, ETaskDifficulty::Medium);
  EXPECT_EQ(R.Drawn(), 7);
  EXPECT_EQ(R.Overruns(), 0);
  EXPECT_TRUE(T.Id.IsValid());
  // The last two draws set the counts within the medium range of 1 to 4: a fraction of 1 gives 4
  // and 0.5 gives 1 + 2 = 3. The kinds come in shuffled order, so the comparison also pins the
  // shuffle.
  EXPECT_EQ(T.ResourcesAsked, (std::vector<FResourceCount>{{"stone_r", 4}, {"wood_r", 3}}));
  EXPECT_EQ(T.Reward.RewardedEnergyAmount, 154);  // 20 * (7 + 0.7)
  EXPECT_TRUE(T.Reward.RewardedConsumableId.empty());
  EXPECT_TRUE(T.Reward.DinoUpgrade.UpgradeId.empty());
}

TEST_F(Tasks, CostsFollowTheDifficulty) {
  FSeededRandom R(7);
  FScopedRandomSource Src(R);
  struct Rule {
    ETaskDifficulty D;
    size_t Kinds;
    int32 Min, Max;
    EUpgradeTier Tier;
  };
  // The seed keeps the 150 tasks the same on each run; ranges are checked rather than exact values
  // because a count may fall anywhere from Min to Max.
  for (int Round = 0; Round < 50; ++Round) {
    for (Rule Ru : {Rule{ETaskDifficulty::Easy, 1, 1, 2, utMk1}, Rule{ETaskDifficulty::Medium, 2, 1, 4, utMk2},
                    Rule{ETaskDifficulty::Hard, 3, 2, 5, utMk3}}) {
      FDeliveryTask T = Factory->GenerateDeliveryTask(ETaskTemplateType::Upgrade, Ru.D);
      ASSERT_EQ(T.ResourcesAsked.size(), Ru.Kinds);
      std::set<std::string> Kinds;
      for (const FResourceCount& C : T.ResourcesAsked) {
        Kinds.insert(C.ResourceElementId);
        EXPECT_GE(C.Count, Ru.Min);
        EXPECT_LE(C.Count, Ru.Max);
      }
      // A kind asked for twice would collapse in the set and leave it smaller than the number of
      // entries.
      EXPECT_EQ(Kinds.size(), Ru.Kinds);
      EXPECT_EQ(T.Reward.DinoUpgrade.CurrentTier, Ru.Tier);
      EXPECT_TRUE(T.Reward.DinoUpgrade.UpgradeId == "speed_u" || T.Reward.DinoUpgrade.UpgradeId == "backpack_u");
    }
  }
}

TEST_F(Tasks, AConsumableTaskDrawsFromTheConsumableIds) {
  // Kinds, the shuffle of four, one count, then the consumable index.
  FScriptedRandom R{F(0.f), F(0.f), F(0.f), F(0.f), F(0.f), F(0.f), F(1.f)};
  FScopedRandomSource Src(R);
  FDeliveryTask T = Factory->GenerateDeliveryTask(ETaskTemplateType::Consumable, ETaskDifficulty::Easy);
  // 1 kind draw + 4 shuffle draws + 1 count + 1 consumable index.
  EXPECT_EQ(R.Drawn(), 7);
  EXPECT_EQ(T.ResourcesAsked.size(), 1u);
  EXPECT_EQ(T.Reward.RewardedConsumableId, "firecracker_c");
  EXPECT_EQ(T.Reward.RewardedEnergyAmount, 0);
}

TEST_F(Tasks, ADaysBulkHoldsEnergyConsumableAndUpgradeTasksInOrder) {
  FSeededRandom R(3);
  FScopedRandomSource Src(R);
  auto Bulk = IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Factory);
  ASSERT_EQ(Bulk.size(), 3u + 2u + 6u);
  std::set<FGuid> Ids;
  for (const FDeliveryTask& T : Bulk) {
    EXPECT_TRUE(T.Name.empty());
    Ids.insert(T.Id);
  }
  EXPECT_EQ(Ids.size(), Bulk.size());
  // The energy tasks ask for one, two and three kinds in turn, and the reward must match the
  // weight of what was actually drawn, since the counts are random.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bulk[i].ResourcesAsked.size(), size_t(i + 1));
    EXPECT_EQ(Bulk[i].Reward.RewardedEnergyAmount, int32(20.f * GetTaskResourceWeight(Bulk[i])));
  }
  EXPECT_EQ(Bulk[3].Reward.RewardedConsumableId, "speedboost_c");
  EXPECT_EQ(Bulk[4].Reward.RewardedConsumableId, "firecracker_c");
  EXPECT_EQ(Bulk[4].ResourcesAsked.size(), 2u);
  EXPECT_EQ(Bulk[4].Reward.RewardedEnergyAmount, 0);
  const std::pair<const char*, EUpgradeTier> Upgrades[] = {{"speed_u", utMk1}, {"speed_u", utMk2}, {"speed_u", utMk3},
                                                          {"backpack_u", utMk1}, {"backpack_u", utMk2}, {"backpack_u", utMk3}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Bulk[5 + i].Reward.DinoUpgrade, (FDinoUpgrade{Upgrades[i].first, Upgrades[i].second}));
    // The number of kinds starts over with each upgrade: i = 4 is backpack_u at utMk2, and 4 % 3 +
    // 1 gives 2 kinds.
    EXPECT_EQ(Bulk[5 + i].ResourcesAsked.size(), size_t(i % 3 + 1));
  }
}

TEST_F(Tasks, MissingCataloguesMakeSimplerTasks) {
  auto* Res = GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
  auto* Up = GEngine->GetEngineSubsystem<UDinoUpgradesSubsystem>();
  // The subsystems belong to the engine and outlive this test, so the tables are taken away only
  // for the life of these two locals.
  qbtest::FScopedTable NoResources(Res->ElementResourceIdsDataTable, nullptr);
  qbtest::FScopedTable NoUpgrades(Up->DinoUpgradesDataTable, nullptr);
  auto Bulk = IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Factory);
  // Without upgrades the six upgrade tasks drop out and 3 + 2 remain; without resources a task
  // asks for nothing, so its weight and energy are 0.
  ASSERT_EQ(Bulk.size(), 5u);
  for (const FDeliveryTask& T : Bulk) EXPECT_TRUE(T.ResourcesAsked.empty());
  EXPECT_EQ(Bulk[0].Reward.RewardedEnergyAmount, 0);
}

TEST_F(Tasks, ContentOverridesReachEveryTaskAndTheDemoFactoryGivesOne) {
  auto* Tagged = NewObject<UTestTaggedTaskFactory>(GetTransientPackage());
  for (const FDeliveryTask& T : IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Tagged)) EXPECT_EQ(T.Name, "tagged");
  auto* Demo = NewObject<UDemoIslandDeliveryTaskFactory>(GetTransientPackage());
  auto Set = IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(Demo);
  ASSERT_EQ(Set.size(), 1u);
  EXPECT_EQ(Set[0].Name, "Energy Task - Easy");
  EXPECT_EQ(Set[0].ResourcesAsked, (std::vector<FResourceCount>{{"Wood_R", 1}}));
  EXPECT_EQ(Set[0].Reward, FReward{});
  // A null factory gives no tasks, and an object that is no factory, here the package, gives a
  // blank task whose Id was never set.
  EXPECT_TRUE(IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(nullptr).empty());
  EXPECT_FALSE(IDeliveryTaskFactory::Execute_GenerateSingleDeliveryTask(GetTransientPackage()).Id.IsValid());
}

TEST(TaskNames, TheSixTitlesByUniformIndex) {
  auto* G = NewObject<URandomTaskNameGenerator>(GetTransientPackage());
  const std::vector<std::string> Titles = {"Build a shelf for me",  "Just need these resources", "To save the universe",
                                           "A classic Fedex quest", "HELP !",                    "I love Minecraft"};
  EXPECT_EQ(G->TaskNames, Titles);
  FScriptedRandom R{F(0.f), F(0.5f), F(1.f)};
  FScopedRandomSource Src(R);
  FDeliveryTask Any;
  EXPECT_EQ(ITaskNameGenerator::Execute_GenerateTaskName(G, Any), Titles[0]);
  EXPECT_EQ(ITaskNameGenerator::Execute_GenerateTaskName(G, Any), Titles[3]);
  EXPECT_EQ(ITaskNameGenerator::Execute_GenerateTaskName(G, Any), Titles[5]);
  // With no titles there is no index to pick, and the generator must answer with an empty string
  // instead of reading the list.
  G->TaskNames.clear();
  EXPECT_EQ(ITaskNameGenerator::Execute_GenerateTaskName(G, Any), "");
}
