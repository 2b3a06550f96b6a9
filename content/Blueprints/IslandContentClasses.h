#pragma once
// The island campaign's modes: the real island, and a small one to try the
// economy with friends, whose days are short.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/island/IslandGameMode.h"

class ABP_IslandGameMode : public AIslandGameMode {
 public:
  QB_CLASS(ABP_IslandGameMode, AIslandGameMode)
  ABP_IslandGameMode();
};

class ABP_DevIslandGameMode : public ABP_IslandGameMode {
 public:
  QB_CLASS(ABP_DevIslandGameMode, ABP_IslandGameMode)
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

#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandTaskComputer.h"
#include "quarbelt/island/NavigationTrail.h"

// The island controller as the project dresses it: the trail's curve and
// sparkle, and a button-mashing event for the test quick-time event.
class ABP_IslandDinoPlayerController : public AIslandDinoPlayerController {
 public:
  QB_CLASS(ABP_IslandDinoPlayerController, AIslandDinoPlayerController)
  ABP_IslandDinoPlayerController();
  void BeginPlay() override;
};

// One sparkle of the navigation trail.
class ABP_SparkleNavigation : public ASparkleNavigation {
 public:
  QB_CLASS(ABP_SparkleNavigation, ASparkleNavigation)
  void BeginPlay() override;
};

// The task computer by the spawn: a player in its sphere opens the day's tasks.
class ABP_IslandTaskComputer : public AIslandTaskComputer {
 public:
  QB_CLASS(ABP_IslandTaskComputer, AIslandTaskComputer)
  ABP_IslandTaskComputer();
  TObjectPtr<USphereComponent> RangeSphere;
};

// A turning sign that opens the tutorial.
class ABP_TutorialDisplayer : public ATutorialDisplayerInteractible {
 public:
  QB_CLASS(ABP_TutorialDisplayer, ATutorialDisplayerInteractible)
  ABP_TutorialDisplayer();
};

// A crab on the beach: it answers a player's approach, and nothing else yet.
class ABP_CrabeTrigger : public ACrabeTriggerInteractible {
 public:
  QB_CLASS(ABP_CrabeTrigger, ACrabeTriggerInteractible)
  ABP_CrabeTrigger();
};
