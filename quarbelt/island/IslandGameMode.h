#pragma once
// The island campaign on the server. A map load is one day: tasks are made,
// rewards brought back from the last minigame are granted and the day timer
// runs; when it runs out the day is counted, the island holds in "DayEnd" for
// a moment and then travels to the day's minigame, whose end brings everyone
// back to a new load (the next day). After the last day the match ends.
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/island/DeliveryTask.h"

class UDataTable;

struct FMiniGameStruct;
class AIslandGameState;

class AIslandGameMode : public ACustomGameMode {
 public:
  QB_CLASS(AIslandGameMode, ACustomGameMode)
  AIslandGameMode();

  void BeginPlay() override;
  void InitGameState() override;
  void StartMatch() override;
  void EndMatch() override;
  AActor* ChoosePlayerStart_Implementation(AController* Player) override;

  void GenerateNewDeliveryTasks();
  // Counts the day and ends the campaign or holds in "DayEnd" before the
  // minigame. Only while a day is running: in "DayEnd" or after the match it
  // does nothing.
  void EndDay();
  void ChooseNextMiniGame();
  void DestroyPlayerPawns();
  // The row of the current day end, looked up again each time (the table may be reloaded).
  const FMiniGameStruct* GetChosenMiniGameRow() const;
  FName GetChosenMiniGameRowName() const { return ChosenMiniGameRowName; }

  TObjectPtr<UAbstractIslandTaskFactory> DeliveryFactory;
  TObjectPtr<UAbstractTaskNameGenerator> TaskNameGenerator;
  TSubclassOf<UAbstractIslandTaskFactory> DeliveryFactoryClass;
  TSubclassOf<UAbstractTaskNameGenerator> TaskNameGeneratorClass;
  // The island's debug keys pick the next minigame by row instead of the rotation.
  bool isRandomMiniGame = true;
  FName rowMiniGame;
  float DayEndTimer = 5.f;
  float DuringDayTimer = 10.f;
  int32 MaxDayCount = 5;

 private:
  void OnTimerEnd(bool timerStoped);
  void CmdDebugEndGame() { EndMatch(); }
  AIslandGameState* GetIslandGameState() const;
  UQuarbeltGameInstance* GetQuarbeltGameInstance() const;
  // The chosen minigame's map, or empty with the reason it cannot be played.
  std::string ChosenMiniGameLevel(std::string& WhyNot) const;
  // A day end whose minigame cannot be played goes on with the next day here.
  void StartNextDayWithoutMiniGame(const std::string& WhyNot);
  void StartDayTimer(float Seconds);

  UDataTable* GetMiniGamesTable() const;
  FName ChosenMiniGameRowName;
};
