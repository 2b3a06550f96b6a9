#pragma once
// Base of the project's settings classes. A settings class is a config class
// whose default object holds the settings: readers use GetDefault<T>(), and
// the values come from the class's section of its config (see FConfigCache).
#include "engine/core/CoreMinimal.h"

class UDeveloperSettings : public UObject {
 public:
  QB_CLASS(UDeveloperSettings, UObject)
  // Where the settings are listed for the user: container, category, section.
  virtual FName GetContainerName() const { return FName("Project"); }
  virtual FName GetCategoryName() const { return FName("Game"); }
  virtual FName GetSectionName() const;
};
