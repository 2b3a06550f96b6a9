#pragma once
// A package is the outermost object: "/Game/Data/DT_MiniGames" holds the asset
// "DT_MiniGames"; the transient package holds objects that belong to no asset.
#include "engine/core/ClassBuilder.h"

class UPackage : public UObject {
 public:
  QB_CLASS(UPackage, UObject)
};

// Finds or makes the package of that path (packages live for the run).
UPackage* CreatePackage(const std::string& PackagePath);
UPackage* FindPackage(const std::string& PackagePath);
