#pragma once
// A small island to try the economy with friends: the island's game state,
// player state and controller on the base game mode.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/framework/modes/CustomGameMode.h"

class ABP_DevIslandGameMode : public ACustomGameMode {
 public:
  QB_CLASS(ABP_DevIslandGameMode, ACustomGameMode)
  ABP_DevIslandGameMode();
};

#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"

// The island dinosaur as the project dresses it: its interactor's range is
// its harvest trigger zone.
class ABP_IslandDinoCharacter : public AIslandDinoCharacter {
 public:
  QB_CLASS(ABP_IslandDinoCharacter, AIslandDinoCharacter)
  ABP_IslandDinoCharacter();
  void BeginPlay() override;
};

// The tooltip over interactibles (layout in UI/WBP_InteractibleTooltip.json).
class UWBP_InteractibleTooltip : public UIslandInteractibleTooltipWidget {
 public:
  QB_CLASS(UWBP_InteractibleTooltip, UIslandInteractibleTooltipWidget)
};

// A bell on a post: anyone in range rings it; the server counts the rings and
// every machine hears it where it stands.
class ABP_IslandBell : public AIslandInteractible {
 public:
  QB_CLASS(ABP_IslandBell, AIslandInteractible)
  ABP_IslandBell();
  int32 GetTimesRung() const { return TimesRung; }

 protected:
  void OnInteractOnServer(AActor* Interactor) override;
  void OnInteractOnClients(AActor* Interactor) override;

  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<USphereComponent> RangeSphere;
  TObjectPtr<USoundBase> RingSound;
  int32 TimesRung = 0;
};
