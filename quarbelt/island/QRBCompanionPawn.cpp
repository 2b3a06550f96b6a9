/*
 * Gives a companion its harvest tool and sees it off when the harvest ends. The tool is set on the
 * server and replicated; the server and the receiving clients both dress the pawn through
 * ApplyHarvestTool. Finishing announces the departure by multicast first, then starts the life
 * span that removes the actor.
 */
#include "quarbelt/island/QRBCompanionPawn.h"

#include <cmath>

AQRBCompanionPawn::AQRBCompanionPawn() {
  PrimaryActorTick.bCanEverTick = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("RootComponent"));
  BodyMesh = CreateDefaultSubobject<USkeletalMeshComponent>("BodyMesh");
  BodyMesh->SetupAttachment(GetRootComponent());
  ToolMesh = CreateDefaultSubobject<USkeletalMeshComponent>("ToolMesh");
  ToolMesh->SetupAttachment(GetRootComponent());
  MovementComponent = CreateDefaultSubobject<UFloatingPawnMovement>("MovementComponent");
}

void AQRBCompanionPawn::BeginPlay() {
  // An actor spawned locally on a client has authority there too, so the net mode test is what
  // keeps clients away from the server call.
  Super::BeginPlay();
  // A spawner that sets another tool does so after this, so its tool wins.
  if (HasAuthority() && GetNetMode() != ENetMode::Client) ServerSetHarvestTool(DefaultHarvestTool.Get());
}

FVector AQRBCompanionPawn::GetVelocity() const { return MovementComponent ? MovementComponent->Velocity : FVector(); }

void AQRBCompanionPawn::ServerSetHarvestTool(UHarvestTool* T) { QB_REMOTE(ServerSetHarvestTool, T); }

void AQRBCompanionPawn::ServerSetHarvestTool_Implementation(TObjectPtr<UHarvestTool> T) {
  HarvestTool = T;
  // The rep notify runs where the replicated value arrives, not on the server that sets it, so the
  // server applies the tool itself.
  ApplyHarvestTool();
}

void AQRBCompanionPawn::OnRep_HarvestTool() { ApplyHarvestTool(); }

void AQRBCompanionPawn::ApplyHarvestTool() {
  UHarvestTool* T = HarvestTool.Get();
  if (!IsValid(T) || !ToolMesh) return;
  ToolMesh->SetSkeletalMesh(T->ToolMesh.Get(), true);
  UClass* Anim = T->AnimationClass.Get();
  // A class that is not an anim instance counts as none. Passing null still matters: it replaces
  // the animation class left by the previous tool.
  ToolMesh->SetAnimInstanceClass(Anim && Anim->IsChildOf(UAnimInstance::StaticClass()) ? Anim : nullptr);
}

void AQRBCompanionPawn::ServerFinishHarvest() { QB_REMOTE(ServerFinishHarvest); }

void AQRBCompanionPawn::ServerFinishHarvest_Implementation() {
  // Must come before the life span is chosen, because the branch below may destroy the actor at
  // once and the announcement needs it alive.
  FireDespawning();
  UHarvestTool* T = HarvestTool.Get();
  // An EndTime of 2.5 keeps the companion 2.5 s and no tool keeps it 1 s; 0, -1, NaN or infinity
  // fail the test below and destroy it now.
  const float Stay = IsValid(T) ? T->EndTime : LifeSpanWithoutTool;
  // A life span of 0 or less would never end: such a companion leaves now.
  if (std::isfinite(Stay) && Stay > 0.f)
    SetLifeSpan(Stay);
  else
    Destroy();
}

void AQRBCompanionPawn::FireDespawning() { QB_REMOTE(FireDespawning); }

void AQRBCompanionPawn::FireDespawning_Implementation() { OnDespawning.Broadcast(); }

QB_IMPLEMENT_CLASS_DELEGATE(AQRBCompanionPawn, FOnDespawning)

QB_IMPLEMENT_CLASS(AQRBCompanionPawn, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Shown = CPF_Edit | CPF_BlueprintVisible;
  C.Property("OnDespawning", &ThisClass::OnDespawning, CPF_BlueprintAssignable);
  C.Property("DefaultHarvestTool", &ThisClass::DefaultHarvestTool, Shown);
  // The notify is what dresses the pawn on clients; without it they would receive the tool but
  // keep the old meshes.
  C.Replicated("HarvestTool", &ThisClass::HarvestTool, ERepCondition::None, "OnRep_HarvestTool",
               &ThisClass::OnRep_HarvestTool, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("BodyMesh", &ThisClass::BodyMesh, Shown);
  C.Property("ToolMesh", &ThisClass::ToolMesh, Shown);
  C.Property("MovementComponent", &ThisClass::MovementComponent, Shown);
  C.Server("ServerFinishHarvest", &ThisClass::ServerFinishHarvest_Implementation).ServerOnly();
  C.Server("ServerSetHarvestTool", &ThisClass::ServerSetHarvestTool_Implementation).ServerOnly();
  C.Multicast("FireDespawning", &ThisClass::FireDespawning_Implementation);
  C.Function("OnRep_HarvestTool");
  C.Function("GetHarvestTool").Pure();
}

QB_IMPLEMENT_CLASS(AQRBCompanionController, QB_PACKAGE_GAME, CLASS_None) {}
