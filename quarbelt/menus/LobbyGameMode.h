#pragma once
// The lobby, where the host picks the island campaign or one minigame and
// starts it for everybody by server travel.
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FOnDinoGameModeDelegate, EGameModeQuarbelt);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnRowSelectedDelegate, const std::string&);

class ALobbyGameMode : public ACustomGameMode {
 public:
  QB_CLASS(ALobbyGameMode, ACustomGameMode)
  // Server: travels to the island or to the chosen minigame's level.
  void StartSelectedGame();
};

// The host's choice. The mode reaches clients by a reliable multicast and is
// replicated too, so a player who joins later learns it; the row by replication.
class ALobbyGameState : public ACustomGameState {
 public:
  QB_CLASS(ALobbyGameState, ACustomGameState)
  FOnDinoGameModeDelegate onDinoGameModeDelegate;
  FOnRowSelectedDelegate OnRowSelectedDelegate;

  EGameModeQuarbelt GetDinoGameMode() const { return m_dinoGameMode; }
  std::string GetRowSelected() const { return m_rowSelected; }
  void SetNewDinoGameMode(EGameModeQuarbelt _newDinoGameMode);
  virtual void SetNewDinoGameMode_Implementation(EGameModeQuarbelt _newDinoGameMode);
  void SetRowSelected(std::string _newValue);
  virtual void SetRowSelected_Implementation(std::string _newValue);
  virtual void OnRep_RowSelected();
  void OnRep_DinoGameMode();

 protected:
  std::string m_rowSelected = "dodocatch";
  EGameModeQuarbelt m_dinoGameMode = EGameModeQuarbelt::NORMAL;
};

class ALobbyMenuPlayerController : public ACustomQuarbeltPlayerController {
 public:
  QB_CLASS(ALobbyMenuPlayerController, ACustomQuarbeltPlayerController)
  void BeginPlay() override;
  void OnPossess(APawn* InPawn) override;
  void ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) override;
  void PreClientTravel(const std::string& PendingURL, bool bIsSeamlessTravel) override;
};
