/*
 * Builds delivery tasks, each a resource cost plus a reward, and picks titles for them. Both
 * concrete factories start from a bare task fetched through Execute_GenerateSingleDeliveryTask, so
 * a content override takes part. The default factory then draws resources by difficulty and fills
 * in the reward last, because an energy reward is computed from the cost. Its ids come from engine
 * subsystems, and a missing subsystem leaves its part of the task unfilled. The registration
 * blocks at the end tell reflection about the types and interfaces, which the Execute_ functions
 * query before they call.
 */
#include "quarbelt/island/DeliveryTask.h"

#include "engine/gameframework/Engine.h"
#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"
#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

// Works on its own copy, so the caller's list keeps its order. Uniqueness is by position: an id
// listed twice can be picked twice. With {a, b, c}, a Count of 2 shuffles and keeps the first two,
// 0 or less gives an empty list, and 3 or more returns before any random draw.
std::vector<std::string> PickRandomUniqueStrings(std::vector<std::string> Strings, int32 Count) {
  const int32 N = int32(Strings.size());
  if (Count >= N) return Strings;
  // Each entry swaps with one drawn over the whole array (not only from i on).
  for (int32 i = 0; i < N; ++i) std::swap(Strings[i], Strings[FGameRandom::Index(N)]);
  Strings.resize(Count > 0 ? size_t(Count) : 0);
  return Strings;
}

// Sums in 64 bits so that large counts do not overflow int32. Counts of 2, 3 and 5 give S = 10 and
// Extra = 10 * 2 = 20, so the weight is 10 + 2 = 12. An empty cost weighs 0.
float GetTaskResourceWeight(const FDeliveryTask& Task) {
  int64 S = 0;
  for (const FResourceCount& R : Task.ResourcesAsked) S += R.Count;
  const int64 N = int64(Task.ResourcesAsked.size());
  const int64 Extra = N > 0 ? S * (N - 1) : 0;
  return float(S) + float(Extra) * 0.1f;
}

// Both the reflected class and the C++ cast must agree that O is a factory. The call is virtual,
// so an override runs in place of the native body.
FDeliveryTask IDeliveryTaskFactory::Execute_GenerateSingleDeliveryTask(UObject* O) {
  auto* F = IsValid(O) && O->GetClass()->ImplementsInterface(UDeliveryTaskFactory::StaticClass())
                ? dynamic_cast<IDeliveryTaskFactory*>(O) : nullptr;
  return F ? F->GenerateSingleDeliveryTask() : FDeliveryTask{};
}

std::vector<FDeliveryTask> IDeliveryTaskFactory::Execute_GenerateDeliveryTaskBulk(UObject* O) {
  auto* F = IsValid(O) && O->GetClass()->ImplementsInterface(UDeliveryTaskFactory::StaticClass())
                ? dynamic_cast<IDeliveryTaskFactory*>(O) : nullptr;
  return F ? F->GenerateDeliveryTaskBulk() : std::vector<FDeliveryTask>{};
}

std::string ITaskNameGenerator::Execute_GenerateTaskName(UObject* O, const FDeliveryTask& Task) {
  auto* G = IsValid(O) && O->GetClass()->ImplementsInterface(UTaskNameGenerator::StaticClass())
                ? dynamic_cast<ITaskNameGenerator*>(O) : nullptr;
  return G ? G->GenerateTaskName(Task) : std::string();
}

// The id is the only field set here, new on every call. Claims and the task window's entries are
// keyed by it, so an override has to supply a distinct one too.
FDeliveryTask UAbstractIslandTaskFactory::GenerateSingleDeliveryTask_Implementation() {
  FDeliveryTask T;
  T.Id = FGuid::NewGuid();
  return T;
}

FDeliveryTask UAbstractIslandTaskFactory::GenerateDeliveryTask(ETaskTemplateType, ETaskDifficulty) {
  // The qualified name bypasses virtual dispatch: this base version runs no override, and it
  // ignores type and difficulty.
  return UAbstractIslandTaskFactory::GenerateSingleDeliveryTask_Implementation();
}

namespace {
UResourceElementManagerSubsystem* Resources() { return GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>(); }
UConsumableDefinitionManagerSubsystem* Consumables() {
  return GEngine->GetEngineSubsystem<UConsumableDefinitionManagerSubsystem>();
}
UDinoUpgradesSubsystem* Upgrades() { return GEngine->GetEngineSubsystem<UDinoUpgradesSubsystem>(); }

// Kinds is how many different resources a task asks for; Min and Max bound the count drawn for
// each one.
struct FCostRule {
  int32 Kinds, Min, Max;
};
FCostRule CostRuleOf(ETaskDifficulty D) {
  switch (D) {
    case ETaskDifficulty::Easy: return {1, 1, 2};
    case ETaskDifficulty::Medium: return {2, 1, 4};
    case ETaskDifficulty::Hard: return {3, 2, 5};
  }
  // Reached only by a value outside the enum, which is then priced as Easy.
  return {1, 1, 2};
}

// Adds to the cost without clearing it, so a second call on the same task may list a resource
// twice. If there are fewer ids than Kinds, each of them is asked for; with no ids the cost stays
// as it was.
void AppendCost(FDeliveryTask& Task, const std::vector<std::string>& AllIds, FCostRule Rule) {
  const int32 Kinds = FGameRandom::RangeInt(Rule.Kinds, Rule.Kinds);  // always one draw, so sequences line up
  for (const std::string& Id : PickRandomUniqueStrings(AllIds, Kinds))
    Task.ResourcesAsked.push_back({Id, FGameRandom::RangeInt(Rule.Min, Rule.Max)});
}

// Converts by number, Easy to 0 and Hard to 2, so renumbering ETaskDifficulty would silently
// change the tiers handed out.
EUpgradeTier TierOf(ETaskDifficulty D) { return EUpgradeTier(uint8(D)); }
}  // namespace

void UDefaultIslandDeliveryTaskFactory::AddResourceRequirements(FDeliveryTask& Task, ETaskDifficulty Difficulty) {
  UResourceElementManagerSubsystem* R = Resources();
  if (!R) return;
  AppendCost(Task, R->GetAllResourceElementsIds(), CostRuleOf(Difficulty));
}

FDeliveryTask UDefaultIslandDeliveryTaskFactory::GenerateDeliveryTask(ETaskTemplateType Type, ETaskDifficulty Difficulty) {
  FDeliveryTask Task = Execute_GenerateSingleDeliveryTask(this);
  AddResourceRequirements(Task, Difficulty);
  UConsumableDefinitionManagerSubsystem* C = Consumables();
  // Without either manager the task goes back with its reward untouched, whatever the type.
  if (!Resources() || !C) return Task;
  switch (Type) {
    case ETaskTemplateType::Energy:
      // Needs the cost to be in place already. A weight of 12 gives 240 energy; fractions are cut
      // off, and a task that asks for nothing pays 0.
      Task.Reward.RewardedEnergyAmount = int32(20.f * GetTaskResourceWeight(Task));
      break;
    case ETaskTemplateType::Consumable: {
      std::vector<std::string> Ids = C->GetAllConsumablesIds();
      // The drawn index is used only when there are ids; an empty catalogue leaves the reward id
      // empty.
      int32 i = FGameRandom::Index(int32(Ids.size()));
      Task.Reward.RewardedConsumableId = Ids.empty() ? std::string() : Ids[i];
      break;
    }
    case ETaskTemplateType::Upgrade: {
      UDinoUpgradesSubsystem* U = Upgrades();
      std::vector<std::string> Ids = U ? U->GetAllUpgradeIds() : std::vector<std::string>{};
      int32 i = FGameRandom::Index(int32(Ids.size()));
      // The tier is set even when no upgrade id was found, so a reader has to look at the id as
      // well.
      Task.Reward.DinoUpgrade = {Ids.empty() ? std::string() : Ids[i], TierOf(Difficulty)};
      break;
    }
  }
  return Task;
}

// Makes three energy tasks, then one per consumable, then three per upgrade. With 4 consumables
// and 2 upgrades that is 3 + 4 + 6 = 13 tasks, in that order.
std::vector<FDeliveryTask> UDefaultIslandDeliveryTaskFactory::GenerateDeliveryTaskBulk_Implementation() {
  std::vector<FDeliveryTask> Out;
  for (ETaskDifficulty D : {ETaskDifficulty::Easy, ETaskDifficulty::Medium, ETaskDifficulty::Hard})
    Out.push_back(GenerateDeliveryTask(ETaskTemplateType::Energy, D));
  UResourceElementManagerSubsystem* R = Resources();
  // The resource ids are read once for the whole set, so a day costs one pass per task.
  const std::vector<std::string> ResourceIds = R ? R->GetAllResourceElementsIds() : std::vector<std::string>{};
  if (UConsumableDefinitionManagerSubsystem* C = Consumables()) {
    for (const std::string& Id : C->GetAllConsumablesIds()) {
      FDeliveryTask Task = Execute_GenerateSingleDeliveryTask(this);
      // Consumables have no difficulty here; the fixed rule equals the Medium one. Without the
      // resource manager the task is still offered, at no cost.
      if (R) AppendCost(Task, ResourceIds, {2, 1, 4});
      Task.Reward.RewardedConsumableId = Id;
      Out.push_back(std::move(Task));
    }
  }
  if (UDinoUpgradesSubsystem* U = Upgrades()) {
    for (const std::string& Id : U->GetAllUpgradeIds()) {
      for (ETaskDifficulty D : {ETaskDifficulty::Easy, ETaskDifficulty::Medium, ETaskDifficulty::Hard}) {
        FDeliveryTask Task = Execute_GenerateSingleDeliveryTask(this);
        if (R) AppendCost(Task, ResourceIds, CostRuleOf(D));
        Task.Reward.DinoUpgrade = {Id, TierOf(D)};
        Out.push_back(std::move(Task));
      }
    }
  }
  return Out;
}

FDeliveryTask UDemoIslandDeliveryTaskFactory::GenerateDeliveryTask(ETaskTemplateType, ETaskDifficulty) {
  return Execute_GenerateSingleDeliveryTask(this);
}

// Always a single task with a fixed name and cost; the reward stays as the bare task had it.
std::vector<FDeliveryTask> UDemoIslandDeliveryTaskFactory::GenerateDeliveryTaskBulk_Implementation() {
  FDeliveryTask T = Execute_GenerateSingleDeliveryTask(this);
  T.Name = "Energy Task - Easy";
  T.ResourcesAsked.push_back({"Wood_R", 1});
  return {T};
}

URandomTaskNameGenerator::URandomTaskNameGenerator()
    : TaskNames{"Build a shelf for me",  "Just need these resources", "To save the universe",
                "A classic Fedex quest", "HELP !",                    "I love Minecraft"} {}

// The task plays no part in the choice, so several tasks may get the same title. An emptied list
// gives an empty name instead of an index into nothing.
std::string URandomTaskNameGenerator::GenerateTaskName_Implementation(const FDeliveryTask&) {
  if (TaskNames.empty()) return {};
  return TaskNames[FGameRandom::Index(int32(TaskNames.size()))];
}

QB_IMPLEMENT_ENUM(ETaskDifficulty, QB_PACKAGE_GAME, Easy, Medium, Hard)
QB_IMPLEMENT_ENUM(ETaskTemplateType, QB_PACKAGE_GAME, Energy, Consumable, Upgrade)

static constexpr uint32 Read = CPF_BlueprintVisible | CPF_BlueprintReadOnly;

QB_IMPLEMENT_STRUCT(FDeliveryTask, QB_PACKAGE_GAME) {
  S.Property("Id", &FDeliveryTask::Id, Read);
  S.Property("Name", &FDeliveryTask::Name, Read);
  S.Property("ResourcesAsked", &FDeliveryTask::ResourcesAsked, Read | CPF_Edit);
  S.Property("Reward", &FDeliveryTask::Reward, Read);
}
QB_IMPLEMENT_STRUCT(FDeliveryTaskInfo, QB_PACKAGE_GAME) {
  S.Property("Task", &FDeliveryTaskInfo::Task, Read);
  S.Property("isClaimed", &FDeliveryTaskInfo::isClaimed, Read);
  S.Property("ClaimedPlayerId", &FDeliveryTaskInfo::ClaimedPlayerId, Read);
}
QB_IMPLEMENT_STRUCT(FClaimTaskInfo, QB_PACKAGE_GAME) {
  S.Property("TaskId", &FClaimTaskInfo::TaskId, Read);
  S.Property("PlayerId", &FClaimTaskInfo::PlayerId, Read);
}

QB_IMPLEMENT_CLASS(UDeliveryTaskFactory, QB_PACKAGE_GAME, CLASS_Interface) {
  C.Function("GenerateSingleDeliveryTask", EFunctionKind::Event).Callable();
  C.Function("GenerateDeliveryTaskBulk", EFunctionKind::Event).Callable();
}
QB_IMPLEMENT_CLASS(UAbstractIslandTaskFactory, QB_PACKAGE_GAME, CLASS_Abstract) {
  // ImplementsInterface relies on this entry: inheriting IDeliveryTaskFactory in C++ alone would
  // make the Execute_ functions return defaults.
  C.Interface(UDeliveryTaskFactory::StaticClass());
}
QB_IMPLEMENT_CLASS(UDefaultIslandDeliveryTaskFactory, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(UDemoIslandDeliveryTaskFactory, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(UTaskNameGenerator, QB_PACKAGE_GAME, CLASS_Interface) {
  C.Function("GenerateTaskName", EFunctionKind::Event).Callable();
}
QB_IMPLEMENT_CLASS(UAbstractTaskNameGenerator, QB_PACKAGE_GAME, CLASS_Abstract) {
  // As with the factories, Execute_GenerateTaskName finds generators through this entry.
  C.Interface(UTaskNameGenerator::StaticClass());
}
QB_IMPLEMENT_CLASS(URandomTaskNameGenerator, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("TaskNames", &ThisClass::TaskNames, CPF_None);
}
