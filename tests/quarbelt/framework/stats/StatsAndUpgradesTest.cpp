// The upgrade catalogue and the stat manager that turns upgrades and timed
// modifiers into a dinosaur's stats.
#include <gtest/gtest.h>

#include <cmath>

#include "quarbelt/framework/stats/DinoStatManagerComponent.h"
#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"
#include "support/IslandTestEnv.h"

namespace {
// Sets whichever of the three value fields T has, chosen at compile time in this order. A type
// with none of them compiles too and ignores V, and an inventory value is cut to a whole number.
template <class T>
T* Modifier(float V) {
  auto* M = NewObject<T>(GetTransientPackage());
  if constexpr (requires { M->Multiplier; }) M->Multiplier = V;
  else if constexpr (requires { M->MovementSpeedModifier; }) M->MovementSpeedModifier = V;
  else if constexpr (requires { M->InventorySlotAdded; }) M->InventorySlotAdded = int32(V);
  return M;
}

class Stats : public ::testing::Test {
 protected:
  void SetUp() override {
    FEngineBoot::Start();
    ASSERT_TRUE(Island.Ok);
    PS = Island.Player();
    ASSERT_NE(PS, nullptr);
    SM = PS->GetStatManager();
    ASSERT_NE(SM, nullptr);
    // Bound after the island is up, so Updates counts only the changes a test causes itself.
    SM->OnDynamicStatsUpdated.AddLambda([this] { ++Updates; });
  }
  qbtest::FStandaloneIsland Island;
  AIslandPlayerState* PS = nullptr;
  UDinoStatManagerComponent* SM = nullptr;
  int Updates = 0;
};
}  // namespace

TEST(UpgradeCatalogue, ContentUpgradesHaveThreeTiersAndIdsInLowerCase) {
  FEngineBoot::Start();
  auto* U = GEngine->GetEngineSubsystem<UDinoUpgradesSubsystem>();
  ASSERT_NE(U, nullptr);
  EXPECT_EQ(U->GetAllUpgradeIds(), (std::vector<std::string>{"speed_u", "backpack_u"}));
  ASSERT_EQ(U->GetAllUpgradeDefinition().size(), 2u);
  // The id is asked for in mixed case to show that lookup ignores case, while GetDefinitionId
  // returns the lower-case form.
  UDinoUpgradeDefinition* Speed = U->GetDefinitionById("SPEED_u");
  ASSERT_NE(Speed, nullptr);
  EXPECT_EQ(Speed, U->GetAllUpgradeDefinition()[0]);
  EXPECT_EQ(U->GetDefinitionId(Speed), "speed_u");
  for (EUpgradeTier T : {utMk1, utMk2, utMk3})
    EXPECT_TRUE(Cast<UWalkMovementSpeedMultiplierStatModifier>(Speed->GetModifierByTier(T))) << int(T);
  EXPECT_EQ(Speed->GetModifierByTier(utMAX), nullptr);
  EXPECT_EQ(U->GetDefinitionById("nothing"), nullptr);
  EXPECT_EQ(U->GetDefinitionId(nullptr), "");
}

TEST(UpgradeCatalogue, DuplicateIdsFindTheFirstRowAndRandomDrawsFollowTheRule) {
  FEngineBoot::Start();
  auto* U = GEngine->GetEngineSubsystem<UDinoUpgradesSubsystem>();
  // Both assets are fetched before the table is swapped, because the replacement table has no rows
  // with these ids.
  UDinoUpgradeDefinition* Speed = U->GetDefinitionById("speed_u");
  UDinoUpgradeDefinition* Pack = U->GetDefinitionById("backpack_u");
  ASSERT_TRUE(Speed && Pack);
  // Numbers the rows so that their names stay unique even where the ids are meant to collide.
  int N = 0;
  auto Row = [&](const char* Id, UObject* D) {
    return nlohmann::json{{"Name", "row" + std::to_string(++N)}, {"Id", Id}, {"DinoUpgradeDefinition", D->GetPathName()}};
  };
  {
    qbtest::FScopedTable Swap(U->DinoUpgradesDataTable,
                              qbtest::MakeTable(FDinoUpgradeDefinitionRow::StaticStruct(),
                                                {Row("Mixed_Up", Speed), Row("MIXED_UP", Pack), Row("third", Pack)}));
    EXPECT_EQ(U->GetDefinitionById("mixed_up"), Speed);
    EXPECT_EQ(U->GetDefinitionId(Pack), "mixed_up");  // the first row naming that asset
    // With three rows the draws 0, 0.5 and 1 give 0, 1 and 3, the last clamped to 2. Index 1 is
    // the Pack row, but its id in lower case equals that of row 0, so the first two draws return
    // the same text.
    FScriptedRandom R{FScriptedRandom::ForFraction(0.f), FScriptedRandom::ForFraction(0.5f), FScriptedRandom::ForFraction(1.f)};
    FScopedRandomSource Src(R);
    EXPECT_EQ(U->GetRandomUpgrade(), "mixed_up");
    EXPECT_EQ(U->GetRandomUpgrade(), "mixed_up");  // trunc(0.5 * 3) = 1
    EXPECT_EQ(U->GetRandomUpgrade(), "third");     // 1.0 is clamped to the last index
  }
  {
    // Without a table each query must come back empty or null instead of failing.
    qbtest::FScopedTable Swap(U->DinoUpgradesDataTable, nullptr);
    EXPECT_TRUE(U->GetAllUpgradeIds().empty());
    EXPECT_EQ(U->GetRandomUpgrade(), "");
    EXPECT_EQ(U->GetDefinitionById("speed_u"), nullptr);
  }
}

TEST_F(Stats, DefaultsAndSumsOfModifiers) {
  EXPECT_FLOAT_EQ(SM->GetWalkMovementSpeed(), 800.f);
  EXPECT_FLOAT_EQ(SM->GetRollMovementSpeedMultiplier(), 2.f);
  EXPECT_EQ(SM->GetInventorySize(), 3);
  struct Case {
    const char* Name;
    std::vector<UStatModifier*> Mods;
    float Walk, Roll;
    int32 Inventory;
  };
  // Multipliers are added together before they are applied: 0.25 + 0.25 + 0.5 gives (1 + 1) * 800
  // = 1600, whereas multiplying them one after another would give 1875. Roll works the same way, 2
  // * (1 + 0.5) = 3, while static speed and inventory slots are plain additions, 800 - 200 = 600
  // and 3 + 2 = 5.
  std::vector<Case> Cases = {
      {"two walk multipliers and a global one",
       {Modifier<UWalkMovementSpeedMultiplierStatModifier>(0.25f), Modifier<UWalkMovementSpeedMultiplierStatModifier>(0.25f),
        Modifier<UGlobalMovementSpeedMultiplierStatModifier>(0.5f)},
       1600.f, 2.f, 3},
      {"static walk -200", {Modifier<UStaticWalkMovementSpeedStatModifier>(-200.f)}, 600.f, 2.f, 3},
      {"roll 0.5", {Modifier<URollMovementSpeedMultiplierStatModifier>(0.5f)}, 800.f, 3.f, 3},
      {"inventory 2", {Modifier<UInventorySizeModifier>(2)}, 800.f, 2.f, 5},
      {"a base modifier and none change nothing", {NewObject<UStatModifier>(GetTransientPackage()), nullptr}, 800.f, 2.f, 3},
  };
  for (const Case& C : Cases) {
    // A new component for each case keeps the modifiers of one case out of the sums of the next.
    auto* Fresh = NewObject<UDinoStatManagerComponent>(PS);
    Fresh->RegisterComponent();
    for (UStatModifier* M : C.Mods) Fresh->ServerAddTemporaryModifier(M, 10.f);
    EXPECT_FLOAT_EQ(Fresh->GetWalkMovementSpeed(), C.Walk) << C.Name;
    EXPECT_FLOAT_EQ(Fresh->GetRollMovementSpeedMultiplier(), C.Roll) << C.Name;
    EXPECT_EQ(Fresh->GetInventorySize(), C.Inventory) << C.Name;
    Fresh->DestroyComponent();
  }
}

TEST_F(Stats, BeforeTheFirstUpdateTheWalkingSpeedReadsZero) {
  // Never registered and never given a modifier, so nothing has computed the cached speed yet and
  // it reads 0 rather than the default 800.
  auto* Fresh = NewObject<UDinoStatManagerComponent>(GetTransientPackage());
  EXPECT_FLOAT_EQ(Fresh->GetWalkMovementSpeed(), 0.f);
}

TEST_F(Stats, ATimedStunHoldsUntilTheTickAfterItsTimeRunsOut) {
  SM->ServerAddTemporaryModifier(NewObject<UStunStatModifier>(GetTransientPackage()), 2.f);
  EXPECT_TRUE(SM->GetIsStuned());
  EXPECT_EQ(Updates, 1);
  ASSERT_EQ(SM->GetTemporaryModifiers().size(), 1u);
  EXPECT_EQ(SM->GetTemporaryModifiers()[0]->GetOuter(), GetTransientPackage());
  Island.Step(4, 0.5f);  // 2.0 s used: remaining 0, still held
  EXPECT_TRUE(SM->GetIsStuned());
  Island.Step(1, 0.5f);
  EXPECT_FALSE(SM->GetIsStuned());
  // One update came from adding the stun and one from its expiry. The ticks in between change no
  // stat and must not broadcast.
  EXPECT_EQ(Updates, 2);
  EXPECT_TRUE(SM->GetTemporaryModifiers().empty());
}

TEST_F(Stats, AZeroOrNonFiniteDurationAppliesForOneUpdateOnly) {
  // NaN needs its own case: subtracting time from it leaves NaN, and comparing that with zero is
  // false, so a plain countdown might never end it.
  for (float D : {0.f, std::nanf(""), -1.f}) {
    SM->ServerAddTemporaryModifier(Modifier<UInventorySizeModifier>(1), D);
    // The default 3 plus the one added slot. A single step must bring it back to 3, which also
    // resets the state for the next duration.
    EXPECT_EQ(SM->GetInventorySize(), 4) << D;
    Island.Step();
    EXPECT_EQ(SM->GetInventorySize(), 3) << D;
  }
}

TEST_F(Stats, UpgradesComeFromTheOwnerAndUnknownIdsAddNothing) {
  // The second backpack tier adds two slots to the default 3. The owner must report the same 5 as
  // the component, and the upper-case id must still match.
  PS->ServerAddUpgrade({"BACKPACK_U", utMk2});
  EXPECT_EQ(SM->GetInventorySize(), 5);
  EXPECT_EQ(PS->GetInventorySize(), 5);
  PS->ServerAddUpgrade({"speed_u", utMk3});
  EXPECT_FLOAT_EQ(SM->GetWalkMovementSpeed(), 1200.f);  // (0.5 + 0 + 1) * 800
  PS->ServerAddUpgrade({"no_such_upgrade", utMk1});
  // Still 5: the unknown id adds no slots and does not disturb the upgrades already counted.
  EXPECT_EQ(SM->GetInventorySize(), 5);
}

TEST_F(Stats, OverflowingSumsNeverReachTheReplicatedCaches) {
  // Each value fits in a float, whose maximum is about 3.4e38, but their sum of 6e38 becomes
  // infinity. The overflow therefore arises only while summing, after both inputs have passed as
  // finite.
  SM->ServerAddTemporaryModifier(Modifier<UStaticWalkMovementSpeedStatModifier>(3e38f), 5.f);
  SM->ServerAddTemporaryModifier(Modifier<UStaticWalkMovementSpeedStatModifier>(3e38f), 5.f);
  EXPECT_TRUE(std::isfinite(SM->GetWalkMovementSpeed()));
}

TEST_F(Stats, ABadListOfTimedModifiersFromTheWireChangesNothingAndLeavesNothingBehind) {
  using FTraits = TPropTraits<FTemporaryStatModifiers>;
  SM->ServerAddTemporaryModifier(Modifier<URollMovementSpeedMultiplierStatModifier>(0.5f), 10.f);
  FArchive Good;
  FTraits::Write(SM->GetTemporaryModifiers(), Good);
  FTemporaryStatModifiers Copies;
  FArchive In(Good.GetBytes());
  // Reading a valid list first gives Copies something to lose, so the failing reads below can be
  // shown to leave it alone.
  ASSERT_TRUE(FTraits::Read(Copies, In));
  ASSERT_EQ(Copies.size(), 1u);
  const FTemporaryStatModifiers Held = Copies;

  // Builds the bytes of an entry by hand so that it can name any class path, including one that
  // does not exist or one of the wrong kind.
  auto Entry = [](const std::string& ClassPath) {
    FArchive Ar;
    Ar.WriteVarU(1);
    Ar.WriteVarU(7);
    Ar.WritePod<float>(1.f);
    Ar.WriteString(ClassPath);
    return Ar.TakeBytes();
  };
  std::vector<uint8> Cut = Good.GetBytes();
  // Dropping the last byte makes the read fail at the very end, when most of the entry has already
  // been taken in.
  Cut.pop_back();
  const std::pair<const char*, std::vector<uint8>> Cases[] = {
      {"cut short", Cut},
      {"an unknown class", Entry("/Script/Quarbelt.NoSuchModifier")},
      {"a class that is no stat modifier", Entry(UTemporaryStatModifier::StaticClass()->GetPathName())},
  };
  // Stepping before the baseline is taken lets objects that are already unreferenced go, so that
  // they do not distort the count.
  Island.Step();
  const int32 Live = FUObjectArray::Get().LiveCount();
  for (const auto& [Name, Bytes] : Cases) {
    FArchive Bad(Bytes);
    EXPECT_FALSE(FTraits::Read(Copies, Bad)) << Name;
    EXPECT_EQ(Copies, Held) << Name;
    Island.Step();
    // Anything a failed read created along the way must be gone after one step, or the live count
    // would rise above the baseline.
    EXPECT_EQ(FUObjectArray::Get().LiveCount(), Live) << Name;
  }
  // An empty list frees the copies it held.
  FArchive Empty;
  FTraits::Write({}, Empty);
  FArchive EmptyIn(Empty.GetBytes());
  // Taken before the read because the list is empty afterwards. Being weak, they do not keep the
  // objects alive, so they can show that both the entry and the modifier inside it were released.
  TWeakObjectPtr<UObject> Copy = Copies[0].Get(), Inner = Copies[0]->GetStatModifier();
  EXPECT_TRUE(FTraits::Read(Copies, EmptyIn));
  EXPECT_TRUE(Copies.empty());
  Island.Step();
  EXPECT_TRUE(Copy.IsStale() && Inner.IsStale());
}
