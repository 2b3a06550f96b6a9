/*
 * Looks up consumables by id and carries out their use. The subsystem loads the id table named in
 * the island settings and answers queries through IdCatalogue. A use starts in the component's
 * server call, which finds the player's active consumable, runs its behaviour on the server, sends
 * the same context to every machine for the visible half and then starts the cool-down.
 * TickComponent counts that cool-down down on the authority and turns it into the fraction that
 * clients receive.
 */
#include "quarbelt/island/Consumables.h"

#include <cmath>

#include "engine/gameframework/Controller.h"
#include "engine/gameframework/Pawn.h"
#include "engine/world/Actor.h"
#include "engine/world/SceneComponent.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/DeliveryTask.h"
#include "quarbelt/island/IdCatalogue.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandPlayerState.h"

using FRow = FConsumableDefinitionRow;

void UConsumableBehaviour::ConsumeOnServer(const FConsumableUsageContext& Ctx) {
  // Stored before the event because GetWorld returns this member, so content running inside the
  // event can reach the world. The object belongs to the definition and is not made anew per use,
  // so the next use overwrites it.
  World = Ctx.World.Get();
  OnConsumedOnServer(Ctx);
}

void UConsumableBehaviour::ConsumeOnClients(const FConsumableUsageContext& Ctx) {
  World = Ctx.World.Get();
  OnConsumedOnClients(Ctx);
}

void UConsumableDefinitionManagerSubsystem::Initialize(FSubsystemCollectionBase&) {
  const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>();
  // Stays null without settings; the queries below hand the table to IdCatalogue as it is.
  ConsumableIdsDataTable = S ? UQuarbeltIslandSettings::LoadTable(S->ConsumableIdsDataTable) : nullptr;
}

bool UConsumableDefinitionManagerSubsystem::ConsumableExists(const std::string& Id) const {
  // An id exists when it leads to a definition, which is the same test a use has to pass.
  return GetConsumableDefinitionById(Id) != nullptr;
}

std::vector<UConsumableDefinition*> UConsumableDefinitionManagerSubsystem::GetAllConsumables() const {
  return IdCatalogue::Assets<FRow, UConsumableDefinition>(ConsumableIdsDataTable, &FRow::ConsumableDefinition);
}

std::vector<std::string> UConsumableDefinitionManagerSubsystem::GetAllConsumablesIds() const {
  return IdCatalogue::Ids<FRow>(ConsumableIdsDataTable);
}

UConsumableDefinition* UConsumableDefinitionManagerSubsystem::GetConsumableDefinitionById(const std::string& Id) const {
  return IdCatalogue::ById<FRow, UConsumableDefinition>(ConsumableIdsDataTable, &FRow::ConsumableDefinition, Id);
}

std::string UConsumableDefinitionManagerSubsystem::GetConsumableId(const UConsumableDefinition* D) const {
  return IdCatalogue::IdOf<FRow, UConsumableDefinition>(ConsumableIdsDataTable, &FRow::ConsumableDefinition, D);
}

std::string UConsumableDefinitionManagerSubsystem::GetRandomConsumable() const {
  std::vector<std::string> Ids = GetAllConsumablesIds();
  // The empty case returns first, so the random index is never asked to choose among zero ids.
  // Callers must expect an empty string.
  return Ids.empty() ? std::string() : Ids[FGameRandom::Index(int32(Ids.size()))];
}

std::vector<std::string> UConsumableDefinitionManagerSubsystem::GetRandomConsumableIds(int32 Count) const {
  return PickRandomUniqueStrings(GetAllConsumablesIds(), Count);
}

// Ticking has to be on, as the cool-down runs out only in TickComponent.
UConsumableInteratorComponent::UConsumableInteratorComponent() { PrimaryComponentTick.bCanEverTick = true; }

// Only forwards the call; the work is in ServerConsumeConsumable_Implementation, bound to this
// name in the class registration below.
void UConsumableInteratorComponent::ServerConsumeConsumable() { QB_REMOTE(ServerConsumeConsumable); }

void UConsumableInteratorComponent::ServerConsumeConsumable_Implementation() {
  AActor* Owner = GetOwner();
  APawn* Pawn = Owner ? Owner->GetInstigator() : nullptr;
  // The instigator is preferred; an owner that is itself a pawn serves when there is none. Any gap
  // on the way from pawn to controller to player state ends the call without effect.
  if (!Pawn) Pawn = Cast<APawn>(Owner);
  auto* PC = Pawn ? Cast<AIslandDinoPlayerController>(Pawn->GetController()) : nullptr;
  auto* PS = PC ? PC->GetPlayerState<AIslandPlayerState>() : nullptr;
  auto* Catalogue = GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
  if (!IsValid(PS) || !Catalogue || PS->GetActiveConsumableId().empty()) return;
  UConsumableDefinition* D = Catalogue->GetConsumableDefinitionById(PS->GetActiveConsumableId());
  if (!D) return;
  ConsumableCooldownMax = D->CoolDown;
  UConsumableBehaviour* B = GetValid(D->ConsumableBehaviour);
  // The server's own countdown decides here, so a request that arrives too early is dropped, not
  // queued.
  if (!B || currentConsumableCooldown > 0.f) return;
  FConsumableUsageContext Ctx;
  Ctx.World = GetWorld();
  // Only an island dinosaur gives a user, a direction and a place.
  if (auto* Dino = Cast<AIslandDinoCharacter>(Owner)) {
    // For any other owner the use still goes ahead, with no user and with direction and place left
    // at their defaults.
    Ctx.DinoUser = Dino;
    if (USceneComponent* Root = Dino->GetRootComponent()) {
      Ctx.UsageDirection = Root->GetForwardVector();
      Ctx.UsagePosition = Root->GetComponentLocation();
    } else {
      // Without a root component there is no facing, so behaviours get a unit vector along X to
      // work with.
      Ctx.UsageDirection = FVector(1, 0, 0);
    }
  }
  B->ConsumeOnServer(Ctx);
  // A world cannot travel: each machine puts in its own when the call arrives.
  FConsumableUsageContext Sent = Ctx;
  Sent.World = nullptr;
  // Sent after the server half has run, so a behaviour does its server work before the call goes
  // out to the machines.
  ClientsConsumeConsumable(D, Sent);
  // Starts the wait that the test above checks: with a CoolDown of 5, uses are refused until 5 s
  // of ticks have been taken off. A value of 0 allows the next use at once.
  currentConsumableCooldown = D->CoolDown;
}

void UConsumableInteratorComponent::ClientsConsumeConsumable(UConsumableDefinition* D, const FConsumableUsageContext& Ctx) {
  QB_REMOTE(ClientsConsumeConsumable, D, Ctx);
}

void UConsumableInteratorComponent::ClientsConsumeConsumable_Implementation(TObjectPtr<UConsumableDefinition> D,
                                                                           FConsumableUsageContext Ctx) {
  // A machine on which the definition is null or invalid skips its half; the server's half has
  // already been done.
  if (!IsValid(D.Get())) return;
  Ctx.World = GetWorld();
  if (UConsumableBehaviour* B = GetValid(D->ConsumableBehaviour)) B->ConsumeOnClients(Ctx);
}

void UConsumableInteratorComponent::TickComponent(float DeltaTime) {
  Super::TickComponent(DeltaTime);
  AActor* Owner = GetOwner();
  // Clients stop here: their countdown does not move, and they learn of the cool-down through the
  // replicated CDInPercent.
  if (!Owner || !Owner->HasAuthority()) return;
  // The last step may end a little below zero, which the tests for greater than zero treat as
  // over.
  if (currentConsumableCooldown > 0.f) currentConsumableCooldown -= DeltaTime;
  // A cool-down of 0 (or a bad content value) would divide by zero: the cool-down is then over.
  float P = ConsumableCooldownMax > 0.f ? currentConsumableCooldown / ConsumableCooldownMax : 0.f;
  // A fraction of the cool-down still to wait, not a number out of 100: 2 s left of 5 gives 0.4.
  CDInPercent = std::isfinite(P) ? P : 0.f;
}

QB_IMPLEMENT_CLASS(UConsumableBehaviour, QB_PACKAGE_GAME, CLASS_Abstract) {
  C.Property("World", &ThisClass::World, CPF_None);
  C.Function("OnConsumedOnServer", EFunctionKind::Event);
  C.Function("OnConsumedOnClients", EFunctionKind::Event);
}
QB_IMPLEMENT_CLASS(UDebugConsumableBehaviour, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(UConsumableDefinition, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ConsumableBehaviour", &ThisClass::ConsumableBehaviour, CPF_Edit);
  C.Property("DisplayName", &ThisClass::DisplayName, CPF_Edit | CPF_BlueprintVisible);
  C.Property("Icon", &ThisClass::Icon, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("CoolDown", &ThisClass::CoolDown, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
}

QB_IMPLEMENT_STRUCT(FConsumableDefinitionRow, QB_PACKAGE_GAME) {
  S.Property("Id", &FRow::Id, CPF_Edit);
  S.Property("ConsumableDefinition", &FRow::ConsumableDefinition, CPF_Edit);
}

QB_IMPLEMENT_STRUCT(FConsumableUsageContext, QB_PACKAGE_GAME) {
  S.Property("World", &FConsumableUsageContext::World, CPF_BlueprintVisible);
  S.Property("UsageDirection", &FConsumableUsageContext::UsageDirection, CPF_BlueprintVisible);
  S.Property("UsagePosition", &FConsumableUsageContext::UsagePosition, CPF_BlueprintVisible);
  S.Property("DinoUser", &FConsumableUsageContext::DinoUser, CPF_BlueprintVisible);
}

QB_IMPLEMENT_CLASS(UConsumableDefinitionManagerSubsystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ConsumableIdsDataTable", &ThisClass::ConsumableIdsDataTable, CPF_None);
  C.Function("ConsumableExists").Callable();
  C.Function("GetAllConsumables").Pure();
  C.Function("GetAllConsumablesIds").Pure();
  C.Function("GetConsumableDefinitionById").Pure();
  C.Function("GetConsumableId").Pure();
  C.Function("GetRandomConsumable").Pure();
  C.Function("GetRandomConsumableIds").Callable();
}

QB_IMPLEMENT_CLASS(UConsumableInteratorComponent, QB_PACKAGE_GAME, CLASS_None) {
  // The one replicated value of the component; the two cool-down floats below are registered as
  // plain properties.
  C.Replicated("CDInPercent", &ThisClass::CDInPercent, ERepCondition::None, {}, nullptr, CPF_BlueprintVisible);
  C.Property("currentConsumableCooldown", &ThisClass::currentConsumableCooldown, CPF_BlueprintVisible);
  C.Property("ConsumableCooldownMax", &ThisClass::ConsumableCooldownMax, CPF_BlueprintVisible);
  // These two entries tie the names used by QB_REMOTE to the bodies that run on the receiving
  // side.
  C.Server("ServerConsumeConsumable", &ThisClass::ServerConsumeConsumable_Implementation);
  C.Multicast("ClientsConsumeConsumable", &ThisClass::ClientsConsumeConsumable_Implementation);
  C.Function("GetCdPercent").Pure();
}
