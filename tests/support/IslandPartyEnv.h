#pragma once
// The island played by a host and two clients, Ann and Bob, over the
// in-memory network: each machine's game state, controller and the players
// as that machine sees them.
#include <gtest/gtest.h>

#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "support/IslandTestEnv.h"
#include "support/NetHarness.h"

namespace qbtest {
inline AIslandGameState* GameStateOf(FGameMachine& M) { return Cast<AIslandGameState>(M.GetWorld()->GetGameState()); }
inline AIslandDinoPlayerController* ControllerOf(FGameMachine& M) {
  return Cast<AIslandDinoPlayerController>(M.GetWorld()->GetFirstPlayerController());
}
inline AIslandPlayerState* PlayerOn(FGameMachine& M, const std::string& Name) {
  auto* GS = GameStateOf(M);
  if (!GS) return nullptr;
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState())
    if (PS->GetPlayerName() == Name) return PS;
  return nullptr;
}

// Owner's own player as machine M sees it: found by seat, since names need not
// be unique (a host's own player takes whatever name its profile keeps).
inline AIslandPlayerState* SeatOn(FGameMachine& M, FGameMachine& Owner) {
  APlayerState* Own = ControllerOf(Owner) ? ControllerOf(Owner)->GetPlayerState() : nullptr;
  auto* GS = GameStateOf(M);
  if (!Own || !GS) return nullptr;
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState())
    if (PS->GetPlayerId() == Own->GetPlayerId()) return PS;
  return nullptr;
}

class FIslandPartyTest : public ::testing::Test {
 protected:
  // Frames to wait for each step of joining (more over a bad link).
  int32 JoinFrames = 600;
  // Before SetUp: the party plays over a link that delays, loses, duplicates and reorders.
  void UseBadLink() {
    FLinkConditions Bad;
    Bad.Latency = 0.04f;
    Bad.Jitter = 0.02f;
    Bad.Loss = 0.1f;
    Bad.Duplicate = 0.1f;
    Bad.Reorder = 0.1f;
    H.Net.SetConditions(Bad);
    JoinFrames = 1200;
  }
  // Before SetUp: the island the party plays on.
  const char* Map = "DevIsland_Lvl";
  void SetUp() override {
    ASSERT_TRUE(H.StartHost(Map));
    A = Join("Ann");
    B = Join("Bob");
    ASSERT_TRUE(A && B);
    ASSERT_TRUE(H.StepUntil([&] {
      for (FGameMachine* M : {H.Host.get(), A, B})
        if (!PlayerOn(*M, "Ann") || !PlayerOn(*M, "Bob") || !SeatOn(*M, *A) || !SeatOn(*M, *B)) return false;
      return true;
    }, JoinFrames));
    AnnOnHost = SeatOn(*H.Host, *A);
    BobOnHost = SeatOn(*H.Host, *B);
  }
  FGameMachine* Join(const std::string& Name) {
    FGameMachine* C = H.AddClient("?Name=" + Name, [&](FGameMachine& M) {
      M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetPseudo(Name);
    });
    EXPECT_TRUE(C && H.StepUntil([&] { return C->GetWorld() && ControllerOf(*C) && ControllerOf(*C)->GetPawn(); }, JoinFrames));
    return C;
  }
  FNetHarness H;
  FGameMachine* A = nullptr;
  FGameMachine* B = nullptr;
  AIslandPlayerState* AnnOnHost = nullptr;
  AIslandPlayerState* BobOnHost = nullptr;
};
}  // namespace qbtest
