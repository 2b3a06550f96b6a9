// An hour of play between a host and a client over the in-memory network at
// 60 frames a second: profile renames, timed stat modifiers that
// run out, consumables, widgets shown and taken down, and trips to a minigame
// and back. What nothing holds is freed, so the hour ends with the objects of
// its first minute.
#include <gtest/gtest.h>

#include <map>

#include "content/Blueprints/MiniGameContentClasses.h"
#include "engine/ui/UserWidget.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/stats/DinoStatManagerComponent.h"
#include "quarbelt/framework/stats/StatModifier.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;
constexpr float Dt = 1.f / 60.f;
constexpr const char* Island = "MainIsland_Lvl";  // where a finished minigame returns

std::map<std::string, int32> LiveByClass() {
  FUObjectArray::Get().CollectUnreachable();
  std::map<std::string, int32> Out;
  FUObjectArray::Get().ForEachObject([&](UObject* O) {
    if (!O->IsGarbage()) ++Out[O->GetClass() ? O->GetClass()->GetCppName() : "?"];
  });
  return Out;
}

std::vector<AIslandPlayerState*> Players(FGameMachine& M) {
  std::vector<AIslandPlayerState*> Out;
  if (UWorld* W = M.GetWorld())
    for (AIslandPlayerState* PS : W->GetActorsOfClass<AIslandPlayerState>()) Out.push_back(PS);
  return Out;
}

class Soak : public ::testing::Test {
 protected:
  void Step(float Seconds) {
    for (int i = 0, n = int(Seconds / Dt + 0.5f); i < n; ++i) H.Step(1, Dt);
  }
  bool StepUntil(const std::function<bool()>& Pred, float MaxSeconds = 60.f) {
    for (float T = 0.f; T < MaxSeconds; T += Dt) {
      if (Pred()) return true;
      H.Step(1, Dt);
    }
    return Pred();
  }
  bool BothOn(const char* Map, size_t NumPlayers) {
    for (FGameMachine* M : {H.Host.get(), Client}) {
      if (!M->GetWorld() || M->GetWorld()->GetMapName() != FName(Map)) return false;
      if (Players(*M).size() != NumPlayers && std::string(Map) == Island) return false;
    }
    return true;
  }

  // The island's day lasts the whole session: the campaign's own day ends
  // would travel at times of their own and end the match after its last day.
  void HoldTheDay() {
    auto* GS = Cast<AIslandGameState>(H.Host->GetWorld()->GetGameState());
    ASSERT_TRUE(GS);
    GS->ServerStartTimer(2.f * 3600.f);
  }

  // One simulated minute of the things a long session keeps doing.
  void PlayAMinute(int Round) {
    for (FGameMachine* M : {H.Host.get(), Client})
      M->GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo("Rex " + std::to_string(Round));
    for (AIslandPlayerState* PS : Players(*H.Host)) {
      PS->GetStatManager()->ServerAddTemporaryModifier(Boost, 2.f + float(Round % 3));
      PS->ServerChangeConsumable("speedboost_c");
      PS->ServerUseActiveConsumable();
    }
    for (FGameMachine* M : {H.Host.get(), Client}) {
      APlayerController* PC = M->GetWorld()->GetFirstPlayerController();
      ASSERT_TRUE(PC);
      for (int i = 0; i < 3; ++i)
        if (UUserWidget* W = UUserWidget::CreateWidgetInstance(*PC, UUserWidget::StaticClass())) {
          W->AddToViewport(i);
          if (i != 1) W->RemoveFromViewport();  // one stays up a while
        }
    }
    Step(20.f);
    for (FGameMachine* M : {H.Host.get(), Client})
      for (UUserWidget* W : FViewport::For(M->GetWorld()).GetWidgets()) W->RemoveFromViewport();
    if (Round % 5 == 0) {
      // To the minigame and, in the campaign mode, back to the island.
      Cast<UQuarbeltGameInstance>(H.Host->GetGameInstance())->SetDinoGameMode(EGameModeQuarbelt::NORMAL);
      Cast<ACustomGameMode>(H.Host->GetWorld()->GetAuthGameMode())->TravelToMap("DodoCatch_Lvl");
      ASSERT_TRUE(StepUntil([&] { return BothOn("DodoCatch_Lvl", 2); })) << "round " << Round;
      ASSERT_TRUE(StepUntil([&] { return BothOn(Island, 2); })) << "round " << Round;
      HoldTheDay();
    }
    // The rest of the minute, with every modifier run out.
    Step(Round % 5 == 0 ? 10.f : 40.f);
    for (FGameMachine* M : {H.Host.get(), Client})
      for (AIslandPlayerState* PS : Players(*M)) ASSERT_TRUE(PS->GetStatManager()->GetTemporaryModifiers().empty());
  }

  FNetHarness H;
  FGameMachine* Client = nullptr;
  qbtest::FShortMiniGameSteps Durations;
  UWalkMovementSpeedMultiplierStatModifier* Boost = nullptr;
};
}  // namespace

TEST_F(Soak, AnHourOfPlayEndsWithTheObjectsOfItsFirstMinute) {
  // Made by the test, held by the test: rooted, as native code must.
  Boost = NewObject<UWalkMovementSpeedMultiplierStatModifier>();
  Boost->Multiplier = 0.5f;
  Boost->AddToRoot();
  ASSERT_TRUE(H.StartHost(Island));
  Client = H.AddClient("?Name=Ann");
  ASSERT_TRUE(Client && StepUntil([&] { return BothOn(Island, 2); }));
  HoldTheDay();

  PlayAMinute(0);
  const std::map<std::string, int32> AfterFirstMinute = LiveByClass();
  for (int Round = 1; Round < 60 && !HasFatalFailure(); ++Round) PlayAMinute(Round);
  const std::map<std::string, int32> AtTheEnd = LiveByClass();

  std::string Grew;
  for (const auto& [Class, N] : AtTheEnd) {
    auto It = AfterFirstMinute.find(Class);
    const int32 Before = It == AfterFirstMinute.end() ? 0 : It->second;
    if (N > Before) Grew += " " + Class + " " + std::to_string(Before) + "->" + std::to_string(N);
  }
  EXPECT_EQ(Grew, "") << "classes with more live objects after an hour than after a minute";
  Boost->RemoveFromRoot();
}
