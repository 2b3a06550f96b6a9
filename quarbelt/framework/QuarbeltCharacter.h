#pragma once
// The playable dinosaur of every networked mode: two skinned parts (body and
// head) with one accessory each, dressed by its skin component.
#include "engine/gameframework/Character.h"
#include "quarbelt/framework/SkinActorComponent.h"

class AQuarbeltCharacter : public ACharacter {
  QB_CLASS(AQuarbeltCharacter, ACharacter)
 public:
  AQuarbeltCharacter();

  void SetSkinMaterialIndex(int32 newIndex);
  virtual void SetSkinMaterialIndex_Implementation(int32 newIndex);
  void SetSkinPlayerDTO(const FSkinPlayerDTO& NewSkinDTO);
  virtual void SetSkinPlayerDTO_Implementation(const FSkinPlayerDTO& NewSkinDTO);

  USkeletalMeshComponent* GetHeadMesh() const { return headSK.Get(); }
  USkinActorComponent* GetSkinComponent() const { return skinActorComponent.Get(); }

 protected:
  TObjectPtr<USkeletalMeshComponent> headSK;
  TObjectPtr<UStaticMeshComponent> HeadAccessoryMesh;
  TObjectPtr<UStaticMeshComponent> BodyAccessoryMesh;
  TObjectPtr<USkinActorComponent> skinActorComponent;
};
