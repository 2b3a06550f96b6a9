#pragma once
// Delivery tasks: a cost in stored resources and a reward. A factory makes a
// day's set, a name generator titles them; both are interfaces whose functions
// content may override (the native implementation runs otherwise).
#include "engine/core/Guid.h"
#include "quarbelt/framework/IslandPlayerTypes.h"

enum class ETaskDifficulty : uint8 { Easy = 0, Medium = 1, Hard = 2 };
QB_DECLARE_ENUM(ETaskDifficulty)
enum class ETaskTemplateType : uint8 { Energy = 0, Consumable = 1, Upgrade = 2 };
QB_DECLARE_ENUM(ETaskTemplateType)

struct FDeliveryTask {
  QB_STRUCT(FDeliveryTask)
  FGuid Id;
  std::string Name;
  std::vector<FResourceCount> ResourcesAsked;
  FReward Reward;
  bool operator==(const FDeliveryTask&) const = default;
};

struct FDeliveryTaskInfo {
  QB_STRUCT(FDeliveryTaskInfo)
  FDeliveryTask Task;
  bool isClaimed = false;
  int32 ClaimedPlayerId = -1;  // -1 while unclaimed
};

struct FClaimTaskInfo {
  QB_STRUCT(FClaimTaskInfo)
  FGuid TaskId;
  int32 PlayerId = 0;
  bool operator==(const FClaimTaskInfo&) const = default;
};

// Count distinct entries in random order; every entry, in order, when Count is
// not smaller than the array.
std::vector<std::string> PickRandomUniqueStrings(std::vector<std::string> Strings, int32 Count);
// One kind is worth its count; every further kind adds ten per cent of the total.
float GetTaskResourceWeight(const FDeliveryTask& Task);

class UDeliveryTaskFactory : public UObject {
 public:
  QB_CLASS(UDeliveryTaskFactory, UObject)
};

class IDeliveryTaskFactory {
 public:
  virtual ~IDeliveryTaskFactory() = default;
  // Content events; a content subclass overrides them to replace the native body.
  virtual FDeliveryTask GenerateSingleDeliveryTask() { return GenerateSingleDeliveryTask_Implementation(); }
  virtual std::vector<FDeliveryTask> GenerateDeliveryTaskBulk() { return GenerateDeliveryTaskBulk_Implementation(); }
  virtual FDeliveryTask GenerateSingleDeliveryTask_Implementation() { return {}; }
  virtual std::vector<FDeliveryTask> GenerateDeliveryTaskBulk_Implementation() { return {}; }

  // Through whatever the object's class provides; empty when it is no factory.
  static FDeliveryTask Execute_GenerateSingleDeliveryTask(UObject* O);
  static std::vector<FDeliveryTask> Execute_GenerateDeliveryTaskBulk(UObject* O);
};

class UAbstractIslandTaskFactory : public UObject, public IDeliveryTaskFactory {
 public:
  QB_CLASS(UAbstractIslandTaskFactory, UObject)
  FDeliveryTask GenerateSingleDeliveryTask_Implementation() override;
  virtual FDeliveryTask GenerateDeliveryTask(ETaskTemplateType TemplateType, ETaskDifficulty Difficulty);
};

class UDefaultIslandDeliveryTaskFactory : public UAbstractIslandTaskFactory {
 public:
  QB_CLASS(UDefaultIslandDeliveryTaskFactory, UAbstractIslandTaskFactory)
  FDeliveryTask GenerateDeliveryTask(ETaskTemplateType TemplateType, ETaskDifficulty Difficulty) override;
  std::vector<FDeliveryTask> GenerateDeliveryTaskBulk_Implementation() override;
  static void AddResourceRequirements(FDeliveryTask& Task, ETaskDifficulty Difficulty);
};

class UDemoIslandDeliveryTaskFactory : public UAbstractIslandTaskFactory {
 public:
  QB_CLASS(UDemoIslandDeliveryTaskFactory, UAbstractIslandTaskFactory)
  FDeliveryTask GenerateDeliveryTask(ETaskTemplateType TemplateType, ETaskDifficulty Difficulty) override;
  std::vector<FDeliveryTask> GenerateDeliveryTaskBulk_Implementation() override;
};

class UTaskNameGenerator : public UObject {
 public:
  QB_CLASS(UTaskNameGenerator, UObject)
};

class ITaskNameGenerator {
 public:
  virtual ~ITaskNameGenerator() = default;
  virtual std::string GenerateTaskName(const FDeliveryTask& Task) { return GenerateTaskName_Implementation(Task); }
  virtual std::string GenerateTaskName_Implementation(const FDeliveryTask& Task) { return {}; }
  static std::string Execute_GenerateTaskName(UObject* O, const FDeliveryTask& Task);
};

class UAbstractTaskNameGenerator : public UObject, public ITaskNameGenerator {
 public:
  QB_CLASS(UAbstractTaskNameGenerator, UObject)
};

class URandomTaskNameGenerator : public UAbstractTaskNameGenerator {
 public:
  QB_CLASS(URandomTaskNameGenerator, UAbstractTaskNameGenerator)
  URandomTaskNameGenerator();
  std::string GenerateTaskName_Implementation(const FDeliveryTask& Task) override;
  std::vector<std::string> TaskNames;
};
