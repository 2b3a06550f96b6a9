#pragma once
// Mesh components. Nothing is drawn here; each keeps what it was given (mesh,
// materials by element, animation class and mode) and records every call, so
// the game's dressing and animation logic can be checked headless.
#include "engine/assets/AnimInstance.h"
#include "engine/assets/MaterialInterface.h"
#include "engine/assets/SkeletalMesh.h"
#include "engine/assets/StaticMesh.h"
#include "engine/world/PrimitiveComponent.h"

// Meshes draw; the game's shapes collide. A mesh starts without collision,
// and content may give it a profile.
class UMeshComponent : public UPrimitiveComponent {
 public:
  QB_CLASS(UMeshComponent, UPrimitiveComponent)
  UMeshComponent();
  // A null material clears the override; the mesh's own shows.
  virtual void SetMaterial(int32 ElementIndex, UMaterialInterface* Material);
  UMaterialInterface* GetMaterial(int32 ElementIndex) const;
  int32 GetNumOverrideMaterials() const { return int32(OverrideMaterials.size()); }
  // Every call made on the component, in order ("SetMaterial 0 /Game/...").
  const std::vector<std::string>& GetCallLog() const { return CallLog; }
  void ClearCallLog() { CallLog.clear(); }

 protected:
  void Record(std::string Line);
  std::vector<TObjectPtr<UMaterialInterface>> OverrideMaterials;
  std::vector<std::string> CallLog;
};

enum class EAnimationMode : uint8 { AnimationBlueprint, AnimationSingleNode, AnimationCustomMode };

class USkeletalMeshComponent : public UMeshComponent {
 public:
  QB_CLASS(USkeletalMeshComponent, UMeshComponent)
  void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true);
  USkeletalMesh* GetSkeletalMeshAsset() const { return SkeletalMesh.Get(); }
  void SetAnimationMode(EAnimationMode Mode);
  EAnimationMode GetAnimationMode() const { return AnimationMode; }
  void SetAnimInstanceClass(UClass* NewClass);
  UClass* GetAnimClass() const { return AnimClass.Get(); }
  void PlayAnimation(UObject* Animation, bool bLooping);

  TObjectPtr<USkeletalMesh> SkeletalMesh;

 private:
  TSubclassOf<UAnimInstance> AnimClass;
  EAnimationMode AnimationMode = EAnimationMode::AnimationBlueprint;
};

class UStaticMeshComponent : public UMeshComponent {
 public:
  QB_CLASS(UStaticMeshComponent, UMeshComponent)
  // Null removes the mesh.
  bool SetStaticMesh(UStaticMesh* NewMesh);
  UStaticMesh* GetStaticMesh() const { return StaticMesh.Get(); }
  TObjectPtr<UStaticMesh> StaticMesh;
};

// A static mesh bent along one stretch of a curve: from a start to an end,
// each with its tangent (local space).
class USplineMeshComponent : public UStaticMeshComponent {
 public:
  QB_CLASS(USplineMeshComponent, UStaticMeshComponent)
  void SetStartAndEnd(const FVector& InStartPos, const FVector& InStartTangent, const FVector& InEndPos,
                      const FVector& InEndTangent) {
    StartPos = InStartPos;
    StartTangent = InStartTangent;
    EndPos = InEndPos;
    EndTangent = InEndTangent;
  }
  FVector StartPos, StartTangent, EndPos, EndTangent;
};
