#pragma once
// A pawn with a body: a root that stands for its collision capsule and a
// skeletal mesh. Walking, falling and the rest of its movement belong to the
// character movement component.
#include "engine/gameframework/MeshComponents.h"
#include "engine/gameframework/Pawn.h"

class ACharacter : public APawn {
  QB_CLASS(ACharacter, APawn)
 public:
  ACharacter();
  USkeletalMeshComponent* GetMesh() const { return Mesh.Get(); }
  float CapsuleRadius = 34.f;
  float CapsuleHalfHeight = 88.f;

 protected:
  TObjectPtr<USkeletalMeshComponent> Mesh;
};
