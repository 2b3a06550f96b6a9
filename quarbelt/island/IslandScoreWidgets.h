#pragma once
// Two parts of the island's main widget: the row of upgrade slots and the
// players' score board. Content lays them out and draws them; these keep the
// data and decide the order.
#include "engine/ui/Widgets.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/QuarbeltModule.h"

class AIslandPlayerState;
class APlayerState;

// One slot of the upgrades panel; an empty id shows no upgrade.
class UIslandUpgradeWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandUpgradeWidget, UUserWidget)
  FDinoUpgrade Upgrade;
  bool HasAnUpgrade() const { return !Upgrade.UpgradeId.empty(); }
  void SetUpgradeWidget(FDinoUpgrade _Upgrade) { Upgrade = std::move(_Upgrade); }
  void SetEmptyUpgradeWidget() { Upgrade = FDinoUpgrade{}; }
};

// The slots, which content fills with the slot widgets of its layout.
class UIslandUpgradesPanelWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandUpgradesPanelWidget, UUserWidget)
  std::vector<TObjectPtr<UIslandUpgradeWidget>> UpgradeWidgets;
};

// The island players, highest energy first, redrawn whenever one of them
// gains or loses energy. The players are held weakly and dropped when they
// leave the game state, so a player who has gone is never read.
class UIslandScoreBoardWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandScoreBoardWidget, UUserWidget)
  // In the order they were added, each once.
  std::vector<TWeakObjectPtr<AIslandPlayerState>> PlayerStates;

  // The live players, sorted by energy, highest first (equal energies in no set order).
  std::vector<AIslandPlayerState*> GetSortedPlayerStates() const;
  void OnPlayerScoreChanged(int32 Value);
  void AddPlayerState(AIslandPlayerState* PlayerState);
  // Its player left: off the board, which is redrawn without it.
  void RemovePlayerState(APlayerState* PlayerState);

 protected:
  // Content event: redraw the board in this order.
  virtual void UpdateBoard(const std::vector<AIslandPlayerState*>& SortedPlayerStates) {}
  void Redraw();
};

// One line of the board.
class UIslandPlayerScoreWidget : public UUserWidget {
 public:
  QB_CLASS(UIslandPlayerScoreWidget, UUserWidget)
  TWeakObjectPtr<AIslandPlayerState> IslandPlayerState;
  void SetPlayerState(AIslandPlayerState* _IslandPlayerState) { IslandPlayerState = _IslandPlayerState; }
  AIslandPlayerState* GetPlayerState() const { return IslandPlayerState.Get(); }
};
