/*
 * Keeps one island player's economy and announces its changes. Server calls edit the stored fields
 * and then fire the matching delegate; most replicated fields name the same Fire method as their
 * notification, so listeners on clients are told as well. A reward is broken up into the smaller
 * granting calls, which apply their own checks. Upgrades also feed the stat manager, whose updates
 * in turn announce the inventory size. For travel and reconnection the whole state is packed into
 * a DTO and unpacked again, and unpacking pays out any saved reward.
 */
#include "quarbelt/island/IslandPlayerState.h"

#include "engine/gameframework/Engine.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
// Looked up on each use instead of being cached; the callers test the result for null.
UConsumableDefinitionManagerSubsystem* ConsumableCatalogue() {
  return GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
}
UResourceElementManagerSubsystem* ResourceCatalogue() {
  return GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>();
}
}  // namespace

AIslandPlayerState::AIslandPlayerState() {
  // Up to 30 network updates a second: the HUD draws from replicated fields, so a lower rate would
  // show as lag.
  NetUpdateFrequency = 30.f;
  StatManagerComponent = CreateDefaultSubobject<UDinoStatManagerComponent>("StatManager");
  if (StatManagerComponent) StatManagerComponent->SetIsReplicated(true);
}

void AIslandPlayerState::BeginPlay() {
  Super::BeginPlay();
  // The inventory size is computed from stats, not stored here, so a stat update is the moment to
  // announce it.
  if (UDinoStatManagerComponent* S = GetStatManager())
    S->OnDynamicStatsUpdated.AddUObject(this, &AIslandPlayerState::OnDynamicStatsUpdated);
}

int32 AIslandPlayerState::GetInventorySize() const {
  UDinoStatManagerComponent* S = GetStatManager();
  // A base of 3 and a bonus of 2 give 5 slots; without a stat manager the size is 3.
  return S ? S->BaseInventorySize + S->GetBonusInventorySize() : 3;
}

// ---- server calls -----------------------------------------------------------------

void AIslandPlayerState::ServerAddUpgrade(const FDinoUpgrade& U) { QB_REMOTE(ServerAddUpgrade, U); }
void AIslandPlayerState::ServerAddUpgrade_Implementation(FDinoUpgrade U) {
  if (!CanAddUpgrade(U)) return;
  // Must compare ids as CanAddUpgrade does, ignoring case; a stricter match here would add a
  // second entry for an upgrade already owned. An owned upgrade has only its tier replaced.
  auto It = std::find_if(Upgrades.begin(), Upgrades.end(),
                         [&](const FDinoUpgrade& O) { return qb::EqualsIgnoreCase(O.UpgradeId, U.UpgradeId); });
  if (It != Upgrades.end()) It->CurrentTier = U.CurrentTier;
  else Upgrades.push_back(U);
  // Stats are refreshed before the event, so a listener that reads them already sees the new
  // upgrade counted.
  if (UDinoStatManagerComponent* S = GetStatManager()) S->ServerUpdateCachedStatValues();
  FireUpgradeChanged();
}

void AIslandPlayerState::ServerApplyUpgradeModifications() { QB_REMOTE(ServerApplyUpgradeModifications); }
void AIslandPlayerState::ServerApplyUpgradeModifications_Implementation() {}

void AIslandPlayerState::ServerUseActiveConsumable() { QB_REMOTE(ServerUseActiveConsumable); }
void AIslandPlayerState::ServerUseActiveConsumable_Implementation() {
  if (CanUseConsumable()) OnConsumableChanged.Broadcast(ActiveConsumableId);
}

void AIslandPlayerState::ServerChangeConsumable(const std::string& Id) { QB_REMOTE(ServerChangeConsumable, Id); }
void AIslandPlayerState::ServerChangeConsumable_Implementation(std::string Id) {
  UConsumableDefinitionManagerSubsystem* C = ConsumableCatalogue();
  // An id the catalogue does not know leaves the current consumable in place and fires nothing.
  if (!C || !C->GetConsumableDefinitionById(Id)) return;
  ActiveConsumableId = Id;
  FireConsumableChanged();
}

void AIslandPlayerState::ServerClaimReward(const FReward& R) { QB_REMOTE(ServerClaimReward, R); }
void AIslandPlayerState::ServerClaimReward_Implementation(FReward R) {
  // Each part of the reward stands alone: one that is absent or refused does not hold back the
  // others.
  if (R.RewardedEnergyAmount > 0) ServerAddEnergy(R.RewardedEnergyAmount);
  if (!R.RewardedConsumableId.empty()) ServerChangeConsumable(R.RewardedConsumableId);
  for (const FResourceCount& C : R.RewardedResourcesIds) ServerAddResourceById(C.ResourceElementId, C.Count);
  // ServerAddUpgrade repeats this test because it can also be called by itself.
  if (CanAddUpgrade(R.DinoUpgrade)) ServerAddUpgrade(R.DinoUpgrade);
}

void AIslandPlayerState::ServerAddEnergy(int32 V) { QB_REMOTE(ServerAddEnergy, V); }
// The sum is made in 64 bits and then clamped: 2147483640 plus 100 is 2147483740, stored as
// 2147483647. A negative amount takes energy away, and the lower bound is the smallest int32, not
// zero.
void AIslandPlayerState::ServerAddEnergy_Implementation(int32 V) {
  // Wraps neither way: a huge grant saturates instead of turning negative.
  EnergyAmount = int32(std::clamp<int64>(int64(EnergyAmount) + V, INT32_MIN, INT32_MAX));
  OnEnergyAmountChanged.Broadcast(EnergyAmount);
}

void AIslandPlayerState::ServerClaimSavedReward() { QB_REMOTE(ServerClaimSavedReward); }
void AIslandPlayerState::ServerClaimSavedReward_Implementation() {
  // Emptied before granting, so a grant that calls back in cannot pay twice.
  FReward Saved = std::exchange(RewardClaimable, FReward{});
  ServerClaimReward(Saved);
}

void AIslandPlayerState::ServerRemoveCarryingResource() { QB_REMOTE(ServerRemoveCarryingResource); }
void AIslandPlayerState::ServerRemoveCarryingResource_Implementation() {
  // Takes the most recently added resource, the one GetFirstCarriedResource returns. The event
  // fires even if nothing was carried.
  if (!CarriedResources.empty()) CarriedResources.pop_back();
  FireCarryingResourceChanged();
}

void AIslandPlayerState::ServerTryAddResourceToCarry(const std::string& Id) { QB_REMOTE(ServerTryAddResourceToCarry, Id); }
void AIslandPlayerState::ServerTryAddResourceToCarry_Implementation(std::string Id) {
  // With no free slot the call ends without a log line or an event.
  if (!HasFreeInventorySlot()) return;
  // Only kinds the catalogue knows can be carried; they go in as the catalogue spells them.
  UResourceElementManagerSubsystem* R = ResourceCatalogue();
  UResourceElement* E = R ? R->GetResourceElementById(Id) : nullptr;
  if (!E) {
    QB_LOG(Island, Warning, "{}: '{}' is not a known resource; not carried", GetName(), Id);
    return;
  }
  CarriedResources.push_back(qb::ToLower(Id));
  FireCarryingResourceChanged();
}

void AIslandPlayerState::ServerRemoveResourceById(const std::string& Id, int32 N) { QB_REMOTE(ServerRemoveResourceById, Id, N); }
void AIslandPlayerState::ServerRemoveResourceById_Implementation(std::string Id, int32 N) {
  // Removal is adding the negative, so 5 becomes -5. The smallest int32 would need 2147483648, one
  // more than the largest int32 can hold.
  if (N == INT32_MIN) return;  // its negation does not fit
  ServerAddResourceById(Id, -N);
}

void AIslandPlayerState::ServerAddResourceById(const std::string& Id, int32 N) { QB_REMOTE(ServerAddResourceById, Id, N); }
void AIslandPlayerState::ServerAddResourceById_Implementation(std::string Id, int32 N) {
  // An id not stored yet starts at 0. The result is not held at zero, so a caller that must not
  // overdraw has to check the stored count first.
  FResourceCount& E = FindOrAddResourceCount(Id);
  E.Count = int32(std::clamp<int64>(int64(E.Count) + N, INT32_MIN, INT32_MAX));
  // Announces every stored kind, not only the one that changed.
  FireResourceUpdatedEvent();
}

void AIslandPlayerState::ServerAddTemporaryModifier(UStatModifier* M, float D) { QB_REMOTE(ServerAddTemporaryModifier, M, D); }
void AIslandPlayerState::ServerAddTemporaryModifier_Implementation(TObjectPtr<UStatModifier> M, float D) {
  if (UDinoStatManagerComponent* S = GetStatManager()) S->ServerAddTemporaryModifier(M.Get(), D);
}

// ---- queries ----------------------------------------------------------------------

bool AIslandPlayerState::CanAddUpgrade(const FDinoUpgrade& U) const {
  if (U.UpgradeId.empty()) return false;
  // Only a strictly higher tier is accepted for an owned upgrade: with tier value 2 stored, 1 and
  // 2 are refused and 3 passes. An upgrade not owned yet passes at whatever tier it has.
  for (const FDinoUpgrade& O : Upgrades)
    if (qb::EqualsIgnoreCase(O.UpgradeId, U.UpgradeId)) return uint8(O.CurrentTier) < uint8(U.CurrentTier);
  return true;
}

bool AIslandPlayerState::CanUseConsumable() const { return GetActiveConsumable() != nullptr; }

// Null covers a missing catalogue, no active id and an id without a definition; CanUseConsumable
// rests on this single answer.
UConsumableDefinition* AIslandPlayerState::GetActiveConsumable() const {
  UConsumableDefinitionManagerSubsystem* C = ConsumableCatalogue();
  if (!C || ActiveConsumableId.empty()) return nullptr;
  return C->GetConsumableDefinitionById(ActiveConsumableId);
}

UResourceElement* AIslandPlayerState::GetFirstCarriedResource() const {
  UResourceElementManagerSubsystem* R = ResourceCatalogue();
  if (!R || CarriedResources.empty()) return nullptr;
  // The newest entry is at the back, so reading here and then calling ServerRemoveCarryingResource
  // concerns the same resource.
  return R->GetResourceElementById(CarriedResources.back());
}

// ---- native operations -----------------------------------------------------------------

void AIslandPlayerState::AddResourceByElement(UResourceElement* Element, int32 Count) {
  UResourceElementManagerSubsystem* R = ResourceCatalogue();
  if (!R) return;
  // Storage is keyed by id, so the element is first turned back into its catalogue id.
  std::string Id = R->GetResourceId(Element);
  if (Id.empty()) return;  // not a kind of the catalogue: nothing to store
  ServerAddResourceById(Id, Count);
}

// The reference points into the vector and is valid only until ResourceCounts next grows or is
// replaced; use it at once and do not keep it. Ids are matched exactly, unlike upgrade ids, where
// case is ignored.
FResourceCount& AIslandPlayerState::FindOrAddResourceCount(const std::string& Id) {
  for (FResourceCount& C : ResourceCounts)
    if (C.ResourceElementId == Id) return C;
  ResourceCounts.push_back({Id, 0});
  return ResourceCounts.back();
}

int32 AIslandPlayerState::GetStoredResourceCount(const std::string& Id) const {
  for (const FResourceCount& C : ResourceCounts)
    if (C.ResourceElementId == Id) return C.Count;
  // A kind never stored and one with a count of zero look the same to the caller; nothing is added
  // by asking.
  return 0;
}

// Must stay in step with LoadFromIslandPlayerDTO: a field handled in only one of the two would be
// lost on the way between player states.
FIslandPlayerDTO AIslandPlayerState::GetPlayerDTO() const {
  FIslandPlayerDTO D;
  D.ResourceCounts = ResourceCounts;
  D.CarriedResources = CarriedResources;
  D.Upgrades = Upgrades;
  D.EnergyAmount = EnergyAmount;
  D.PlayerStartName = PlayerStartName;
  D.Reward = RewardClaimable;
  D.ActiveConsumableId = ActiveConsumableId;
  return D;
}

void AIslandPlayerState::LoadFromIslandPlayerDTO(FIslandPlayerDTO D) {
  // The fields are written directly, without events, so no listener sees a half-loaded player. The
  // parameter is this function's own copy, which is why its parts can be moved out.
  Upgrades = std::move(D.Upgrades);
  CarriedResources = std::move(D.CarriedResources);
  ResourceCounts = std::move(D.ResourceCounts);
  PlayerStartName = D.PlayerStartName;
  RewardClaimable = std::move(D.Reward);
  EnergyAmount = D.EnergyAmount;
  ActiveConsumableId = std::move(D.ActiveConsumableId);
  if (UDinoStatManagerComponent* S = GetStatManager()) S->ServerUpdateCachedStatValues();
  // Must come after the fields are loaded, since the reward is added to them: 40 loaded energy and
  // a saved 10 give 50. Claimed earlier, the grant would be overwritten by the load.
  ServerClaimSavedReward();
  // Sent last so that listeners end up with the final values, including those the claim has
  // already announced once.
  FireUpgradeChanged();
  FireCarryingResourceChanged();
  OnEnergyAmountChanged.Broadcast(EnergyAmount);
  FireConsumableChanged();
  FireResourceUpdatedEvent();
}

void AIslandPlayerState::CopyProperties(APlayerState* NewPS) {
  // The base hands on IslandData; make it the live economy first, or an
  // island-to-island copy (an inactive copy, a direct travel) would start empty.
  IslandData = GetPlayerDTO();
  Super::CopyProperties(NewPS);
  // Set again from the live fields after the base has run, so the new state holds the current
  // economy whatever the base copied.
  if (auto* Custom = Cast<ACustomPlayerState>(NewPS)) Custom->SetIslandData(GetPlayerDTO());
}

void AIslandPlayerState::OverrideWith(APlayerState* OldPS) {
  Super::OverrideWith(OldPS);
  // Loading goes the full way, so taking over from an old state also pays its saved reward and
  // fires the change events.
  if (auto* Custom = Cast<ACustomPlayerState>(OldPS)) LoadFromIslandPlayerDTO(Custom->GetIslandData());
}

// ---- notifications ------------------------------------------------------------------

void AIslandPlayerState::FireResourceUpdatedEvent() {
  // Loops over a copy because a listener may add or remove resources while being told, which could
  // move the vector's storage under the loop.
  for (const FResourceCount& C : std::vector<FResourceCount>(ResourceCounts)) OnResourceChanged.Broadcast(C);
}
void AIslandPlayerState::FireCarryingResourceChanged() { OnCarryingResourceChanged.Broadcast(CarriedResources); }
void AIslandPlayerState::FireUpgradeChanged() {
  // One copy serves both events, so they describe the same set even if a listener changes the
  // upgrades in between.
  std::vector<FDinoUpgrade> Copy = Upgrades;
  // Fires for every owned upgrade, not only the new one, so listeners must cope with hearing of
  // the same upgrade again.
  for (const FDinoUpgrade& U : Copy) OnUpgradeAdded.Broadcast(U);
  OnUpgradesChanged.Broadcast(Copy);
}
void AIslandPlayerState::FireEnergyCountChanged() { OnEnergyAmountChanged.Broadcast(EnergyAmount); }
void AIslandPlayerState::FireConsumableChanged() { OnConsumableChanged.Broadcast(ActiveConsumableId); }
void AIslandPlayerState::FireInventorySizeChanged() { OnInventorySizeChanged.Broadcast(GetInventorySize()); }
void AIslandPlayerState::OnDynamicStatsUpdated() { OnInventorySizeChanged.Broadcast(GetInventorySize()); }

QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FResourceChanged, "ResourceCount")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FCarryingInventoryChanged, "CarryingResources")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FInventorySizeChanged, "Size")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FEnergyCountChanged, "EnergyCount")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FConsumableChanged, "ConsumableId")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FUpgradeAdded, "DinoUpgrade")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandPlayerState, FUpgradesChanged, "DinoUpgrades")

QB_IMPLEMENT_CLASS(AIslandPlayerState, QB_PACKAGE_GAME, CLASS_None) {
  // Assignable, so content can attach its own handlers beside those bound in code.
  C.Property("OnResourceChanged", &ThisClass::OnResourceChanged, CPF_BlueprintAssignable);
  C.Property("OnCarryingResourceChanged", &ThisClass::OnCarryingResourceChanged, CPF_BlueprintAssignable);
  C.Property("OnInventorySizeChanged", &ThisClass::OnInventorySizeChanged, CPF_BlueprintAssignable);
  C.Property("OnEnergyAmountChanged", &ThisClass::OnEnergyAmountChanged, CPF_BlueprintAssignable);
  C.Property("OnConsumableChanged", &ThisClass::OnConsumableChanged, CPF_BlueprintAssignable);
  C.Property("OnUpgradeAdded", &ThisClass::OnUpgradeAdded, CPF_BlueprintAssignable);
  C.Property("OnUpgradesChanged", &ThisClass::OnUpgradesChanged, CPF_BlueprintAssignable);
  // The Fire method doubles as the replication notification, so it must take no arguments and work
  // from replicated fields alone: on a client nothing else has been updated.
  C.Replicated("ResourceCounts", &ThisClass::ResourceCounts, ERepCondition::None, "FireResourceUpdatedEvent",
               &ThisClass::FireResourceUpdatedEvent);
  C.Replicated("CarriedResources", &ThisClass::CarriedResources, ERepCondition::None, "FireCarryingResourceChanged",
               &ThisClass::FireCarryingResourceChanged);
  // Has no notification: its arrival on a client raises no event, and content reads it through
  // GetRewardClaimable.
  C.Replicated("RewardClaimable", &ThisClass::RewardClaimable);
  C.Replicated("Upgrades", &ThisClass::Upgrades, ERepCondition::None, "FireUpgradeChanged", &ThisClass::FireUpgradeChanged);
  C.Replicated("EnergyAmount", &ThisClass::EnergyAmount, ERepCondition::None, "FireEnergyCountChanged",
               &ThisClass::FireEnergyCountChanged);
  C.Replicated("ActiveConsumableId", &ThisClass::ActiveConsumableId, ERepCondition::None, "FireConsumableChanged",
               &ThisClass::FireConsumableChanged);
  // Declared replicated, never sent: only the server reads it.
  C.Property("PlayerStartName", &ThisClass::PlayerStartName, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("StatManagerComponent", &ThisClass::StatManagerComponent, CPF_Edit);
  // The granting calls: pick-ups, deposits, claims and saved rewards run them on
  // the server, and a client asking directly would grant itself anything.
  UQuarbeltIslandSettings::ClientDebugRule(C.Server("ServerAddUpgrade", &ThisClass::ServerAddUpgrade_Implementation));
  C.Server("ServerApplyUpgradeModifications", &ThisClass::ServerApplyUpgradeModifications_Implementation);
  C.Server("ServerUseActiveConsumable", &ThisClass::ServerUseActiveConsumable_Implementation);
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerChangeConsumable", &ThisClass::ServerChangeConsumable_Implementation));
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerClaimReward", &ThisClass::ServerClaimReward_Implementation));
  UQuarbeltIslandSettings::ClientDebugRule(C.Server("ServerAddEnergy", &ThisClass::ServerAddEnergy_Implementation));
  C.Server("ServerClaimSavedReward", &ThisClass::ServerClaimSavedReward_Implementation);
  C.Server("ServerRemoveCarryingResource", &ThisClass::ServerRemoveCarryingResource_Implementation).Callable();
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerTryAddResourceToCarry", &ThisClass::ServerTryAddResourceToCarry_Implementation).Callable());
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerRemoveResourceById", &ThisClass::ServerRemoveResourceById_Implementation).Callable());
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerAddResourceById", &ThisClass::ServerAddResourceById_Implementation).Callable());
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerAddTemporaryModifier", &ThisClass::ServerAddTemporaryModifier_Implementation));
  C.Function("CanAddUpgrade").Callable();
  C.Function("CanUseConsumable");
  C.Function("GetActiveConsumable").Callable();
  C.Function("GetActiveConsumableId").Callable();
  // Pure functions can be evaluated by content without an execution step, and possibly repeatedly,
  // so they must stay free of side effects.
  C.Function("GetCarriedResource").Pure();
  C.Function("GetDinoUpgrades").Callable();
  C.Function("GetEnergyCount").Pure();
  C.Function("GetFirstCarriedResource").Callable();
  C.Function("GetInventorySize").Pure();
  C.Function("GetRewardClaimable").Pure();
  C.Function("GetStoredResourceCount").Pure();
  C.Function("HasFreeInventorySlot").Pure();
  C.Function("FireResourceUpdatedEvent");
  C.Function("FireCarryingResourceChanged");
  C.Function("FireUpgradeChanged");
  C.Function("FireEnergyCountChanged");
  C.Function("FireConsumableChanged");
  C.Function("FireInventorySizeChanged");
  C.Function("OnDynamicStatsUpdated");
}
