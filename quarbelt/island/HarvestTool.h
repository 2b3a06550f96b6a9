#pragma once
// One harvest tool as content describes it: what the companion holds and how
// the harvest is paced.
#include "engine/assets/AnimInstance.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/SkeletalMesh.h"
#include "quarbelt/framework/QuarbeltModule.h"

class UHarvestTool : public UDataAsset {
 public:
  QB_CLASS(UHarvestTool, UDataAsset)
  static constexpr float DefaultStartTime = 2.f;
  static constexpr float DefaultEndTime = 2.f;

  TObjectPtr<USkeletalMesh> ToolMesh;
  // Seconds between the creation of the harvesting player's quick-time event and its start.
  float StartTime = DefaultStartTime;
  // Seconds the companion stays once the harvest ends.
  float EndTime = DefaultEndTime;
  TSubclassOf<UAnimInstance> AnimationClass;
  // The companion body's harvest animations, for content.
  TObjectPtr<UObject> BodyStartHarvestSequence;
  TObjectPtr<UObject> BodyLoopHarvestSequence;
  TObjectPtr<UObject> BodyEndHarvestSequence;

  // The delay before a harvest's quick-time event starts: the tool's StartTime
  // (none below 0), or the default when there is no tool or no usable time.
  static float StartDelayOf(const UHarvestTool* Tool);
};
