#pragma once
// Helpers for the island economy tests: a standalone island map with its
// player state, and catalogue tables swapped in for one test.
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/assets/DataTable.h"
#include "engine/input/InputComponent.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

namespace qbtest {
// Puts Table in place of a catalogue's table and restores the old one after.
class FScopedTable {
 public:
  FScopedTable(TObjectPtr<UDataTable>& Slot, UDataTable* Table) : Slot(Slot), Old(Slot) { Slot = Table; }
  ~FScopedTable() { Slot = Old; }

 private:
  TObjectPtr<UDataTable>& Slot;
  TObjectPtr<UDataTable> Old;
};

inline UDataTable* MakeTable(UScriptStruct* Row, const nlohmann::json& Rows) {
  auto* T = NewObject<UDataTable>(GetTransientPackage());
  T->SetRowStruct(Row);
  T->AddRowsFromJson(Rows, "test");
  return T;
}

// A player's stick pushed straight from From towards Goal (the island's
// camera looks along +X), at rest within Within; true once there.
inline bool PushStickTowards(FScriptedInputSource& Keys, const FVector& From, const FVector& Goal, float Within) {
  FVector D = Goal - From;
  D.Z = 0.f;
  const float Left = D.Size();
  const float Push = Left > Within ? 1.f / Left : 0.f;
  Keys.SetKey("Gamepad_LeftY", D.X * Push);
  Keys.SetKey("Gamepad_LeftX", D.Y * Push);
  return Left <= Within;
}

// The island map played alone: one world, the local player's island state.
struct FStandaloneIsland {
  FGameMachine Machine;
  FStandaloneIsland() { Ok = Machine.OpenStandalone("DevIsland_Lvl"); }
  bool Ok = false;
  UWorld* World() const { return Machine.GetWorld(); }
  AIslandPlayerState* Player() const {
    APlayerController* PC = World() ? World()->GetFirstPlayerController() : nullptr;
    return PC ? PC->GetPlayerState<AIslandPlayerState>() : nullptr;
  }
  AIslandGameState* GameState() const { return World() ? Cast<AIslandGameState>(World()->GetGameState()) : nullptr; }
  void Step(int Frames = 1, float Dt = 1.f / 60.f) {
    for (int i = 0; i < Frames; ++i) Machine.Tick(Dt);
  }
};
}  // namespace qbtest
