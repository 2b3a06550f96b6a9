/*
 * Builds a dinosaur from a body mesh, a head mesh and two accessories, and forwards skin changes
 * to its skin component. The public setters go through QB_REMOTE, and the _Implementation bodies,
 * registered below as server calls, do the work.
 */
#include "quarbelt/framework/QuarbeltCharacter.h"

AQuarbeltCharacter::AQuarbeltCharacter() {
  CapsuleRadius = 55.f;
  CapsuleHalfHeight = 80.f;
  headSK = CreateDefaultSubobject<USkeletalMeshComponent>("Head Skeletal Mesh");
  headSK->SetupAttachment(GetMesh());
  HeadAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Head Accessory");
  // Hangs from the head rather than the body, so it follows the head's own transform.
  HeadAccessoryMesh->SetupAttachment(headSK.Get());
  BodyAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Body Accessory");
  BodyAccessoryMesh->SetupAttachment(GetMesh());
  skinActorComponent = CreateDefaultSubobject<USkinActorComponent>("SkinActorComponent");
  // Has to come after the four parts exist, since it hands over their raw pointers.
  skinActorComponent->SetTargets(headSK.Get(), GetMesh(), HeadAccessoryMesh.Get(), BodyAccessoryMesh.Get());
}

void AQuarbeltCharacter::SetSkinMaterialIndex(int32 I) { QB_REMOTE(SetSkinMaterialIndex, I); }
void AQuarbeltCharacter::SetSkinMaterialIndex_Implementation(int32 I) {
  if (!skinActorComponent) return;
  skinActorComponent->SetSkinMaterialIndexValue(I);
  // Runs after the index is stored, so the load sees the new value.
  skinActorComponent->LoadSkinFromCachedInfo();
}

void AQuarbeltCharacter::SetSkinPlayerDTO(const FSkinPlayerDTO& D) { QB_REMOTE(SetSkinPlayerDTO, D); }
void AQuarbeltCharacter::SetSkinPlayerDTO_Implementation(const FSkinPlayerDTO& D) {
  // Makes no load call here, unlike the index setter; sending the DTO first and the index second
  // lets that load run with both set.
  if (skinActorComponent) skinActorComponent->SetCachedSkinPlayerDto(D);
}

QB_IMPLEMENT_CLASS(AQuarbeltCharacter, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("headSK", &ThisClass::headSK, CPF_None);
  C.Property("HeadAccessoryMesh", &ThisClass::HeadAccessoryMesh, CPF_None);
  C.Property("BodyAccessoryMesh", &ThisClass::BodyAccessoryMesh, CPF_None);
  C.Property("skinActorComponent", &ThisClass::skinActorComponent, CPF_None);
  C.Server("SetSkinMaterialIndex", &ThisClass::SetSkinMaterialIndex_Implementation);
  C.Server("SetSkinPlayerDTO", &ThisClass::SetSkinPlayerDTO_Implementation);
  C.Function("GetHeadMesh").Callable();
}
