// The rules the game's server calls were registered with, across a real host
// and a client over the in-memory network: what a cheating owner sends is
// refused at the host's door and changes nothing there, while what a player
// does in the game (and the server's own code) still goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/replication/NetDriver.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "support/NetHarness.h"
#include "support/ShortMiniGameSteps.h"

namespace {
using qbtest::FNetHarness;
class NetworkedServerCallRules;

struct FCallRuleCase {
  const char* Name;
  const char* Map;
  const char* Call;  // and the rule, as the refusal names them
  const char* Rule;
  // Ann's object that the call is made on, as her own machine has it.
  std::function<AActor*(NetworkedServerCallRules&)> Own;
  // What the call would change, read on any machine's copy.
  std::function<double(AActor*)> Value;
  // How fast the server's own simulation may move that value meanwhile, per second.
  double DriftPerSecond;
  // Server code on the host before the forgery (nothing when unset).
  std::function<void(AActor* OnHost)> Prepare;
  // Two forged calls from the owning client.
  std::function<void(NetworkedServerCallRules&, AActor* Own)> Forge;
  // Legitimate play, and the server's own code, still change it.
  std::function<bool(NetworkedServerCallRules&, AActor* Own, AActor* OnHost)> Play;
  // The map's game mode scores on the players' machines, as a minigame of content alone would.
  bool bScoresFromPlayers = false;
};

void PrintTo(const FCallRuleCase& C, std::ostream* Os) { *Os << C.Call << " on " << C.Map; }

class NetworkedServerCallRules : public ::testing::TestWithParam<FCallRuleCase> {
 public:
  FNetHarness H;
  FGameMachine* A = nullptr;
  qbtest::FShortMiniGameSteps Steps{30.f};  // play lasts longer than any case

  APlayerController* Controller() const { return A->GetWorld()->GetFirstPlayerController(); }
  AMiniGameState* MiniStateOnHost() const { return Cast<AMiniGameState>(H.Host->GetWorld()->GetGameState()); }
  AActor* OnHost(AActor* Own) const {
    return H.Host->GetNetDriver()->FindActorByGUID(A->GetNetDriver()->GetGUID(Own));
  }
  bool Start(const char* Map, bool bScoresFromPlayers) {
    Steps.D["bScoresComputedOnServer"] = !bScoresFromPlayers;
    if (!H.StartHost(Map) || !(A = H.AddClient("?Name=Ann"))) return false;
    return H.StepUntil([&] {
      APlayerController* PC = A->GetWorld() ? Controller() : nullptr;
      return PC && PC->GetPlayerState() && PC->GetPawn() && OnHost(PC->GetPlayerState()) && OnHost(PC->GetPawn());
    });
  }
};

AActor* OwnPlayerState(NetworkedServerCallRules& T) { return T.Controller()->GetPlayerState(); }
AActor* OwnPawn(NetworkedServerCallRules& T) { return T.Controller()->GetPawn(); }

const FCallRuleCase Cases[] = {
    {"Score", "DodoCatch_Lvl", "ServerUpdateScore",
     "the validator refused it: only where the mode takes scores from the players' machines: a finite score, while "
     "the game state takes scores",
     OwnPlayerState,
     [](AActor* PS) { return Cast<ACustomPlayerState>(PS)->GetPlayerScore(); }, 0, nullptr,
     [](NetworkedServerCallRules& T, AActor* Own) {
       EXPECT_NE(T.MiniStateOnHost()->GetGameStep(), EGameStep::IN_GAME);  // still waiting to play
       Cast<ACustomPlayerState>(Own)->ServerUpdateScore(1000.f);
       Cast<ACustomPlayerState>(Own)->ServerUpdateScore(std::numeric_limits<float>::quiet_NaN());
     },
     [](NetworkedServerCallRules& T, AActor* Own, AActor* OnHost) {
       auto* Mine = Cast<ACustomPlayerState>(Own);
       auto* Server = Cast<ACustomPlayerState>(OnHost);
       // In play, the score content sends from the owning client counts.
       if (!T.H.StepUntil([&] { return T.MiniStateOnHost()->GetGameStep() == EGameStep::IN_GAME; })) return false;
       Mine->ServerUpdateScore(5.f);
       if (!T.H.StepUntil([&] { return Server->GetPlayerScore() == 5.f && Mine->GetPlayerScore() == 5.f; })) return false;
       // In play too, a score that is no number is not taken.
       Mine->ServerUpdateScore(std::numeric_limits<float>::infinity());
       T.H.Step(10);
       return Server->GetPlayerScore() == 5.f;
     },
     true},
    {"ServerScoredMinigame", "DodoCatch_Lvl", "ServerUpdateScore",
     "the validator refused it: only where the mode takes scores from the players' machines", OwnPlayerState,
     [](AActor* PS) { return Cast<ACustomPlayerState>(PS)->GetPlayerScore(); }, 0, nullptr,
     [](NetworkedServerCallRules& T, AActor* Own) {
       // In play, where a score from the owner would count if the mode took it.
       ASSERT_TRUE(T.H.StepUntil([&] { return T.MiniStateOnHost()->GetGameStep() == EGameStep::IN_GAME; }));
       Cast<ACustomPlayerState>(Own)->ServerUpdateScore(1000.f);
       Cast<ACustomPlayerState>(Own)->ServerUpdateScore(5.f);
     },
     [](NetworkedServerCallRules&, AActor*, AActor* OnHost) {
       // The server's own scoring (a catch) still counts.
       Cast<ACustomPlayerState>(OnHost)->ServerUpdateScore(1.f);
       return Cast<ACustomPlayerState>(OnHost)->GetPlayerScore() == 1.f;
     }},
    {"Stamina", "DevArena_Lvl", "SetActualStamina", "server code only", OwnPawn,
     [](AActor* Dino) { return Cast<AQuarbeltCharacter>(Dino)->GetActualStamina(); },
     5,  // the server's regeneration while not rolling
     [](AActor* OnHost) { Cast<AQuarbeltCharacter>(OnHost)->SetActualStamina(40.f); },
     [](NetworkedServerCallRules&, AActor* Own) {
       Cast<AQuarbeltCharacter>(Own)->SetActualStamina(100.f);
       Cast<AQuarbeltCharacter>(Own)->SetActualStamina(1e9f);
     },
     [](NetworkedServerCallRules& T, AActor* Own, AActor* OnHost) {
       // A roll started by the owner spends it on the server.
       auto* Server = Cast<AQuarbeltCharacter>(OnHost);
       const float Before = Server->GetActualStamina();
       Cast<AQuarbeltCharacter>(Own)->StartAccelerating();
       const bool Spent = T.H.StepUntil([&] { return Server->GetActualStamina() < Before - 4.f; }, 120) &&
                          Server->GetAcceleratingMovement()->IsRolling();
       Cast<AQuarbeltCharacter>(Own)->StopAccelerating();
       return Spent;
     }},
    {"PlayerIndex", "DevArena_Lvl", "ServerSetCachedPlayerIndex", "server code only", OwnPlayerState,
     [](AActor* PS) { return double(Cast<ACustomPlayerState>(PS)->GetCachedPlayerIndex()); }, 0, nullptr,
     [](NetworkedServerCallRules&, AActor* Own) {
       Cast<ACustomPlayerState>(Own)->ServerSetCachedPlayerIndex(0);
       Cast<ACustomPlayerState>(Own)->ServerSetCachedPlayerIndex(7);
     },
     [](NetworkedServerCallRules& T, AActor* Own, AActor* OnHost) {
       // The host gave Ann the index after its own; the game mode may hand out another.
       if (Cast<ACustomPlayerState>(OnHost)->GetCachedPlayerIndex() != 1) return false;
       Cast<ACustomQuarbeltPlayerController>(OnHost->GetOwner())->SetPlayerIndex(3);
       return T.H.StepUntil([&] { return Cast<ACustomPlayerState>(Own)->GetCachedPlayerIndex() == 3; });
     }},
    {"IslandGrant", "DevIsland_Lvl", "ServerAddEnergy",
     "server code only, unless the host allows client debug commands", OwnPlayerState,
     [](AActor* PS) { return double(Cast<AIslandPlayerState>(PS)->GetEnergyCount()); }, 0, nullptr,
     [](NetworkedServerCallRules&, AActor* Own) {
       Cast<AIslandPlayerState>(Own)->ServerAddEnergy(1000);
       Cast<AIslandPlayerState>(Own)->ServerAddEnergy(50);
     },
     [](NetworkedServerCallRules& T, AActor* Own, AActor* OnHost) {
       auto* Mine = Cast<AIslandPlayerState>(Own);
       auto* Server = Cast<AIslandPlayerState>(OnHost);
       Server->ServerAddEnergy(5);  // a claim's grant on the server
       if (Server->GetEnergyCount() != 5) return false;
       // The host's config opens the debug grants to the owner.
       auto* Settings = const_cast<UQuarbeltIslandSettings*>(GetDefault<UQuarbeltIslandSettings>());
       struct FRestore {
         bool& Flag;
         ~FRestore() { Flag = false; }
       } Restore{Settings->bAllowClientDebugCommands};
       Settings->bAllowClientDebugCommands = true;
       Mine->ServerAddEnergy(7);
       return T.H.StepUntil([&] { return Server->GetEnergyCount() == 12 && Mine->GetEnergyCount() == 12; });
     }},
};
}  // namespace

TEST_P(NetworkedServerCallRules, ForgedValuesFromTheOwnerAreRefusedAtTheDoorAndPlayStillWorks) {
  const FCallRuleCase& C = GetParam();
  ASSERT_TRUE(Start(C.Map, C.bScoresFromPlayers));
  AActor* Own = C.Own(*this);
  AActor* Server = OnHost(Own);
  ASSERT_TRUE(Own && Server);
  UNetDriver* Driver = H.Host->GetNetDriver();
  UNetConnection* Ann = Driver->GetOwningConnection(Server);
  ASSERT_NE(Ann, nullptr);
  if (C.Prepare) C.Prepare(Server);

  qb::log::FCapture Log;
  const double Before = C.Value(Server);
  const int32 Refused = Driver->GetCounters().RefusedCalls;
  const int32 RefusedFromAnn = Ann->RefusedCalls;
  constexpr int Frames = 10;
  C.Forge(*this, Own);
  H.Step(Frames);
  EXPECT_NEAR(C.Value(Server), Before, C.DriftPerSecond * Frames * FNetHarness::Dt + 1e-4);
  EXPECT_EQ(Driver->GetCounters().RefusedCalls, Refused + 2);
  EXPECT_EQ(Ann->RefusedCalls, RefusedFromAnn + 2);
  // Logged once for both, naming the call, the object, the sender and the rule.
  const std::string Line = std::string("refused ") + C.Call + " on " + Server->GetName() + " from connection " +
                           std::to_string(Ann->ConnectionId) + ": " + C.Rule;
  size_t Refusals = 0;
  for (const auto& L : Log.Lines()) Refusals += L.Message.find("refused ") != std::string::npos;
  EXPECT_EQ(Refusals, 1u);
  EXPECT_TRUE(Log.Contains(Line)) << Line;
  EXPECT_TRUE(A->IsConnected());  // refused, not thrown out

  EXPECT_TRUE(C.Play(*this, Own, Server));
  // The client's copy follows the server's value.
  EXPECT_TRUE(H.StepUntil([&] { return std::abs(C.Value(Own) - C.Value(Server)) < 1.0; }));
}

INSTANTIATE_TEST_SUITE_P(Calls, NetworkedServerCallRules, ::testing::ValuesIn(Cases),
                         [](const auto& I) { return std::string(I.param.Name); });
