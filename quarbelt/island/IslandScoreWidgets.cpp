/*
 * Keeps the score board's list of players and hands content a freshly sorted copy whenever it
 * changes. Adding a player stores a weak pointer, redraws and subscribes to that player's energy
 * delegate; each energy change then comes back through OnPlayerScoreChanged to Redraw. Removing a
 * player undoes both the entry and the subscription. The rest registers the widgets' properties
 * and functions.
 */
#include "quarbelt/island/IslandScoreWidgets.h"

#include "engine/core/Sort.h"
#include "quarbelt/island/IslandPlayerState.h"

std::vector<AIslandPlayerState*> UIslandScoreBoardWidget::GetSortedPlayerStates() const {
  std::vector<AIslandPlayerState*> Sorted;
  for (const auto& P : PlayerStates)
    if (AIslandPlayerState* PS = P.Get(); IsValid(PS)) Sorted.push_back(PS);
  // The comparison must stay strict, since a sort needs equal items to compare false both ways.
  // Energies 5, 9, 7 come out as 9, 7, 5.
  Algo::Sort(Sorted, [](AIslandPlayerState* A, AIslandPlayerState* B) { return A->GetEnergyCount() > B->GetEnergyCount(); });
  return Sorted;
}

void UIslandScoreBoardWidget::Redraw() { UpdateBoard(GetSortedPlayerStates()); }

void UIslandScoreBoardWidget::OnPlayerScoreChanged(int32) { Redraw(); }

void UIslandScoreBoardWidget::AddPlayerState(AIslandPlayerState* PS) {
  if (!IsValid(PS)) return;
  // A player already listed returns here, so a repeated add causes no second entry and no redraw.
  if (std::find(PlayerStates.begin(), PlayerStates.end(), TWeakObjectPtr<AIslandPlayerState>(PS)) != PlayerStates.end())
    return;
  // Entries of players who have gone are forgotten as new ones come.
  std::erase_if(PlayerStates, [](const auto& P) { return !P.Get(); });
  PlayerStates.emplace_back(PS);
  Redraw();
  PS->OnEnergyAmountChanged.AddUniqueDynamic(this, &UIslandScoreBoardWidget::OnPlayerScoreChanged);
}

void UIslandScoreBoardWidget::RemovePlayerState(APlayerState* PS) {
  // Matches the leaving player and also entries whose object is gone, so one removal sweeps out
  // both.
  auto Gone = [&](const TWeakObjectPtr<AIslandPlayerState>& P) {
    return !P.Get() || static_cast<const APlayerState*>(P.GetEvenIfGarbage()) == PS;
  };
  if (std::none_of(PlayerStates.begin(), PlayerStates.end(), Gone)) return;
  std::erase_if(PlayerStates, Gone);
  // Unsubscribes, so later energy changes of a player off the board no longer redraw it. A state
  // of another class was never subscribed and is skipped.
  if (auto* Island = Cast<AIslandPlayerState>(PS)) Island->OnEnergyAmountChanged.RemoveAll(this);
  Redraw();
}

QB_IMPLEMENT_CLASS(UIslandUpgradeWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Upgrade", &ThisClass::Upgrade, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("HasAnUpgrade").Pure();
  C.Function("SetUpgradeWidget").Callable();
  C.Function("SetEmptyUpgradeWidget").Callable();
}
QB_IMPLEMENT_CLASS(UIslandUpgradesPanelWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("UpgradeWidgets", &ThisClass::UpgradeWidgets, CPF_Edit | CPF_BlueprintVisible);
}
QB_IMPLEMENT_CLASS(UIslandScoreBoardWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("PlayerStates", &ThisClass::PlayerStates, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("GetSortedPlayerStates").Pure();
  C.Function("OnPlayerScoreChanged");
  C.Function("UpdateBoard", EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UIslandPlayerScoreWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("IslandPlayerState", &ThisClass::IslandPlayerState, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("SetPlayerState").Callable();
}
