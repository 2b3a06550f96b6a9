#pragma once
// Dresses a dinosaur: holds the player's skin choice and material variant,
// replicates both, and on every change applies meshes, animation class,
// materials and accessories to the four mesh components it was given.
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/framework/catalogues/SkinSubSystem.h"

class AQuarbeltCharacter;

class USkinActorComponent : public UActorComponent {
 public:
  QB_CLASS(USkinActorComponent, UActorComponent)
  USkinActorComponent();

  void SetCachedSkinPlayerDto(const FSkinPlayerDTO& Dto);
  void SetSkinMaterialIndexValue(int32 Index) { SkinMaterialIndex = Index; }
  void LoadSkinFromCachedInfo();
  const FSkinPlayerDTO& GetSkinPlayerDto() const { return SkinPlayerDto; }
  int32 GetSkinMaterialIndex() const { return SkinMaterialIndex; }

  // The parts to dress, given by the owner's constructor.
  void SetTargets(USkeletalMeshComponent* Head, USkeletalMeshComponent* Body, UStaticMeshComponent* HeadAccessory,
                  UStaticMeshComponent* BodyAccessory);

 protected:
  void OnRep_SkinPlayerDto() { LoadSkinFromCachedInfo(); }
  void OnRep_SkinMaterialIndex() { LoadSkinFromCachedInfo(); }
  AQuarbeltCharacter* GetDinoCharacter() const;
  USkinSubSystem* GetSkinSubsystem() const;

  FSkinPlayerDTO SkinPlayerDto;
  int32 SkinMaterialIndex = 0;
  TObjectPtr<AQuarbeltCharacter> m_QuarbeltCharacter;
  TObjectPtr<USkeletalMeshComponent> m_headMesh;
  TObjectPtr<USkeletalMeshComponent> m_bodyMesh;
  TObjectPtr<UStaticMeshComponent> m_headAccessoryMesh;
  TObjectPtr<UStaticMeshComponent> m_BodyAccessoryMesh;
};
