#pragma once
// The companion that comes to a harvest with the harvestable's tool: the
// island controller spawns one at the harvestable for every harvest, gives it
// the tool and ends its part when the harvest ends; the companion then tells
// every machine it is leaving and goes after its tool's EndTime. How it looks
// and moves is content (its AI controller class and behaviour).
#include "engine/ai/AIController.h"
#include "engine/ai/FloatingPawnMovement.h"
#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/island/HarvestTool.h"

class AQRBCompanionPawn : public APawn {
 public:
  QB_CLASS(AQRBCompanionPawn, APawn)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnDespawning);
  // How long a companion whose harvest ended without a tool stays.
  static constexpr float LifeSpanWithoutTool = 1.f;
  AQRBCompanionPawn();

  void BeginPlay() override;
  void Tick(float DeltaSeconds) override { Super::Tick(DeltaSeconds); }
  FVector GetVelocity() const override;

  // Server calls (reliable, server code only). A null tool is kept as null
  // and leaves the meshes as they are.
  void ServerSetHarvestTool(UHarvestTool* _HarvestTool);
  // Ends the companion's part: despawn event everywhere, then it leaves after
  // the tool's EndTime (1 s without a tool, at once for an EndTime of 0 or less).
  void ServerFinishHarvest();
  // Multicast (reliable): broadcasts OnDespawning on every machine.
  void FireDespawning();
  UHarvestTool* GetHarvestTool() const { return HarvestTool.Get(); }
  virtual void OnRep_HarvestTool();

  FOnDespawning OnDespawning;
  TObjectPtr<UHarvestTool> DefaultHarvestTool;
  TObjectPtr<USkeletalMeshComponent> BodyMesh;
  TObjectPtr<USkeletalMeshComponent> ToolMesh;
  TObjectPtr<UFloatingPawnMovement> MovementComponent;

  virtual void ServerFinishHarvest_Implementation();
  virtual void ServerSetHarvestTool_Implementation(TObjectPtr<UHarvestTool> _HarvestTool);
  virtual void FireDespawning_Implementation();

 protected:
  TObjectPtr<UHarvestTool> HarvestTool;  // replicated

 private:
  void ApplyHarvestTool();
};

// The companion's AI controller class; content subclasses it with the behaviour.
class AQRBCompanionController : public AAIController {
 public:
  QB_CLASS(AQRBCompanionController, AAIController)
};
