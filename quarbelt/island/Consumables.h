/*
 * Declares the data and the objects that a use passes through. A table row links an id to a
 * definition, the definition holds the behaviour and its cool-down, and the subsystem finds one
 * from the other. The component on an actor starts a use and hands the behaviour a context saying
 * who used it, where and in which direction.
 */
#pragma once
// Consumables: a one-slot power a player holds on the island. The catalogue
// maps ids to definitions; a definition's behaviour (content) does the work,
// once on the server and once on every machine; a cool-down follows each use.
#include "engine/assets/DataAsset.h"
#include "engine/assets/DataTable.h"
#include "engine/gameframework/Engine.h"
#include "engine/assets/Texture2D.h"
#include "engine/world/ActorComponent.h"
#include "engine/world/World.h"
#include "quarbelt/framework/QuarbeltModule.h"

class AActor;
class AIslandDinoCharacter;

// Filled on the server and sent to the clients by value, except World, which each machine sets for
// itself.
struct FConsumableUsageContext {
  QB_STRUCT(FConsumableUsageContext)
  TObjectPtr<UWorld> World;
  FVector UsageDirection;
  FVector UsagePosition;
  TObjectPtr<AIslandDinoCharacter> DinoUser;  // the island dinosaur that used it, if one did
};

class UConsumableBehaviour : public UObject {
 public:
  QB_CLASS(UConsumableBehaviour, UObject)
  UWorld* GetWorld() const override { return World.Get(); }
  // The component calls these two entry points, which record the world and then raise the matching
  // content event.
  virtual void ConsumeOnServer(const FConsumableUsageContext& UsageContext);
  virtual void ConsumeOnClients(const FConsumableUsageContext& UsageContext);

 protected:
  // Content events.
  virtual void OnConsumedOnServer(const FConsumableUsageContext& UsageContext) {}
  // Runs on every machine, so a change that must happen once belongs in OnConsumedOnServer.
  virtual void OnConsumedOnClients(const FConsumableUsageContext& UsageContext) {}
  // World of the latest use; null until the first one.
  TObjectPtr<UWorld> World;
};

// A behaviour that does nothing, for trying the use and cool-down flow.
class UDebugConsumableBehaviour : public UConsumableBehaviour {
 public:
  QB_CLASS(UDebugConsumableBehaviour, UConsumableBehaviour)
};

class UConsumableDefinition : public UDataAsset {
 public:
  QB_CLASS(UConsumableDefinition, UDataAsset)
  TObjectPtr<UConsumableBehaviour> ConsumableBehaviour;
  std::string DisplayName;
  TObjectPtr<UTexture2D> Icon;
  // In seconds, as tick time is subtracted from it; 0 means no wait.
  float CoolDown = 0.f;
};

struct FConsumableDefinitionRow : public FTableRowBase {
  QB_STRUCT(FConsumableDefinitionRow)
  using Super = FTableRowBase;
  std::string Id;
  // A soft reference, so a row can name its asset without keeping it loaded.
  TSoftObjectPtr<UConsumableDefinition> ConsumableDefinition;
};

class UConsumableDefinitionManagerSubsystem : public UEngineSubsystem {
 public:
  QB_CLASS(UConsumableDefinitionManagerSubsystem, UEngineSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;

  bool ConsumableExists(const std::string& ConsumableId) const;
  std::vector<UConsumableDefinition*> GetAllConsumables() const;
  std::vector<std::string> GetAllConsumablesIds() const;
  UConsumableDefinition* GetConsumableDefinitionById(const std::string& Id) const;
  // The reverse lookup, from a definition back to its id.
  std::string GetConsumableId(const UConsumableDefinition* ResourceElement) const;
  std::string GetRandomConsumable() const;
  std::vector<std::string> GetRandomConsumableIds(int32 ConsumableCount) const;

  TObjectPtr<UDataTable> ConsumableIdsDataTable;
};

class UConsumableInteratorComponent : public UActorComponent {
 public:
  QB_CLASS(UConsumableInteratorComponent, UActorComponent)
  UConsumableInteratorComponent();

  void TickComponent(float DeltaTime) override;

  void ServerConsumeConsumable();
  virtual void ServerConsumeConsumable_Implementation();
  void ClientsConsumeConsumable(UConsumableDefinition* ConsumableDefinition, const FConsumableUsageContext& ConsumableUsageContext);
  virtual void ClientsConsumeConsumable_Implementation(TObjectPtr<UConsumableDefinition> ConsumableDefinition,
                                                       FConsumableUsageContext ConsumableUsageContext);
  float GetCdPercent() const { return CDInPercent; }

  // Seconds left before the next use, counted on the authority only.
  float currentConsumableCooldown = 0.f;
  // CoolDown of the definition last looked up for a use, and the divisor for CDInPercent.
  float ConsumableCooldownMax = 1.f;

 protected:
  // Share of the cool-down still left: 1 just after a use, about 0 when ready.
  float CDInPercent = 0.f;
};
