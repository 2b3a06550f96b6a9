/*
 * Turns base values, timed modifiers and the owner's upgrades into the cached stats that the
 * getters read. BeginPlay, a new modifier and an expired one all lead to
 * ServerUpdateCachedStatValues, which rebuilds the caches from the bases, so nothing has to be
 * undone when a modifier ends. Nothing here watches the upgrades, so code that changes them has to
 * ask for the recompute itself. The recompute and the replication notify both raise
 * OnDynamicStatsUpdated.
 */
#include "quarbelt/framework/stats/DinoStatManagerComponent.h"

#include <cmath>

#include "engine/world/Actor.h"
#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/island/IslandPlayerState.h"

UDinoStatManagerComponent::UDinoStatManagerComponent() { PrimaryComponentTick.bCanEverTick = true; }

void UDinoStatManagerComponent::BeginPlay() {
  Super::BeginPlay();
  AActor* Owner = GetOwner();
  // Other machines wait for the replicated values. Until the first recompute
  // CachedWalkMovementSpeed is 0, so GetWalkMovementSpeed returns 0 whatever the multipliers hold.
  if (Owner && Owner->HasAuthority()) ServerUpdateCachedStatValues();
}

void UDinoStatManagerComponent::TickComponent(float DeltaTime) {
  Super::TickComponent(DeltaTime);
  AActor* Owner = GetOwner();
  // Time runs on the authority alone; elsewhere the list changes through replication.
  if (!Owner || !Owner->HasAuthority()) return;
  for (auto& T : TemporaryModifiers)
    if (UTemporaryStatModifier* M = T.Get()) M->Tick(DeltaTime);
  size_t Before = TemporaryModifiers.size();
  // Removes finished entries together with null or invalid ones. All entries have been ticked by
  // now, so erasing cannot make one miss its tick.
  std::erase_if(TemporaryModifiers, [](const TObjectPtr<UTemporaryStatModifier>& T) {
    UTemporaryStatModifier* M = T.Get();
    if (IsValid(M) && !M->IsFinished()) return false;
    if (M) M->MarkAsGarbage();  // nothing else holds an expired entry
    return true;
  });
  // The stats depend on which modifiers are in the list and not on their remaining time, so a
  // recompute is needed only when the list has shrunk.
  if (TemporaryModifiers.size() != Before) ServerUpdateCachedStatValues();
}

void UDinoStatManagerComponent::BeginDestroy() {
  Super::BeginDestroy();
  // The entries live in the transient package: they go with the list.
  for (const auto& T : TemporaryModifiers)
    if (UTemporaryStatModifier* M = T.Get()) M->MarkAsGarbage();
  TemporaryModifiers.clear();
}

// The work is done in the _Implementation method, which is the one registered as the server call
// at the end of the file.
void UDinoStatManagerComponent::ServerAddTemporaryModifier(UStatModifier* M, float D) {
  QB_REMOTE(ServerAddTemporaryModifier, M, D);
}

void UDinoStatManagerComponent::ServerAddTemporaryModifier_Implementation(TObjectPtr<UStatModifier> M, float D) {
  auto* T = NewObject<UTemporaryStatModifier>(GetTransientPackage());
  if (!T) return;
  // A null modifier still makes an entry: it changes no stat, because ApplyModifier skips it, and
  // leaves the list when its time is up.
  T->Init(M.Get(), D);
  TemporaryModifiers.push_back(T);
  ServerUpdateCachedStatValues();
}

void UDinoStatManagerComponent::ServerUpdateCachedStatValues() { QB_REMOTE(ServerUpdateCachedStatValues); }

// Adds one modifier to the caches. The first matching type decides, so a modifier feeds a single
// stat. Amounts add up, while stun is a plain flag: two stuns count as one, and the flag falls
// only when a recompute finds none left. A type without a branch here has no effect, so a new
// modifier class needs one.
void UDinoStatManagerComponent::ApplyModifier(const UStatModifier* M) {
  if (!IsValid(M)) return;
  if (M->IsA<UStunStatModifier>()) CachedStunStatus = true;
  else if (auto* S = Cast<UStaticWalkMovementSpeedStatModifier>(M)) CachedWalkMovementSpeed += S->MovementSpeedModifier;
  else if (auto* G = Cast<UGlobalMovementSpeedMultiplierStatModifier>(M)) CachedGlobalMovementSpeedMultiplier += G->Multiplier;
  else if (auto* W = Cast<UWalkMovementSpeedMultiplierStatModifier>(M)) CachedWalkMovementSpeedMultiplier += W->Multiplier;
  else if (auto* R = Cast<URollMovementSpeedMultiplierStatModifier>(M)) CachedRollMovementSpeedMultiplierMultiplier += R->Multiplier;
  else if (auto* I = Cast<UInventorySizeModifier>(M)) CachedBonusInventorySize += I->InventorySlotAdded;
}

void UDinoStatManagerComponent::ServerUpdateCachedStatValues_Implementation() {
  // Everything is reset first because ApplyModifier only adds; without this each recompute would
  // count the same modifiers again.
  CachedWalkMovementSpeed = BaseWalkMovementSpeed;
  CachedRollMovementSpeedMutiplier = BaseRollMovementSpeedMultiplier;
  CachedStunStatus = false;
  // Multipliers are stored as the bonus over 1, so 0 means unchanged; the getters add the 1.
  CachedGlobalMovementSpeedMultiplier = CachedRollMovementSpeedMultiplierMultiplier = CachedWalkMovementSpeedMultiplier = 0.f;
  CachedBonusInventorySize = 0;
  for (const auto& T : TemporaryModifiers)
    if (UTemporaryStatModifier* M = T.Get()) ApplyModifier(M->GetStatModifier());
  auto* Upgrades = GEngine->GetEngineSubsystem<UDinoUpgradesSubsystem>();
  for (const FDinoUpgrade& U : GetCurrentUpgrades()) {
    UDinoUpgradeDefinition* Def = Upgrades ? Upgrades->GetDefinitionById(U.UpgradeId) : nullptr;
    // An upgrade whose id is not in the catalogue is skipped, and a tier without a modifier gives
    // null, which ApplyModifier ignores.
    if (Def) ApplyModifier(Def->GetModifierByTier(U.CurrentTier));
  }
  // Content values are finite, but sums can overflow; a non-finite stat must never replicate.
  auto Finite = [](float& V, float Fallback) { if (!std::isfinite(V)) V = Fallback; };
  // Falls back to the value each stat has with no modifiers at all. This must come before the
  // broadcast, so that listeners never read a non-finite value.
  Finite(CachedWalkMovementSpeed, BaseWalkMovementSpeed);
  Finite(CachedRollMovementSpeedMutiplier, BaseRollMovementSpeedMultiplier);
  Finite(CachedGlobalMovementSpeedMultiplier, 0.f);
  Finite(CachedRollMovementSpeedMultiplierMultiplier, 0.f);
  Finite(CachedWalkMovementSpeedMultiplier, 0.f);
  OnDynamicStatsUpdated.Broadcast();
}

// Only an island player state has upgrades; with another owner the stats come from the bases and
// the timed modifiers.
std::vector<FDinoUpgrade> UDinoStatManagerComponent::GetCurrentUpgrades() const {
  auto* PS = Cast<AIslandPlayerState>(GetOwnerObject());
  return PS ? PS->GetDinoUpgrades() : std::vector<FDinoUpgrade>{};
}

// Percentages are summed before they are applied, not multiplied with each other. With the base of
// 800, a flat bonus of 50, a walk bonus of 0.25 and a global bonus of 0.25, the result is 1.5 *
// 850 = 1275.
float UDinoStatManagerComponent::GetWalkMovementSpeed() const {
  return (CachedWalkMovementSpeedMultiplier + CachedGlobalMovementSpeedMultiplier + 1.f) * CachedWalkMovementSpeed;
}

// The global bonus is left out here. With the base of 2 and a roll bonus of 0.5 this gives 1.5 * 2
// = 3.
float UDinoStatManagerComponent::GetRollMovementSpeedMultiplier() const {
  return (CachedRollMovementSpeedMultiplierMultiplier + 1.f) * CachedRollMovementSpeedMutiplier;
}

// Its member is not reflected: only code binds it.
QB_IMPLEMENT_CLASS_DELEGATE(UDinoStatManagerComponent, FOnDynamicStatsUpdated)

QB_IMPLEMENT_CLASS(UDinoStatManagerComponent, QB_PACKAGE_GAME, CLASS_None) {
  // Passed as the notify of every cached value, so a machine that receives a change raises the
  // same event as the server's recompute. The modifier list is registered without it: stats are
  // read from the caches, not from the list.
  auto Fire = &ThisClass::FireDynamicStatUpdated;
  const char* N = "FireDynamicStatUpdated";
  C.Replicated("CachedStunStatus", &ThisClass::CachedStunStatus, ERepCondition::None, N, Fire);
  C.Replicated("CachedWalkMovementSpeed", &ThisClass::CachedWalkMovementSpeed, ERepCondition::None, N, Fire);
  C.Replicated("CachedRollMovementSpeedMutiplier", &ThisClass::CachedRollMovementSpeedMutiplier, ERepCondition::None, N, Fire);
  C.Replicated("CachedGlobalMovementSpeedMultiplier", &ThisClass::CachedGlobalMovementSpeedMultiplier, ERepCondition::None, N, Fire);
  C.Replicated("CachedRollMovementSpeedMultiplierMultiplier", &ThisClass::CachedRollMovementSpeedMultiplierMultiplier,
               ERepCondition::None, N, Fire);
  C.Replicated("CachedWalkMovementSpeedMultiplier", &ThisClass::CachedWalkMovementSpeedMultiplier, ERepCondition::None, N, Fire);
  C.Replicated("CachedBonusInventorySize", &ThisClass::CachedBonusInventorySize, ERepCondition::None, N, Fire);
  C.Replicated("TemporaryModifiers", &ThisClass::TemporaryModifiers);  // by value, see FTemporaryStatModifiers
  constexpr uint32 DefaultsReadOnly = CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("BaseWalkMovementSpeed", &ThisClass::BaseWalkMovementSpeed, DefaultsReadOnly);
  C.Property("BaseRollMovementSpeedMultiplier", &ThisClass::BaseRollMovementSpeedMultiplier, DefaultsReadOnly);
  C.Property("BaseInventorySize", &ThisClass::BaseInventorySize, DefaultsReadOnly);
  UQuarbeltIslandSettings::ClientDebugRule(
      C.Server("ServerAddTemporaryModifier", &ThisClass::ServerAddTemporaryModifier_Implementation));
  C.Server("ServerUpdateCachedStatValues", &ThisClass::ServerUpdateCachedStatValues_Implementation);
  C.Function("GetWalkMovementSpeed").Pure();
  C.Function("GetRollMovementSpeedMultiplier").Pure();
  C.Function("GetInventorySize").Pure();
  C.Function("GetIsStuned").Pure();
  C.Function("FireDynamicStatUpdated");
}
