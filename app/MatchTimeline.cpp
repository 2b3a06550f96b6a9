/*
 * Polls the watched machine's world and turns the differences from what it remembered at the last
 * look into timestamped lines, so a state that comes and goes between two looks leaves no line.
 * Watch is the way in, called once per frame after the machines have stepped: it handles travel
 * and arrivals, then hands over to the island or the minigame by the class of the game state. The
 * island's path ends in the end sequence, which sets bEnded; from then on Watch does nothing and
 * FImpl::Step sees the match as over. PrintRanking is separate and reads the world as it stands at
 * the end.
 */
#include "app/MatchTimeline.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "engine/core/StringUtil.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/Podium.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/assets/DataTable.h"

namespace {
// Pads the number to seven characters so the lines align: 12.5 becomes "  12.50 s". Times from
// 10000 s up would push the column out.
std::string Clock(double Now) {
  char B[32];
  std::snprintf(B, sizeof B, "%7.2f s", Now);
  return B;
}

// A null state is an expected input: a claim whose player is no longer in the list, or an end
// without a winner.
std::string NameOf(const APlayerState* PS) {
  return PS ? qb::EscapeControls(PS->GetPlayerName()) : std::string("nobody");
}

// Kinds with a count of zero are left out, so a list holding nothing but zeros reads "nothing",
// the same as an empty one.
std::string Resources(const std::vector<FResourceCount>& Counts) {
  std::string S;
  for (const FResourceCount& C : Counts)
    if (C.Count > 0) S += (S.empty() ? "" : ", ") + std::to_string(C.Count) + " " + qb::EscapeControls(C.ResourceElementId);
  return S.empty() ? "nothing" : S;
}

// What a task pays: energy, an upgrade or a consumable.
std::string RewardOf(const FReward& R) {
  std::string S;
  if (R.RewardedEnergyAmount) S = "+" + std::to_string(R.RewardedEnergyAmount) + " energy";
  if (!R.DinoUpgrade.UpgradeId.empty())
    S += (S.empty() ? "" : ", ") + std::string("the upgrade ") + qb::EscapeControls(R.DinoUpgrade.UpgradeId);
  if (!R.RewardedConsumableId.empty())
    S += (S.empty() ? "" : ", ") + std::string("the consumable ") + qb::EscapeControls(R.RewardedConsumableId);
  if (!R.RewardedResourcesIds.empty()) S += (S.empty() ? "" : ", ") + Resources(R.RewardedResourcesIds);
  return S.empty() ? "nothing" : S;
}

// Adds up all kinds of resource, because WatchIsland needs just one number per player to see that
// the store grew.
int32 StoredTotal(const AIslandPlayerState& PS) {
  int32 N = 0;
  for (const FResourceCount& C : PS.GetResourceCounts()) N += C.Count;
  return N;
}

const char* StepName(EGameStep S) {
  switch (S) {
    case EGameStep::WAITING: return "waiting for the players";
    case EGameStep::SETUP: return "set-up countdown";
    case EGameStep::IN_GAME: return "play";
    case EGameStep::END_GAME: return "stop";
    case EGameStep::FINISH: return "results";
  }
  return "?";
}

const char* Place(size_t I) {
  static const char* Names[] = {"1st", "2nd", "3rd", "4th"};
  return I < 4 ? Names[I] : "later";
}
}  // namespace

// Ends the line without flushing; FImpl::Finish flushes the stream once the match is over.
void FMatchTimeline::Say(double Now, const std::string& Line) { Out << Clock(Now) << "  " << Line << '\n'; }

// Watch does not clear Noted on travel, so a line wanted once per map needs the map's name in its
// key.
void FMatchTimeline::Note(double Now, const std::string& Key, const std::string& Line) {
  if (Noted.insert(Key).second) Say(Now, Line);
}

void FMatchTimeline::Watch(double Now, FGameMachine& Host, const std::vector<FGameMachine*>& Clients) {
  UWorld* W = Host.GetWorld();
  if (!W || bEnded) return;
  const std::string NewMap = W->GetMapName().ToString();
  if (NewMap != Map) {
    // Map is still empty at the first look, so the opening map is not reported as a travel.
    if (!Map.empty()) Say(Now, "travel: everyone to " + NewMap);
    Map = NewMap;
    bEveryoneArrived = false;
    // Forgetting the last state, step and counts makes the first ones seen on the new map count as
    // new, even when they equal those of the map before.
    MatchState = FName();
    Step = -1;
    Seen.clear();
  }
  if (!bEveryoneArrived) {
    bool bAll = true;
    for (FGameMachine* C : Clients) {
      UWorld* CW = C->GetWorld();
      APlayerController* PC = CW ? CW->GetFirstPlayerController() : nullptr;
      bAll &= CW && CW->GetMapName().ToString() == Map && PC && PC->GetPawn();
    }
    // A machine alone in its process waits until it sees the whole party,
    // and a host until every client has its pawn there.
    if (Clients.empty() && PartySize > 0) {
      // PartySize is set when the host and clients run in separate processes; the players are then
      // counted from the game state, as their machines cannot be read here.
      AGameStateBase* GS = W->GetGameState();
      bAll &= GS && GS->PlayerArray.size() >= PartySize;
      if (Host.IsServer() && Host.GetNetDriver())
        for (UNetConnection* C : Host.GetNetDriver()->GetClientConnections())
          bAll &= C->bJoined && C->PlayerController.Get() && C->PlayerController->GetPawn();
    }
    if (bAll) {
      bEveryoneArrived = true;
      // Without a party size the count is the live clients plus the watched host, so a client that
      // has left is not counted.
      const size_t Players = PartySize > 0 ? PartySize : Clients.size() + 1;
      Say(Now, "on " + Map + ": " + std::to_string(Players) + (Players == 1 ? " player" : " players"));
    }
  }
  // A map with neither kind of game state gets no more than its travel and arrival lines.
  if (Cast<AIslandGameState>(W->GetGameState())) WatchIsland(Now, *W);
  if (Cast<AMiniGameState>(W->GetGameState())) WatchMiniGame(Now, *W);
}

void FMatchTimeline::SayDaySummary(double Now) {
  Say(Now, "day " + std::to_string(Day) + ": " + std::to_string(Harvests) + " harvests, " + std::to_string(Deposits) +
               " deposits");
  // Both counters restart here, so each summary covers what was counted since the one before.
  Harvests = Deposits = 0;
}

void FMatchTimeline::WatchIsland(double Now, UWorld& W) {
  auto* GS = Cast<AIslandGameState>(W.GetGameState());
  const FName State = GS->GetMatchState();
  if (State != MatchState) {
    const FName Was = MatchState;
    MatchState = State;
    if (State == MatchState::InProgress) {
      // Travel would have cleared MatchState, so seeing DayEnd just before InProgress means the
      // island was never left for a minigame.
      if (Was == AIslandGameState::DayEnd)
        Say(Now, "the day's minigame cannot be played: the island goes on");
      // The game state counts days from zero: a count of 0 is said as day 1.
      Day = GS->GetDayCount() + 1;
      // Claims already on record when the day starts are skipped: with 3 in the list, the loop
      // below begins at index 3.
      Claims = GS->GetClaimedTasks().size();
      // Adding 0.5 rounds the timer to the nearest second, so 29.98 left after a first step still
      // reads 30 s.
      Say(Now, "day " + std::to_string(Day) + " of " + std::to_string(GS->GetMaxDayCount()) + " starts: " +
                   std::to_string(GS->GetAvailableDeliveryTasks().size()) + " tasks, " +
                   std::to_string(int(GS->GetTimer() + 0.5f)) + " s");
    } else if (State == AIslandGameState::DayEnd) {
      SayDaySummary(Now);
      UMiniGameDataAsset* Next = GS->GetMiniGameDataAsset();
      Say(Now, "day " + std::to_string(Day) + " ends; next: " +
                   (Next ? "the minigame " + qb::EscapeControls(Next->mapName) : std::string("no minigame")));
    } else if (State == MatchState::WaitingPostMatch) {
      SayDaySummary(Now);
      Say(Now, "day " + std::to_string(Day) + " ends: the campaign is over");
      // A value of zero or more switches every later look to the end sequence, and is also the
      // start of its time limit.
      EndSince = Now;
    }
  }
  if (EndSince >= 0) return WatchEndSequence(Now, W);
  // Claims, in the order the host recorded them.
  const std::vector<FClaimTaskInfo>& Claimed = GS->GetClaimedTasks();
  // Claims is the index of the next claim to say, so several made in one frame all get their line:
  // from 2 with a size of 4, entries 2 and 3 are said.
  for (; Claims < Claimed.size(); ++Claims) {
    const FClaimTaskInfo& C = Claimed[Claims];
    const APlayerState* Who = nullptr;
    for (AIslandPlayerState* PS : GS->GetIslandPlayerState())
      if (PS->GetPlayerId() == C.PlayerId) Who = PS;
    const FDeliveryTask Task = GS->GetTask(C.TaskId);
    Say(Now, NameOf(Who) + " claims \"" + qb::EscapeControls(Task.Name) + "\" for " + Resources(Task.ResourcesAsked) +
                 ": " + RewardOf(Task.Reward));
  }
  // Harvests are what comes into a player's arms, deposits what goes from
  // them into the store.
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState()) {
    const size_t Carried = PS->GetCarriedResource().size();
    const int32 Stored = StoredTotal(*PS);
    // A player's first look is just the baseline; otherwise everything already stored on arrival
    // would count as deposits.
    auto [It, bNew] = Seen.try_emplace(PS->GetPlayerId(), FSeen{Carried, Stored});
    if (bNew) continue;
    if (Carried > It->second.Carried) Harvests += int32(Carried - It->second.Carried);
    // Both changes must show between the same two looks: arms that empty without the store growing
    // are no deposit, nor is a store that grows by itself. Carried 3 to 0 with stored 4 to 7 adds
    // 3.
    if (Carried < It->second.Carried && Stored > It->second.Stored) Deposits += Stored - It->second.Stored;
    It->second = {Carried, Stored};
  }
}

void FMatchTimeline::WatchEndSequence(double Now, UWorld& W) {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(&W, ACinematicEndActor::StaticClass(), Found);
  auto* End = Found.empty() ? nullptr : Cast<ACinematicEndActor>(Found[0]);
  // No end sequence on the map, or one that never gets to its credits: the match ends here.
  if (!End || Now - EndSince > MaxEndSequenceSeconds) {
    if (!End) Say(Now, "no end sequence on this island");
    bEnded = true;
    return;
  }
  const ECinematicEndStep S = End->GetActualStep();
  // This runs every frame, so a step is said when it changes and not again while it lasts.
  if (int32(S) == EndStep) return;
  EndStep = int32(S);
  switch (S) {
    case ECinematicEndStep::COUNTDOWN: Say(Now, "the end: the countdown to the launch"); break;
    case ECinematicEndStep::ROCKET_START: Say(Now, "the end: the rockets take off"); break;
    case ECinematicEndStep::ROCKET_FLY: Say(Now, "the end: the rockets fly, counting up each player's energy"); break;
    case ECinematicEndStep::CREDIT:
      Say(Now, "the end: the credits, the winner " + NameOf(End->GetWinner()));
      bEnded = true;
      break;
    default: break;
  }
}

// Looks for the catalogue row whose level asset has the current map's name and gives its display
// name. Without a catalogue, a table or a matching row it falls back to the map's name.
std::string FMatchTimeline::MiniGameName(UWorld& W) const {
  auto* Catalogue = W.GetGameInstance() ? W.GetGameInstance()->GetSubsystem<UMiniGamesSubsystem>() : nullptr;
  UDataTable* Table = Catalogue ? Catalogue->miniGamesDataTable.Get() : nullptr;
  if (Table)
    for (const FName& Row : Table->GetRowNames())
      if (const auto* R = Table->FindRow<FMiniGameStruct>(Row, "the play timeline", false))
        if (const UMiniGameDataAsset* A = R->MinigameDataAsset.Get();
            A && A->level.ToSoftObjectPath().GetAssetName() == Map)
          return qb::EscapeControls(A->mapName);
  return Map;
}

void FMatchTimeline::WatchMiniGame(double Now, UWorld& W) {
  auto* GS = Cast<AMiniGameState>(W.GetGameState());
  const int32 S = int32(GS->GetGameStep());
  // Also keeps the podium results below from being repeated, as they are said on the look that
  // first sees FINISH.
  if (S == Step) return;
  Step = S;
  const std::string Name = MiniGameName(W);
  Say(Now, Name + ": " + StepName(GS->GetGameStep()));
  if (GS->GetGameStep() != EGameStep::FINISH) return;
  std::vector<AActor*> Podiums;
  UGameplayStatics::GetAllActorsOfClass(&W, APodium::StaticClass(), Podiums);
  auto* Podium = Podiums.empty() ? nullptr : Cast<APodium>(Podiums[0]);
  if (!Podium || Podium->GetDinos().empty()) {
    Say(Now, Name + ": nobody on the podium, no rewards");
    return;
  }
  const auto& Dinos = Podium->GetDinos();
  for (size_t I = 0; I < Dinos.size(); ++I) {
    AQuarbeltCharacter* D = Dinos[I].Get();
    auto* PS = D ? Cast<ACustomPlayerState>(D->GetPlayerState()) : nullptr;
    // A skipped entry still uses up its place: if the second has no player state, the next one is
    // still "3rd".
    if (!PS) continue;
    char Score[32];
    std::snprintf(Score, sizeof Score, "%.0f", PS->GetPlayerScore());
    Say(Now, Name + ": " + Place(I) + " " + NameOf(PS) + " (score " + Score + "), reward " +
                 Resources(PS->GetIslandData().Reward.RewardedResourcesIds));
  }
}

void FMatchTimeline::PrintRanking(FGameMachine& Host) {
  UWorld* W = Host.GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  if (!GS) {
    Out << "no ranking: the match did not end on the island\n";
    return;
  }
  std::vector<AIslandPlayerState*> Players = GS->GetIslandPlayerState();
  // Sorts a local list, leaving the game state's order alone. Equal energies fall back to the
  // player id, so ties print in the same order each time.
  std::stable_sort(Players.begin(), Players.end(), [](AIslandPlayerState* A, AIslandPlayerState* B) {
    if (A->GetEnergyCount() != B->GetEnergyCount()) return A->GetEnergyCount() > B->GetEnergyCount();
    return A->GetPlayerId() < B->GetPlayerId();
  });
  Out << "final ranking (by energy):\n";
  size_t Rank = 0;
  for (size_t I = 0; I < Players.size(); ++I) {
    // Equal energies share a rank and the next one skips ahead: 9, 7, 7, 4 gives ranks 1, 2, 2, 4.
    if (I == 0 || Players[I]->GetEnergyCount() != Players[I - 1]->GetEnergyCount()) Rank = I + 1;
    Out << "  " << Rank << ". " << NameOf(Players[I]) << ": " << Players[I]->GetEnergyCount() << " energy, stored "
        << Resources(Players[I]->GetResourceCounts()) << '\n';
  }
  // The lines below read Players[0], so an empty list must stop here.
  if (Players.empty()) return;
  std::string Winners;
  size_t N = 0;
  // After the sort Players[0] holds the highest energy, so everyone equal to it is a winner; N
  // counts them and puts " and " before all but the first.
  for (AIslandPlayerState* P : Players)
    if (P->GetEnergyCount() == Players[0]->GetEnergyCount()) Winners += (N++ ? " and " : "") + NameOf(P);
  Out << (N > 1 ? "a tie: " : "winner: ") << Winners << " with " << Players[0]->GetEnergyCount() << " energy\n";
}
