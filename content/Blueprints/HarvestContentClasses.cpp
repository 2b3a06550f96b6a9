/*
 * Gives the island's harvest nodes, drops, container and crate their tooltips and the sizes of
 * their trigger shapes, all in constructors. Drops differ: they pick their resource element when
 * they are constructed in the world, through a virtual path that each kind overrides.
 */
#include "content/Blueprints/HarvestContentClasses.h"

#include "content/Blueprints/AIContentClasses.h"

ABP_Harvestable::ABP_Harvestable() {
  ToolTipText = "Harvest";
  HarvestTriggerZone->SetSphereRadius(120.f);
  // Half sizes of 150 and 200, so the box is larger than the 120 trigger sphere along each axis.
  DropBlockingBox->SetBoxExtent(FVector(150.f, 150.f, 200.f));
}

// An element that was set beforehand is kept. Otherwise the kind's own path is loaded, and the
// plain ABP_ResourceDrop, whose path is null, stays without one. This happens before Super, so the
// base class sees the final element.
void ABP_ResourceDrop::OnConstruction(const FTransform& Transform) {
  if (!ResourceElement)
    if (const char* Path = ElementPath()) ResourceElement = LoadObject<UResourceElement>(Path);
  Super::OnConstruction(Transform);
}

ABP_ResourceContainer::ABP_ResourceContainer() {
  ToolTipText = "Deposit";
  ContainerRangeCollider->SetCapsuleSize(120.f, 100.f);
}

ABP_LootCrate::ABP_LootCrate() {
  ToolTipText = "Open";
  SphereComponent->SetSphereRadius(80.f);
}

QB_IMPLEMENT_CLASS_NAMED(ABP_Harvestable, "BP_Harvestable", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceDrop, "BP_ResourceDrop", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceDrop_Wood, "BP_ResourceDrop_Wood", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceDrop_Stone, "BP_ResourceDrop_Stone", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceDrop_Crystal, "BP_ResourceDrop_Crystal", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceDrop_Iron, "BP_ResourceDrop_Iron", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_ResourceContainer, "BP_ResourceContainer", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_LootCrate, "BP_LootCrate", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
