#pragma once
// A volume that paints a navigation area over the mesh inside it. With the
// null area (the default) nothing inside is navigable; with another area,
// crossing it costs that area's price. The box is axis-aligned, centred on
// the component and scaled with it, like the collision boxes (one left
// unattached follows its actor's root from play on). The mesh is
// rebuilt around it at the end of the frame in which it begins play, moves,
// changes or leaves.
#include "engine/navigation/NavAreas.h"
#include "engine/world/SceneComponent.h"

class UNavModifierComponent : public USceneComponent {
 public:
  QB_CLASS(UNavModifierComponent, USceneComponent)
  UNavModifierComponent();

  void SetAreaClass(TSubclassOf<UNavArea> NewAreaClass);
  TSubclassOf<UNavArea> GetAreaClass() const { return AreaClass; }
  void SetBoxExtent(const FVector& Extent);
  FVector GetScaledBoxExtent() const;
  // In play with a box that has room inside.
  bool IsNavigationRelevant() const;

  void BeginPlay() override;
  void EndPlay(EEndPlayReason Reason) override;
  void OnComponentDestroyed() override;
  void OnUpdateTransform() override;
  void BeginDestroy() override;

  // Set these before play, or through the setters once in play.
  TSubclassOf<UNavArea> AreaClass;
  FVector BoxExtent{100.f, 100.f, 100.f};

 private:
  void Leave();
  void NotifyNavigation() const;
  bool bInPlay = false;
};
