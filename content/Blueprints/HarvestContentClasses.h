#pragma once
// The island's resource nodes, drops, container and crate as the project
// dresses them, and the island controller that brings the companion to each
// harvest. Which node gives what, with which tool and which quick-time event,
// is set where the map places it.
#include "content/Blueprints/ContentClasses.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandHarvestable.h"
#include "quarbelt/island/IslandResourceContainer.h"

// A node: a rock, a tree or a crystal, in a trigger sphere, with no drop landing inside it.
class ABP_Harvestable : public AIslandHarvestable {
 public:
  QB_CLASS(ABP_Harvestable, AIslandHarvestable)
  ABP_Harvestable();
};

// A drop of one kind of resource; the kinds below name their element.
class ABP_ResourceDrop : public AIslandResourceDrop {
 public:
  QB_CLASS(ABP_ResourceDrop, AIslandResourceDrop)
  void OnConstruction(const FTransform& Transform) override;
  // The element a drop of this kind carries when none was set (scripted
  // players read it to tell what a node throws).
  virtual const char* ElementPath() const { return nullptr; }
};

class ABP_ResourceDrop_Wood : public ABP_ResourceDrop {
 public:
  QB_CLASS(ABP_ResourceDrop_Wood, ABP_ResourceDrop)
  const char* ElementPath() const override { return "/Game/Data/Resources/DA_Wood_R.DA_Wood_R"; }
};

class ABP_ResourceDrop_Stone : public ABP_ResourceDrop {
 public:
  QB_CLASS(ABP_ResourceDrop_Stone, ABP_ResourceDrop)
  const char* ElementPath() const override { return "/Game/Data/Resources/DA_Stone_R.DA_Stone_R"; }
};

class ABP_ResourceDrop_Crystal : public ABP_ResourceDrop {
 public:
  QB_CLASS(ABP_ResourceDrop_Crystal, ABP_ResourceDrop)
  const char* ElementPath() const override { return "/Game/Data/Resources/DA_Crystal_R.DA_Crystal_R"; }
};

class ABP_ResourceDrop_Iron : public ABP_ResourceDrop {
 public:
  QB_CLASS(ABP_ResourceDrop_Iron, ABP_ResourceDrop)
  const char* ElementPath() const override { return "/Game/Data/Resources/DA_Iron_R.DA_Iron_R"; }
};

class ABP_ResourceContainer : public AIslandResourceContainer {
 public:
  QB_CLASS(ABP_ResourceContainer, AIslandResourceContainer)
  ABP_ResourceContainer();
};

class ABP_LootCrate : public AResourceLootCrate {
 public:
  QB_CLASS(ABP_LootCrate, AResourceLootCrate)
  ABP_LootCrate();
};
