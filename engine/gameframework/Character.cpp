#include "engine/gameframework/Character.h"

ACharacter::ACharacter() {
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("CollisionCylinder"));
  Mesh = CreateDefaultSubobject<USkeletalMeshComponent>("CharacterMesh0");
  Mesh->SetupAttachment(GetRootComponent());
  bUseControllerRotationYaw = false;
}

QB_IMPLEMENT_CLASS(ACharacter, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("CapsuleRadius", &ThisClass::CapsuleRadius);
  C.Property("CapsuleHalfHeight", &ThisClass::CapsuleHalfHeight);
}
