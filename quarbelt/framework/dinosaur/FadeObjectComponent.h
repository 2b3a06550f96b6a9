#pragma once
// Scenery between the camera and the player is drawn faded; content finds
// the objects and swaps their materials, this keeps the lists.
#include "engine/assets/MaterialInstanceDynamic.h"
#include "engine/world/PrimitiveComponent.h"

struct FFadeObjectStruct {
  QB_STRUCT(FFadeObjectStruct)
 public:
  std::vector<TObjectPtr<UMaterialInterface>> baseMaterials;
  std::vector<TObjectPtr<UMaterialInstanceDynamic>> FadeMaterials;
  TObjectPtr<UPrimitiveComponent> fadeObjectsHits;
};

class UFadeObjectComponent : public UActorComponent {
 public:
  QB_CLASS(UFadeObjectComponent, UActorComponent)
  UFadeObjectComponent() { PrimaryComponentTick.bCanEverTick = true; }
  TObjectPtr<UMaterialInstance> fadeMaterial;
  std::vector<TObjectPtr<UPrimitiveComponent>> fadeObjectsHits;
  std::vector<TObjectPtr<UPrimitiveComponent>> fadeObjectsHitsTemp;
};
