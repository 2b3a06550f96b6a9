#pragma once
// The skin catalogue: head and body skins, head and body accessories and the
// player colours, from the five tables the settings name. Ids are the assets'
// own Id values, compared ignoring case; nothing is cached, every query scans
// its table in row order.
#include "engine/assets/DataAsset.h"
#include "engine/assets/DataTable.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/assets/AnimInstance.h"
#include "engine/assets/MaterialInterface.h"
#include "engine/assets/SkeletalMesh.h"
#include "engine/assets/StaticMesh.h"
#include "quarbelt/framework/QuarbeltModule.h"

class ACustomPlayerState;

// A player's skin choice, as saved in the profile and replicated.
struct FSkinPlayerDTO {
  QB_STRUCT(FSkinPlayerDTO)
  std::string BodySkinId;
  std::string HeadSkinId;
  std::string HeadAccessoryId;  // empty: none
  std::string BodyAccessoryId;  // empty: none
  bool operator==(const FSkinPlayerDTO&) const = default;
};

// The resolved look of one body part.
struct FSkinSelection {
  QB_STRUCT(FSkinSelection)
  TObjectPtr<USkeletalMesh> mesh;
  TSubclassOf<UAnimInstance> animInstance;
  TObjectPtr<UStaticMesh> AccessoryMesh;
  FName AccessorySocketName;
};

class USkinDataAsset : public UDataAsset {
 public:
  QB_CLASS(USkinDataAsset, UDataAsset)
  std::string Id;
  std::string SkinName;
  TObjectPtr<USkeletalMesh> Mesh;
  std::vector<TObjectPtr<UMaterialInterface>> MaterialsList;           // variants of element 0
  std::vector<TObjectPtr<UMaterialInterface>> SecondaryMaterialsList;  // variants of element 1 (body skins)
  TSubclassOf<UAnimInstance> AnimInstance;
};

class USkinAccessory : public UDataAsset {
 public:
  QB_CLASS(USkinAccessory, UDataAsset)
  std::string Id;
  // One mesh per skin the accessory fits, keyed by skin Id (ignoring case).
  std::map<std::string, TObjectPtr<UStaticMesh>, FCaseInsensitiveLess> MeshForSkin;
  FName SocketName;
  std::string AccessoryName;
};

struct FSkinDataRow : public FTableRowBase {
  QB_STRUCT(FSkinDataRow)
  using Super = FTableRowBase;
  TObjectPtr<USkinDataAsset> SkinAsset;
};

struct FSkinAccessoryRow : public FTableRowBase {
  QB_STRUCT(FSkinAccessoryRow)
  using Super = FTableRowBase;
  TObjectPtr<USkinAccessory> SkinAccessory;
};

struct FPlayerColor : public FTableRowBase {
  QB_STRUCT(FPlayerColor)
  using Super = FTableRowBase;
  FColor PlayerColor;
};

class USkinSubSystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(USkinSubSystem, UGameInstanceSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;

  std::vector<USkinDataAsset*> GetAllHeadSkins() const { return SkinsOf(m_HeadSkinDataTable.Get()); }
  std::vector<USkinDataAsset*> GetAllBodySkins() const { return SkinsOf(m_BodySkinDataTable.Get()); }
  std::vector<std::string> GetAllHeadSkinsIds() const { return IdsOf(m_HeadSkinDataTable.Get()); }
  std::vector<std::string> GetAllBodySkinsIds() const { return IdsOf(m_BodySkinDataTable.Get()); }
  std::vector<USkinAccessory*> GetAllHeadAccessories() const { return AccessoriesOf(m_HeadAccessoriesDataTable.Get()); }
  std::vector<USkinAccessory*> GetAllBodyAccessories() const { return AccessoriesOf(m_BodyAccessoriesDataTable.Get()); }
  USkinDataAsset* GetHeadSkinById(const std::string& Id) const { return SkinById(m_HeadSkinDataTable.Get(), Id); }
  USkinDataAsset* GetBodySkinById(const std::string& Id) const { return SkinById(m_BodySkinDataTable.Get(), Id); }
  USkinAccessory* GetHeadAccessoryById(const std::string& Id) const { return AccessoryById(m_HeadAccessoriesDataTable.Get(), Id); }
  USkinAccessory* GetBodyAccessoryById(const std::string& Id) const { return AccessoryById(m_BodyAccessoriesDataTable.Get(), Id); }
  UMaterialInterface* GetHeadSkinMaterialByIndex(const std::string& SkinId, int32 MaterialIndex) const;
  UMaterialInterface* GetBodySkinMaterialByIndex(const std::string& SkinId, int32 MaterialIndex) const;
  UMaterialInterface* GetBodySkinSecondaryMaterialByIndex(const std::string& SkinId, int32 MaterialIndex) const;
  // Colour of a player by party index: rows 0..3 of the colour table, repeating
  // every four players; magenta without a player or a table, or for a negative index.
  FColor GetPlayerColorForIndex(bool bHasPlayer, int32 CachedPlayerIndex) const;
  FColor GetPlayerColorByPlayerIndex(const ACustomPlayerState* PlayerState) const;

  FSkinPlayerDTO GetDefaultSkinPlayerDTO() const;
  FSkinSelection GetHeadSkinSelection(const std::string& HeadSkinId, const std::string& HeadAccessoryId) const;
  FSkinSelection GetBodySkinSelection(const std::string& BodySkinId, const std::string& BodyAccessoryId) const;

  TObjectPtr<UDataTable> m_HeadSkinDataTable;
  TObjectPtr<UDataTable> m_BodySkinDataTable;
  TObjectPtr<UDataTable> M_PlayerColorDataTable;
  TObjectPtr<UDataTable> m_HeadAccessoriesDataTable;
  TObjectPtr<UDataTable> m_BodyAccessoriesDataTable;

 private:
  static std::vector<USkinDataAsset*> SkinsOf(const UDataTable* T);
  static std::vector<std::string> IdsOf(const UDataTable* T);
  static std::vector<USkinAccessory*> AccessoriesOf(const UDataTable* T);
  static USkinDataAsset* SkinById(const UDataTable* T, const std::string& Id);
  static USkinAccessory* AccessoryById(const UDataTable* T, const std::string& Id);
  static FSkinSelection Selection(const UDataTable* Skins, const UDataTable* Accessories, const std::string& SkinId,
                                  const std::string& AccessoryId);
};

// Material variant by index: below 0 gives the first, past the end the last.
UMaterialInterface* PickMaterialVariant(const std::vector<TObjectPtr<UMaterialInterface>>& List, int32 Index);
