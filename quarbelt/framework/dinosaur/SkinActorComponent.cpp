/*
 * Turns the replicated skin ids and material index into what the head and body meshes show. The
 * owner hands over the mesh components first; after that, ids set here and changes received over
 * the network all lead to LoadSkinFromCachedInfo, which looks the ids up in the skin subsystem.
 * Head and body pass through the same helper and then get their materials, so running the load
 * again simply applies the current values.
 */
#include "quarbelt/framework/dinosaur/SkinActorComponent.h"

#include "engine/gameframework/GameInstance.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

USkinActorComponent::USkinActorComponent() {
  PrimaryComponentTick.bCanEverTick = true;
  SetIsReplicated(true);
}

// Only stores the parts, so it has to come before the first load. A part left null is skipped
// there.
void USkinActorComponent::SetTargets(USkeletalMeshComponent* Head, USkeletalMeshComponent* Body,
                                     UStaticMeshComponent* HeadAccessory, UStaticMeshComponent* BodyAccessory) {
  m_headMesh = Head;
  m_bodyMesh = Body;
  m_headAccessoryMesh = HeadAccessory;
  m_BodyAccessoryMesh = BodyAccessory;
}

// Dresses the dinosaur on this machine at once; other machines follow through OnRep_SkinPlayerDto.
// The load uses the material index held at this moment, so an index meant for this skin must be
// set before the call.
void USkinActorComponent::SetCachedSkinPlayerDto(const FSkinPlayerDTO& Dto) {
  SkinPlayerDto = Dto;
  LoadSkinFromCachedInfo();
}

AQuarbeltCharacter* USkinActorComponent::GetDinoCharacter() const { return Cast<AQuarbeltCharacter>(GetOwner()); }

USkinSubSystem* USkinActorComponent::GetSkinSubsystem() const {
  UWorld* W = GetWorld();
  UGameInstance* GI = W ? W->GetGameInstance() : nullptr;
  return GI ? GI->GetSubsystem<USkinSubSystem>() : nullptr;
}

namespace {
// A part keeps its look unless the selection has a mesh and an animation class.
void ApplySelection(const FSkinSelection& Sel, USkeletalMeshComponent* Part, UStaticMeshComponent* Accessory) {
  if (!Sel.mesh || !Sel.animInstance || !Sel.animInstance->IsChildOf(UAnimInstance::StaticClass())) return;
  if (Part) {
    // The mesh goes in before the animation class, so the class starts on the new mesh and not on
    // the old one.
    Part->SetSkeletalMesh(Sel.mesh.Get(), true);
    Part->SetAnimationMode(EAnimationMode::AnimationBlueprint);
    Part->SetAnimInstanceClass(Sel.animInstance.Get());
  }
  if (Accessory) {
    // Passed on even when it is null: skipping it then would leave the previous accessory in
    // place.
    Accessory->SetStaticMesh(Sel.AccessoryMesh.Get());
    if (Part)
      Accessory->AttachToComponent(Part,
                                   {EAttachmentRule::SnapToTarget, EAttachmentRule::KeepRelative, EAttachmentRule::KeepRelative},
                                   Sel.AccessorySocketName);
  }
}
}  // namespace

void USkinActorComponent::LoadSkinFromCachedInfo() {
  // Both ids are required, so a half-filled choice changes nothing. If the material index reaches
  // a client before the ids, its load stops here and the load for the ids does the dressing.
  if (SkinPlayerDto.BodySkinId.empty() || SkinPlayerDto.HeadSkinId.empty()) return;
  USkinSubSystem* Skins = GetSkinSubsystem();
  if (!Skins) return;
  ApplySelection(Skins->GetHeadSkinSelection(SkinPlayerDto.HeadSkinId, SkinPlayerDto.HeadAccessoryId), m_headMesh.Get(),
                 m_headAccessoryMesh.Get());
  if (m_headMesh) m_headMesh->SetMaterial(0, Skins->GetHeadSkinMaterialByIndex(SkinPlayerDto.HeadSkinId, SkinMaterialIndex));
  ApplySelection(Skins->GetBodySkinSelection(SkinPlayerDto.BodySkinId, SkinPlayerDto.BodyAccessoryId), m_bodyMesh.Get(),
                 m_BodyAccessoryMesh.Get());
  if (m_bodyMesh) {
    // Both body slots take the same index, so the main and secondary materials stay a matching
    // pair.
    m_bodyMesh->SetMaterial(0, Skins->GetBodySkinMaterialByIndex(SkinPlayerDto.BodySkinId, SkinMaterialIndex));
    m_bodyMesh->SetMaterial(1, Skins->GetBodySkinSecondaryMaterialByIndex(SkinPlayerDto.BodySkinId, SkinMaterialIndex));
  }
}

QB_IMPLEMENT_CLASS(USkinActorComponent, QB_PACKAGE_GAME, CLASS_None) {
  C.Replicated("SkinPlayerDto", &ThisClass::SkinPlayerDto, ERepCondition::None, "OnRep_SkinPlayerDto",
               &ThisClass::OnRep_SkinPlayerDto);
  C.Replicated("SkinMaterialIndex", &ThisClass::SkinMaterialIndex, ERepCondition::None, "OnRep_SkinMaterialIndex",
               &ThisClass::OnRep_SkinMaterialIndex);
  C.Property("m_QuarbeltCharacter", &ThisClass::m_QuarbeltCharacter, CPF_None);
  C.Property("m_headMesh", &ThisClass::m_headMesh, CPF_None);
  C.Property("m_bodyMesh", &ThisClass::m_bodyMesh, CPF_None);
  C.Property("m_headAccessoryMesh", &ThisClass::m_headAccessoryMesh, CPF_None);
  C.Property("m_BodyAccessoryMesh", &ThisClass::m_BodyAccessoryMesh, CPF_None);
  C.Function("LoadSkinFromCachedInfo");
  C.Function("OnRep_SkinPlayerDto");
  C.Function("OnRep_SkinMaterialIndex");
  C.Function("GetDinoCharacter").Pure();
  C.Function("GetSkinSubsystem").Pure();
}
