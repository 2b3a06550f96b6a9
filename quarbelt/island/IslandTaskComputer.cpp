/*
 * Builds three kinds of interactible and defines what two of them do on the interacting client.
 * Both run the base behaviour first, then look for an island controller and ask it to open a
 * window, doing nothing if there is none. They differ in how they find it: the computer goes
 * through the interactor's owner, the tutorial displayer takes the first player controller. The
 * crab trigger only sets up components here.
 */
#include "quarbelt/island/IslandTaskComputer.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/island/IslandDinoPlayerController.h"

AIslandTaskComputer::AIslandTaskComputer() {
  computerStaticMeshComponent = CreateDefaultSubobject<UStaticMeshComponent>("computerStaticMeshComponent");
  computerStaticMeshComponent->SetupAttachment(GetRootComponent());
}

void AIslandTaskComputer::InteractOnInteractorClient(AActor* Interactor) {
  Super::InteractOnInteractorClient(Interactor);
  // A pawn is owned by its controller; anything else opens nothing.
  AActor* Owner = IsValid(Interactor) ? Interactor->GetOwner() : nullptr;
  // The cast yields null for a missing owner or another controller class, so both cases end
  // quietly here.
  if (auto* PC = Cast<AIslandDinoPlayerController>(Owner); IsValid(PC)) PC->OpenTasksUI();
}

ATutorialDisplayerInteractible::ATutorialDisplayerInteractible() {
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
  Mesh->SetupAttachment(GetRootComponent());
  InteractionCollider = CreateDefaultSubobject<USphereComponent>("InteractionCollider");
  InteractionCollider->SetupAttachment(GetRootComponent());
}

void ATutorialDisplayerInteractible::InteractOnInteractorClient(AActor* Interactor) {
  Super::InteractOnInteractorClient(Interactor);
  // Interactor plays no part in the choice; it is only passed on to the base class.
  auto* PC = Cast<AIslandDinoPlayerController>(UGameplayStatics::GetPlayerController(this, 0));
  if (IsValid(PC)) PC->OpenTutorialWidget();
}

void ATutorialDisplayerInteractible::Tick(float DeltaTime) {
  Super::Tick(DeltaTime);
  UStaticMeshComponent* M = Mesh.Get();
  if (!M) return;
  FRotator R = M->GetRelativeRotation();
  // Scaled by DeltaTime, so the turn is the same at each frame rate: at the default 50 a tick of
  // 0.02 s adds 1 degree, and a full turn takes 7.2 s. Only the mesh turns, as the collider hangs
  // on the root.
  R.Yaw += DeltaTime * RotationSpeed;
  M->SetRelativeRotation(R);
}

ACrabeTriggerInteractible::ACrabeTriggerInteractible() {
  SphereComponent = CreateDefaultSubobject<USphereComponent>("SphereComponent");
  // This profile overlaps instead of blocking, so a pawn can walk into the sphere.
  SphereComponent->SetCollisionProfileName(FName("OverlapAllDynamic"));
  SphereComponent->SetupAttachment(GetRootComponent());
  // The subobject's name differs from the property name Mesh registered below; they are separate
  // names, so changing one does not change the other.
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("StaticMeshComponent");
  Mesh->SetupAttachment(GetRootComponent());
}

QB_IMPLEMENT_CLASS(AIslandTaskComputer, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("computerStaticMeshComponent", &ThisClass::computerStaticMeshComponent, CPF_Edit);
}
QB_IMPLEMENT_CLASS(ATutorialDisplayerInteractible, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Mesh", &ThisClass::Mesh, CPF_None);
  C.Property("InteractionCollider", &ThisClass::InteractionCollider, CPF_None);
  C.Property("RotationSpeed", &ThisClass::RotationSpeed, CPF_Edit);
}
QB_IMPLEMENT_CLASS(ACrabeTriggerInteractible, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 EditAndRead = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("SphereComponent", &ThisClass::SphereComponent, EditAndRead);
  C.Property("Mesh", &ThisClass::Mesh, EditAndRead);
}
