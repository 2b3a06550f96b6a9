// A whole campaign on the main island, played by a host and two clients over
// a link that delays, loses, duplicates and reorders on both streams, with
// short days: every day starts with tasks, a client walks to the task
// computer with its stick and claims a task in the window with its keys,
// every machine's board shows the new energy, each day ends in its minigame
// (its explanation shown first) and comes back with the minigame's reward
// granted once, and after the last day every machine's end names the same
// winner. The tutorial displayers turn on every machine alike.
#include <gtest/gtest.h>

#include <map>

#include "content/Blueprints/IslandHUDContentClasses.h"
#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/IslandGameMode.h"
#include "quarbelt/island/IslandTaskComputer.h"
#include "quarbelt/island/TutorialWidgets.h"
#include "support/IslandPartyEnv.h"
#include "support/MiniGameChecks.h"
#include "support/ShortMiniGameSteps.h"

// The minigame explanation as content draws it, noting each time it is presented.
class UExplanationSeen : public UWBP_TutoMiniGame {
 public:
  QB_CLASS(UExplanationSeen, UWBP_TutoMiniGame)
  struct FSeen {
    FName Map;
    UMiniGameDataAsset* Asset;
    std::string Title;
  };
  static std::vector<FSeen>& Log() {
    static std::vector<FSeen> L;
    return L;
  }
  void RefreshValue() override {
    Super::RefreshValue();
    Log().push_back({GetWorld()->GetMapName(), MiniGameDataAsset.Get(), TitleText ? TitleText->GetText().ToString() : ""});
  }
};
QB_IMPLEMENT_CLASS(UExplanationSeen, "/Script/QuarbeltTest", CLASS_None) {}

namespace {
using qbtest::ControllerOf;
using qbtest::GameStateOf;
using qbtest::SeatOn;

constexpr const char* Island = "MainIsland_Lvl";

// Two island days of a few seconds; the content's own values come back after.
struct FShortDays {
  nlohmann::json& D;
  nlohmann::json Old;
  FShortDays() : D((FEngineBoot::Start(), AIslandGameMode::StaticClass()->ContentDefaults())), Old(D) {
    if (!D.is_object()) D = nlohmann::json::object();
    D.update({{"DuringDayTimer", 10}, {"DayEndTimer", 1}, {"MaxDayCount", 2}});
  }
  ~FShortDays() { D = Old; }
};

int32 Stored(const AIslandPlayerState* PS, const std::string& Id) {
  for (const FResourceCount& C : PS->GetResourceCounts())
    if (C.ResourceElementId == Id) return C.Count;
  return 0;
}

AIslandDinoHUD* HUDOf(FGameMachine& M) {
  AIslandDinoPlayerController* PC = ControllerOf(M);
  return PC ? Cast<AIslandDinoHUD>(PC->GetHUD()) : nullptr;
}

// What machine M's board shows as Name's energy ("" when no line shows it).
std::string BoardEnergy(FGameMachine& M, const std::string& Name) {
  AIslandDinoHUD* HUD = HUDOf(M);
  auto* Main = HUD ? Cast<UWBP_IslandMainWidget>(HUD->GetMainWidget()) : nullptr;
  auto* Board = Main ? Cast<UWBP_ScoreBoard>(Main->ScoreBoardWidget.Get()) : nullptr;
  if (!Board || !Main->IsInViewport()) return "";
  for (UWBP_PlayerScoreLine* L : Board->GetLines())
    if (L->PlayerNameText && L->PlayerNameText->GetText().ToString() == Name && L->EnergyText)
      return L->EnergyText->GetText().ToString();
  return "";
}

class NetworkedCampaign : public qbtest::FIslandPartyTest {
 protected:
  void SetUp() override {
    qbtest::FLossyLink{0.03f, 0.05f}.Apply(H.Net);
    H.Net.SetSeed(7);
    JoinFrames = 1200;
    Map = Island;
    FIslandPartyTest::SetUp();
  }
  std::vector<FGameMachine*> All() { return {H.Host.get(), A, B}; }
  bool AllOnIsland() { return qbtest::AllOnMap(All(), Island, 3); }

  // Ann's stick towards Goal; true once there with the task computer as her nearest.
  bool AnnWalksTowards(const FVector& Goal) {
    auto* Dino = Cast<AIslandDinoCharacter>(ControllerOf(*A)->GetPawn());
    return qbtest::PushStickTowards(*AnnKeys, Dino->GetActorLocation(), Goal, 40.f) &&
           Dino->GetInteractorComp()->GetNearestInteractible() &&
           Dino->GetInteractorComp()->GetNearestInteractible()->IsA<AIslandTaskComputer>();
  }
  void AnnTaps(const char* Key) {
    AnnKeys->Press(Key);
    H.Step(2);
    AnnKeys->Release(Key);
    H.Step(2);
  }

  qbtest::FShortMiniGameSteps Minigames{2.f, AMiniGamesGameMode::StaticClass()};
  FShortDays Days;
  FScriptedInputSource* AnnKeys = nullptr;
};
}  // namespace

TEST_F(NetworkedCampaign, TwoDaysOfTasksAndMinigamesEndWithTheSameWinnerEverywhere) {
  AnnKeys = new FScriptedInputSource;
  A->GetGameInstance()->SetLocalInputSource(std::shared_ptr<IInputSource>(AnnKeys));
  // The host's players by seat (player index), which every map keeps.
  auto Seated = [&](int32 Index) -> AIslandPlayerState* {
    for (AIslandPlayerState* PS : GameStateOf(*H.Host)->GetIslandPlayerState())
      if (PS->GetCachedPlayerIndex() == Index) return PS;
    return nullptr;
  };
  const std::vector<int32> Seats = {0, 1, 2};
  const int32 AnnsSeat = AnnOnHost->GetCachedPlayerIndex();

  // Day one: the same tasks on every machine.
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All())
      if (GameStateOf(*M)->GetAvailableDeliveryTasks().empty() ||
          GameStateOf(*M)->GetAvailableDeliveryTasks() != GameStateOf(*H.Host)->GetAvailableDeliveryTasks())
        return false;
    return true;
  }));
  const FDeliveryTask Task = GameStateOf(*H.Host)->GetAvailableDeliveryTasks()[0];
  ASSERT_GT(Task.Reward.RewardedEnergyAmount, 0);
  for (const FResourceCount& C : Task.ResourcesAsked) AnnOnHost->ServerAddResourceById(C.ResourceElementId, C.Count);

  // Ann walks to the computer and opens the window with her interaction key.
  auto* Computer = Cast<AIslandTaskComputer>(A->GetWorld()->FindActorByName(FName("TaskComputer")));
  ASSERT_NE(Computer, nullptr);
  const FVector Goal = Computer->GetActorLocation() + FVector(-80.f, 0.f, 0.f);
  ASSERT_TRUE(H.StepUntil([&] { return AnnWalksTowards(Goal); }, 60 * 6));
  AnnKeys->ReleaseAll();
  ASSERT_TRUE(H.StepUntil([&] { return ControllerOf(*A)->CheckClaimTask(Task.Id) == EClaimTaskResult::OK; }));
  AnnTaps("E");
  UIslandDeliveryTasksWidget* Window = HUDOf(*A)->IslandDeliveryTasksWidget.Get();
  ASSERT_TRUE(IsValid(Window) && Window->IsInViewport());
  EXPECT_EQ(ControllerOf(*A)->GetInputMode(), EInputMode::UIOnly);
  EXPECT_TRUE(ControllerOf(*A)->bShowMouseCursor);
  for (FGameMachine* M : {H.Host.get(), B}) EXPECT_FALSE(IsValid(HUDOf(*M)->IslandDeliveryTasksWidget.Get()));
  // The first task has the keys: Enter claims it, the back key closes the window.
  AnnTaps("Enter");
  AnnTaps("Escape");
  EXPECT_FALSE(Window->IsInViewport());
  EXPECT_EQ(ControllerOf(*A)->GetInputMode(), EInputMode::GameOnly);
  const std::string Energy = std::to_string(Task.Reward.RewardedEnergyAmount);
  auto* AnnsMain = Cast<UWBP_IslandMainWidget>(HUDOf(*A)->GetMainWidget());
  ASSERT_NE(AnnsMain, nullptr);
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All())
      if (!GameStateOf(*M)->IsTaskClaimed(Task.Id) || BoardEnergy(*M, "Ann") != Energy) return false;
    for (const FResourceCount& C : Task.ResourcesAsked) {
      UWBP_ResourceLine* Line = AnnsMain->FindResourceLine(C.ResourceElementId);
      if (!Line || !Line->CountText || Line->CountText->GetText().ToString() != "0") return false;
    }
    return true;
  }));
  ASSERT_EQ(GameStateOf(*H.Host)->GetClaimedTasks().size(), 1u);
  EXPECT_EQ(GameStateOf(*H.Host)->GetClaimedTasks()[0].PlayerId, AnnOnHost->GetPlayerId());
  EXPECT_EQ(AnnOnHost->GetEnergyCount(), Task.Reward.RewardedEnergyAmount);
  for (const FResourceCount& C : Task.ResourcesAsked) EXPECT_EQ(Stored(AnnOnHost, C.ResourceElementId), 0);

  // The day ends into its minigame, each machine showing its explanation first.
  for (FGameMachine* M : All()) HUDOf(*M)->TutoMiniGameClass = UExplanationSeen::StaticClass();
  UExplanationSeen::Log().clear();
  std::map<int32, std::map<std::string, int32>> Before;
  UMiniGameDataAsset* Chosen = nullptr;
  ASSERT_TRUE(H.StepUntil([&] {
    if (GameStateOf(*H.Host) && GameStateOf(*H.Host)->HasDayEnd() && Before.empty()) {
      Chosen = GameStateOf(*H.Host)->GetMiniGameDataAsset();
      for (int32 N : Seats)
        for (const FResourceCount& C : Seated(N)->GetResourceCounts()) Before[N][C.ResourceElementId] = C.Count;
    }
    return H.Host->GetWorld()->GetMapName() != FName(Island);
  }, 60 * 15));
  ASSERT_NE(Chosen, nullptr);
  ASSERT_TRUE(H.StepUntil([&] { return UExplanationSeen::Log().size() == 3u; }, 60 * 5));
  for (const UExplanationSeen::FSeen& S : UExplanationSeen::Log()) {
    EXPECT_EQ(S.Map, FName(Island));
    EXPECT_EQ(S.Asset, Chosen);
    EXPECT_FALSE(S.Title.empty());
  }
  const FName MinigameMap = H.Host->GetWorld()->GetMapName();
  std::map<int32, FReward> Rewards;
  ASSERT_TRUE(H.StepUntil([&] {
    if (H.Host->GetWorld()->GetMapName() == MinigameMap)
      if (auto* GS = Cast<ACustomGameState>(H.Host->GetWorld()->GetGameState()))
        for (ACustomPlayerState* PS : GS->GetCustomPlayerStates()) Rewards[PS->GetCachedPlayerIndex()] = PS->GetIslandData().Reward;
    return AllOnIsland();
  }, 60 * 30));

  // Day two: new tasks everywhere, and the minigame's reward granted once.
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All())
      if (GameStateOf(*M)->GetAvailableDeliveryTasks().empty() || GameStateOf(*M)->GetDayCount() != 1) return false;
    return true;
  }));
  EXPECT_NE(GameStateOf(*H.Host)->GetAvailableDeliveryTasks()[0].Id, Task.Id);
  int32 Granted = 0;
  for (int32 N : Seats) {
    SCOPED_TRACE(N);
    AIslandPlayerState* PS = Seated(N);
    ASSERT_NE(PS, nullptr);
    EXPECT_EQ(PS->GetRewardClaimable(), FReward{});
    std::map<std::string, int32> Expected = Before[N];
    for (const FResourceCount& C : Rewards[N].RewardedResourcesIds) Expected[C.ResourceElementId] += C.Count;
    Granted += qbtest::RewardUnits(Rewards[N]);
    for (const auto& [Id, Count] : Expected) EXPECT_EQ(Stored(PS, Id), Count) << Id;
  }
  EXPECT_GT(Granted, 0);
  H.Step(60);
  for (int32 N : Seats)
    for (const FResourceCount& C : Rewards[N].RewardedResourcesIds)
      EXPECT_EQ(Stored(Seated(N), C.ResourceElementId), Before[N][C.ResourceElementId] + C.Count);

  // After the last day every machine's end names Ann, the only one with energy.
  auto EndOn = [](FGameMachine& M) { return M.GetWorld()->GetActorsOfClass<ACinematicEndActor>(); };
  ASSERT_TRUE(H.StepUntil([&] {
    for (FGameMachine* M : All()) {
      const auto Ends = EndOn(*M);
      if (Ends.size() != 1 || Ends[0]->GetActualStep() != ECinematicEndStep::CREDIT) return false;
    }
    return true;
  }, 60 * 40));
  for (FGameMachine* M : All()) {
    ACinematicEndActor* End = EndOn(*M)[0];
    ASSERT_NE(End->GetWinner(), nullptr);
    EXPECT_EQ(End->GetWinner()->GetPlayerName(), "Ann");
    EXPECT_EQ(End->GetWinnerID(), AnnsSeat);
    EXPECT_EQ(End->GetScoreByIndex(End->GetWinnerID()), float(Task.Reward.RewardedEnergyAmount));
  }
}

TEST_F(NetworkedCampaign, TutorialDisplayersTurnAtTheirSpeedOnEveryMachine) {
  struct FCase {
    const char* Name;
    float DegreesPerSecond;
  };
  const FCase Cases[] = {{"TutorialDisplayer_Spawn", 50.f}, {"TutorialDisplayer_Ice", 30.f}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<float> From;
    for (FGameMachine* M : All()) {
      auto* D = Cast<ATutorialDisplayerInteractible>(M->GetWorld()->FindActorByName(FName(C.Name)));
      ASSERT_NE(D, nullptr);
      From.push_back(D->Mesh->GetRelativeRotation().Yaw);
    }
    H.Step(60);
    for (size_t i = 0; i < All().size(); ++i) {
      auto* D = Cast<ATutorialDisplayerInteractible>(All()[i]->GetWorld()->FindActorByName(FName(C.Name)));
      const FRotator R = D->Mesh->GetRelativeRotation();
      const float Turned = std::fmod(R.Yaw - From[i] + 720.f, 360.f);
      EXPECT_NEAR(Turned, C.DegreesPerSecond, 0.5f) << "machine " << i;
      EXPECT_NEAR(R.Pitch, 0.f, 1e-3f);
      EXPECT_NEAR(R.Roll, 0.f, 1e-3f);
    }
  }
  EXPECT_EQ(GetDefault<ATutorialDisplayerInteractible>()->RotationSpeed, 50.f);
}
