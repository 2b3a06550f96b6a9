#pragma once
// Base rules of the island, lobby and minigame modes: the party size for the
// run, whether everyone is ready, each player's index in the party, a free
// player start per player, and travel to another map.
#include "engine/gameframework/GameModeBase.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"

class ACustomGameMode : public AGameMode {
 public:
  QB_CLASS(ACustomGameMode, AGameMode)
  ACustomGameMode();

  void BeginPlay() override;
  AActor* ChoosePlayerStart_Implementation(AController* Player) override;
  void SwapPlayerControllers(APlayerController* OldPC, APlayerController* NewPC) override;
  APlayerController* SpawnPlayerController(ENetRole InRemoteRole, const std::string& Options) override;
  // The party size: nobody joins past it.
  int32 GetMaxPlayers() const override { return PartyPlayerMax > 0 ? PartyPlayerMax : 0; }

  bool AllPlayerIsReady() const;
  void SetDinoGameMode(EGameModeQuarbelt _value);
  virtual void SetDinoGameMode_Implementation(EGameModeQuarbelt _value);
  virtual AActor* RetrieveFreePlayerStart(AController* Player);
  void InitPlayerStarts();
  void TravelToMap(std::string URL);
  // Whether a player's own machine may send its score (read on the host when one arrives).
  virtual bool TakesScoresFromPlayers() const { return false; }

  int32 PartyPlayerMax = 2;
  const std::vector<TObjectPtr<APlayerStart>>& GetCachedPlayerStarts() const { return CachedPlayerStarts; }

 protected:
  TObjectPtr<UQuarbeltGameInstance> dinoGameInstance;
  std::vector<TObjectPtr<APlayerStart>> CachedPlayerStarts;
};

// A plain game mode for maps that need no match states.
class AQuarbeltGameModeBase : public AGameModeBase {
 public:
  QB_CLASS(AQuarbeltGameModeBase, AGameModeBase)
};
