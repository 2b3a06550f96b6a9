/*
 * Joins resource ids to their assets through table rows that hold one of each. The subsystem owns
 * the reference to the table and translates in both directions, id to asset and asset to id, with
 * the random picks and the existence check on top.
 */
#pragma once
// The resource catalogue: which kinds of resource exist, by id, and the asset
// of each kind (name, icon, colour, drop mesh, collect sound).
#include "engine/assets/DataAsset.h"
#include "engine/assets/DataTable.h"
#include "engine/gameframework/Engine.h"
#include "engine/assets/SoundBase.h"
#include "engine/assets/StaticMesh.h"
#include "engine/assets/Texture2D.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UResourceElement : public UDataAsset {
 public:
  QB_CLASS(UResourceElement, UDataAsset)
  std::string displayName;
  TObjectPtr<UTexture2D> icon;
  FColor textColor;
  TObjectPtr<UStaticMesh> dropMesh;
  TObjectPtr<USoundBase> CollectSound;
};

struct FResourceElementReferenceId : public FTableRowBase {
  QB_STRUCT(FResourceElementReferenceId)
  using Super = FTableRowBase;
  std::string Id;
  // A soft reference, so loading the table does not by itself load the assets its rows name.
  TSoftObjectPtr<UResourceElement> ResourceElement;
};

class UResourceElementManagerSubsystem : public UEngineSubsystem {
 public:
  QB_CLASS(UResourceElementManagerSubsystem, UEngineSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;

  std::vector<UResourceElement*> GetAllResourceElements() const;
  std::vector<std::string> GetAllResourceElementsIds() const;
  std::string GetRandomResource() const;
  std::vector<std::string> GetRandomUniqueResource(int32 ResourceCount) const;
  UResourceElement* GetResourceElementById(const std::string& Id) const;
  std::string GetResourceId(const UResourceElement* ResourceElement) const;
  bool ResourceExists(const std::string& ResourceId) const;

  // Set by Initialize and registered as a property in the .cpp, so the object system knows of the
  // reference.
  TObjectPtr<UDataTable> ElementResourceIdsDataTable;
};
