#pragma once
// Interactibles that open a window for the player who used them, on that
// player's machine alone: the task computer (the day's delivery tasks) and
// the tutorial displayers (the tutorial, their mesh turning to catch the
// eye); and the crab trigger, whose behaviour is all content's.
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/IslandInteractible.h"

class AIslandTaskComputer : public AIslandInteractible {
 public:
  QB_CLASS(AIslandTaskComputer, AIslandInteractible)
  AIslandTaskComputer();
  // Opens the task window when the interactor belongs to an island controller.
  void InteractOnInteractorClient(AActor* Interactor) override;

  TObjectPtr<UStaticMeshComponent> computerStaticMeshComponent;
};

class ATutorialDisplayerInteractible : public AIslandInteractible {
 public:
  QB_CLASS(ATutorialDisplayerInteractible, AIslandInteractible)
  static constexpr float DefaultRotationSpeed = 50.f;
  ATutorialDisplayerInteractible();
  // Opens the tutorial window of this machine's first player.
  void InteractOnInteractorClient(AActor* Interactor) override;
  void Tick(float DeltaTime) override;

  TObjectPtr<UStaticMeshComponent> Mesh;
  TObjectPtr<USphereComponent> InteractionCollider;
  // Degrees of yaw per second.
  float RotationSpeed = DefaultRotationSpeed;
};

class ACrabeTriggerInteractible : public AIslandInteractible {
 public:
  QB_CLASS(ACrabeTriggerInteractible, AIslandInteractible)
  ACrabeTriggerInteractible();

  TObjectPtr<USphereComponent> SphereComponent;
  TObjectPtr<UStaticMeshComponent> Mesh;
};
