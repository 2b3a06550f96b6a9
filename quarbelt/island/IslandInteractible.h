#pragma once
// Everything a player uses on the island with the interaction key. While it
// is the local player's nearest interactible it shows a tooltip above itself
// and an outline (custom depth, stencil 5); an interaction runs in three
// stages: on the server, on every machine, and on the interacting player's own.
#include "engine/ui/WidgetComponent.h"
#include "quarbelt/framework/QuarbeltModule.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FOnLocalPlayerIsInRangeChanged, bool);

class AIslandInteractible : public AActor {
 public:
  QB_CLASS(AIslandInteractible, AActor)
  QB_DYNAMIC_MULTICAST_DELEGATE(FInteractedEvent, AActor*);
  AIslandInteractible();

  void BeginPlay() override;

  // The stages' bodies; a subclass that overrides the server stage calls this one first.
  virtual void InteractOnClients_Implementation(TObjectPtr<AActor> Interactor);
  virtual void InteractOnServer_Implementation(TObjectPtr<AActor> Interactor);
  virtual void TriggerOnInteracted_Implementation(TObjectPtr<AActor> Interactor);
  // Server code only (the interactor component calls it).
  virtual void InteractOnServer(AActor* Interactor);
  virtual void InteractOnClients(AActor* Interactor);
  // The interacting player's own stage, run on that player's machine.
  virtual void InteractOnInteractorClient(AActor* Interactor);
  void TriggerOnInteracted(AActor* Interactor);
  void OnInteracted() {}

  // Shows or hides the tooltip and the outline (owning client).
  void SetIsInRangeOfLocalPlayer(bool bInRange);
  bool GetIsInRangeOfLocalPlayer() const { return IsInRangeOfLocalPlayer; }
  UWidgetComponent* GetTooltipComponent() const { return InterationTooltipWidgetComponent.Get(); }

  bool IsInRangeOfLocalPlayer = false;
  TObjectPtr<UWidgetComponent> InterationTooltipWidgetComponent;
  std::string ToolTipText = "Interact";
  FInteractedEvent OnInteractedEvent;
  FOnLocalPlayerIsInRangeChanged OnLocalPlayerIsInRangeChanged;

 protected:
  // Content events of the three stages.
  virtual void OnInteractOnServer(AActor* Interactor) {}
  virtual void OnInteractOnClients(AActor* Interactor) {}
  virtual void OnInteractOnInteractorClient(AActor* Interactor) {}
};
