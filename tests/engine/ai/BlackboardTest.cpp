// A blackboard holds one typed value per key of its asset: set and read by
// name, telling its listeners of real changes, and answering a wrong-typed or
// missing key with the type's default and one warning.
#include <gtest/gtest.h>

#include "engine/ai/BlackboardComponent.h"
#include "engine/assets/ContentLoader.h"
#include "engine/world/World.h"

namespace {
// Gives each test a fresh asset with seven key entries, a blackboard set up from it, and the list
// of keys whose change was announced.
class BlackboardTest : public ::testing::Test {
 public:
  void SetUp() override {
    Asset = NewObject<UBlackboardData>();
    // Only the first entry spells out std::pair; the list's element type comes from it and the
    // bare braces convert to it. "Flag" appears twice on purpose, as Bool and then as Int, to show
    // which entry counts.
    for (auto [Name, Type] : {std::pair{"Flag", EBlackboardKeyType::Bool}, {"Speed", EBlackboardKeyType::Float},
                              {"Count", EBlackboardKeyType::Int}, {"Spot", EBlackboardKeyType::Vector},
                              {"Who", EBlackboardKeyType::Object}, {"Mood", EBlackboardKeyType::Name},
                              {"Flag", EBlackboardKeyType::Int}})
      Asset->Keys.push_back({FName(Name), Type});
    BB = NewObject<UBlackboardComponent>();
    ASSERT_TRUE(BB->InitializeBlackboard(*Asset));
    // The listener is added after the blackboard is set up, so Changes starts empty and holds only
    // what a test itself does.
    BB->OnValueChanged.AddLambda([this](FName K) { Changes.push_back(K); });
  }
  UBlackboardData* Asset = nullptr;
  UBlackboardComponent* BB = nullptr;
  std::vector<FName> Changes;
};
}  // namespace

TEST_F(BlackboardTest, EachTypedKeyKeepsItsValueAndStartsAtItsDefault) {
  EXPECT_FALSE(BB->GetValueAsBool("Flag"));
  EXPECT_EQ(BB->GetValueAsVector("Spot"), FVector());
  EXPECT_EQ(BB->GetValueAsObject("Who"), nullptr);
  auto* Someone = NewObject<UObject>();
  BB->SetValueAsBool("Flag", true);
  BB->SetValueAsFloat("Speed", 2.5f);
  BB->SetValueAsInt("Count", -3);
  BB->SetValueAsVector("Spot", FVector(1, 2, 3));
  BB->SetValueAsObject("Who", Someone);
  BB->SetValueAsName("Mood", "Calm");
  EXPECT_TRUE(BB->GetValueAsBool("Flag"));
  EXPECT_EQ(BB->GetValueAsFloat("Speed"), 2.5f);
  EXPECT_EQ(BB->GetValueAsInt("Count"), -3);
  EXPECT_EQ(BB->GetValueAsVector("Spot"), FVector(1, 2, 3));
  EXPECT_EQ(BB->GetValueAsObject("Who"), Someone);
  EXPECT_EQ(BB->GetValueAsName("Mood"), FName("Calm"));
  EXPECT_EQ(BB->GetKeyType("Flag"), EBlackboardKeyType::Bool) << "the first of two keys of one name counts";
  // Marking is enough: no collection runs here, so the object still exists in memory, but the
  // blackboard no longer hands it out.
  Someone->MarkAsGarbage();
  EXPECT_EQ(BB->GetValueAsObject("Who"), nullptr) << "an object that is gone reads null";
  BB->ClearValue("Spot");
  EXPECT_EQ(BB->GetValueAsVector("Spot"), FVector());
}

// Five calls, three changes. The second "Flag" write repeats the value, and "Spot" is set to the
// zero vector it already holds, so neither is announced. "Count" goes from 0 to 7 and is then
// cleared back to 0, which makes two.
TEST_F(BlackboardTest, ListenersHearRealChangesOnly) {
  BB->SetValueAsBool("Flag", true);
  BB->SetValueAsBool("Flag", true);
  BB->SetValueAsVector("Spot", FVector());
  BB->SetValueAsInt("Count", 7);
  BB->ClearValue("Count");
  EXPECT_EQ(Changes, (std::vector<FName>{"Flag", "Count", "Count"}));
}

TEST_F(BlackboardTest, AWrongTypeOrMissingKeyGivesTheDefaultWithOneWarning) {
  BB->SetValueAsBool("Flag", true);
  BB->SetValueAsFloat("Speed", 4.f);
  // ReadsDefault does the read and tells whether the type's default came back; Warning is a part
  // of the expected text, not all of it.
  struct FCase {
    const char* What;
    std::function<bool()> ReadsDefault;
    const char* Warning;
  };
  const FCase Cases[] = {
      {"bool read as float", [&] { return BB->GetValueAsFloat("Flag") == 0.f; }, "key 'Flag' is a bool, not a float"},
      {"float read as int", [&] { return BB->GetValueAsInt("Speed") == 0; }, "key 'Speed' is a float, not a int"},
      {"float read as vector", [&] { return BB->GetValueAsVector("Speed") == FVector(); }, "not a vector"},
      {"missing bool", [&] { return !BB->GetValueAsBool("Nothing"); }, "no key 'Nothing' to read as bool"},
      {"missing object", [&] { return BB->GetValueAsObject("Nobody") == nullptr; }, "no key 'Nobody'"},
      {"missing name", [&] { return BB->GetValueAsName("Nameless").IsNone(); }, "no key 'Nameless'"},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // A new capture for each case, so the count covers this case alone. The second read has to
    // give the default again without adding a warning. "Speed" is read as int and later as vector,
    // and each of the two warns, since the warning belongs to the pair of key and type.
    qb::log::FCapture Log;
    EXPECT_TRUE(C.ReadsDefault());
    EXPECT_TRUE(Log.Contains(C.Warning));
    EXPECT_TRUE(C.ReadsDefault());
    EXPECT_EQ(Log.Count(), 1u) << "once per key and type";
  }
  qb::log::FCapture Log;
  // Writes warn as well. The loop read "Flag" as float only, so "Flag" as int is a new pair and
  // still gets its warning.
  BB->SetValueAsInt("Flag", 3);
  BB->SetValueAsBool("Nowhere", true);
  EXPECT_EQ(Log.Count(), 2u);
  EXPECT_TRUE(BB->GetValueAsBool("Flag")) << "a wrong-typed write changes nothing";
  EXPECT_FALSE(BB->IsValidKey("Nowhere"));
  // Only the two good writes at the top were announced; neither the failed reads nor the refused
  // writes add anything.
  EXPECT_EQ(Changes, (std::vector<FName>{"Flag", "Speed"}));
}

TEST(BlackboardAsset, ContentDeclaresTheKeys) {
  FContentLoader::InstallHooks();
  auto* Asset = LoadObject<UBlackboardData>("/Game/Data/AI/BB_Dodo.BB_Dodo");
  ASSERT_NE(Asset, nullptr);
  // FindKeyType returns an optional. An empty one is unequal to every type, so a key missing from
  // the asset fails the check instead of throwing.
  EXPECT_EQ(Asset->FindKeyType("IsEscaping"), EBlackboardKeyType::Bool);
  EXPECT_EQ(Asset->FindKeyType("PlayerToEscape"), EBlackboardKeyType::Object);
  EXPECT_EQ(Asset->FindKeyType("Target"), EBlackboardKeyType::Vector);
  EXPECT_FALSE(Asset->FindKeyType("Missing").has_value());
}
