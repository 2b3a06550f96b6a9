/*
 * Builds the actor a player can use and carries one use through its stages.
 * InteractOnServer_Implementation is the hub: it raises the multicast event, runs the server's
 * content event, then multicasts the clients' stage. The interacting player's own stage is a plain
 * local call outside that chain. Highlighting is separate from use: SetIsInRangeOfLocalPlayer
 * stores one flag and drives the tooltip and the mesh outline from it.
 */
#include "quarbelt/island/IslandInteractible.h"

#include "engine/gameframework/MeshComponents.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"

namespace {
// What the content's outline material draws.
constexpr int32 OutlineStencilValue = 5;
}  // namespace

AIslandInteractible::AIslandInteractible() {
  PrimaryActorTick.bCanEverTick = true;
  bReplicates = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("RootComponent"));
  InterationTooltipWidgetComponent = CreateDefaultSubobject<UWidgetComponent>("InteractionToolTip");
  UWidgetComponent* Tip = InterationTooltipWidgetComponent.Get();
  Tip->SetCollisionProfileName(FName("NoCollision"));
  Tip->SetupAttachment(GetRootComponent());
  Tip->SetWidgetSpace(EWidgetSpace::Screen);
  Tip->SetDrawSize(FVector2D(200.f, 40.f));
  Tip->SetDrawAtDesiredSize(true);
  // The tooltip's class comes from the settings' defaults and is taken only if it derives from the
  // native tooltip widget, because BeginPlay casts to that type to fill in the text.
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  UClass* TipClass = S ? S->InteractibleTooltipWidgetClass.Get() : nullptr;
  if (TipClass && TipClass->IsChildOf(UIslandInteractibleTooltipWidget::StaticClass())) Tip->SetWidgetClass(TipClass);
}

void AIslandInteractible::BeginPlay() {
  Super::BeginPlay();
  UWidgetComponent* Tip = InterationTooltipWidgetComponent.Get();
  if (!Tip) return;
  // A missing widget, or one of another type, skips only the text; the visibility below is still
  // applied. ToolTipText is read here once, so changing it later does not redraw the tooltip.
  if (auto* W = Cast<UIslandInteractibleTooltipWidget>(Tip->GetUserWidgetObject()); IsValid(W))
    if (UTextBlock* T = W->InteractibleToolTipText.Get()) T->SetText(FText::FromString(ToolTipText));
  // Hidden until chosen; one spawned in a player's range was chosen while its parts began play.
  Tip->SetVisibility(IsInRangeOfLocalPlayer, true);
}

void AIslandInteractible::InteractOnServer(AActor* Interactor) { QB_REMOTE(InteractOnServer, Interactor); }
void AIslandInteractible::InteractOnServer_Implementation(TObjectPtr<AActor> Interactor) {
  // A subclass that calls this body first does its own work after these three calls have been
  // issued.
  TriggerOnInteracted(Interactor.Get());
  OnInteractOnServer(Interactor.Get());
  InteractOnClients(Interactor.Get());
}

void AIslandInteractible::InteractOnClients(AActor* Interactor) { QB_REMOTE(InteractOnClients, Interactor); }
void AIslandInteractible::InteractOnClients_Implementation(TObjectPtr<AActor> Interactor) {
  OnInteractOnClients(Interactor.Get());
}

// Not a remote call: it runs on whichever machine calls it, so the caller must already be on the
// interacting player's machine.
void AIslandInteractible::InteractOnInteractorClient(AActor* Interactor) { OnInteractOnInteractorClient(Interactor); }

void AIslandInteractible::TriggerOnInteracted(AActor* Interactor) { QB_REMOTE(TriggerOnInteracted, Interactor); }
void AIslandInteractible::TriggerOnInteracted_Implementation(TObjectPtr<AActor> Interactor) {
  if (OnInteractedEvent.IsBound()) OnInteractedEvent.Broadcast(Interactor.Get());
}

// The old value is not compared, so setting the same value again broadcasts again.
void AIslandInteractible::SetIsInRangeOfLocalPlayer(bool bInRange) {
  IsInRangeOfLocalPlayer = bInRange;
  OnLocalPlayerIsInRangeChanged.Broadcast(bInRange);
  if (UWidgetComponent* Tip = InterationTooltipWidgetComponent.Get()) Tip->SetVisibility(bInRange, true);
  // Only the first static mesh found is outlined; an actor without one shows just its tooltip.
  if (auto* Mesh = FindComponentByClass<UStaticMeshComponent>()) {
    Mesh->SetRenderCustomDepth(bInRange);
    Mesh->SetCustomDepthStencilValue(OutlineStencilValue);
  }
}

QB_IMPLEMENT_DELEGATE(FOnLocalPlayerIsInRangeChanged, QB_PACKAGE_GAME, "Value")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandInteractible, FInteractedEvent, "Interactor")

QB_IMPLEMENT_CLASS(AIslandInteractible, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("IsInRangeOfLocalPlayer", &ThisClass::IsInRangeOfLocalPlayer, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("InterationTooltipWidgetComponent", &ThisClass::InterationTooltipWidgetComponent,
             CPF_Edit | CPF_BlueprintVisible);
  C.Property("ToolTipText", &ThisClass::ToolTipText, CPF_Edit | CPF_BlueprintVisible);
  // Only server code starts an interaction: a client asks through its interactor component.
  C.Server("InteractOnServer", &ThisClass::InteractOnServer_Implementation).ServerOnly();
  C.Multicast("InteractOnClients", &ThisClass::InteractOnClients_Implementation);
  C.Multicast("TriggerOnInteracted", &ThisClass::TriggerOnInteracted_Implementation);
  C.Function("InteractOnInteractorClient").Callable();
  C.Function("OnInteracted").Callable();
  C.Function("OnInteractOnServer", EFunctionKind::Event);
  C.Function("OnInteractOnClients", EFunctionKind::Event);
  C.Function("OnInteractOnInteractorClient", EFunctionKind::Event);
}
