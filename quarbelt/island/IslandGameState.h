/*
 * Declares the state that the server writes and the other machines read through replication. Tasks
 * and claims are separate lists joined by task id, so whether a task is free is always worked out
 * from both. The remote calls come in pairs, a method to call and a virtual _Implementation that
 * holds the effect and can be overridden.
 */
#pragma once
// The island map's game state: the day's delivery tasks and the claims on
// them, the claim rule, and the day counters and coming minigame mirrored for
// every machine. Claims are settled on the server; everyone learns of them
// when the replicated claim list arrives.
#include "engine/assets/SoundBase.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/DeliveryTask.h"

class AIslandPlayerState;

// OK is the only answer that lets a claim proceed. Unknown covers both a task that is not in the
// list and a player state that is missing.
enum class EClaimTaskResult : uint8 { OK = 0, NotEnoughResources = 1, AlreadyClaimed = 2, UpgradeAlreadyAcquired = 3, Unknown = 4 };
QB_DECLARE_ENUM(EClaimTaskResult)

class AIslandGameState : public ACustomGameState {
 public:
  QB_CLASS(AIslandGameState, ACustomGameState)
  inline static const FName DayEnd{"DayEnd"};

  QB_DYNAMIC_MULTICAST_DELEGATE(FTaskClaimedDelegate, const FGuid&, const std::string&);
  QB_DYNAMIC_MULTICAST_DELEGATE(FClaimedTasksChanged);
  // Carries the task and player ids and fires from the multicast call, separately from the claim
  // list.
  FTaskClaimedDelegate OnTaskClaimed;
  // Carries no data, so listeners read the lists again. It fires on the server after a claim and
  // on clients when the claim list replicates.
  FClaimedTasksChanged OnClaimedTasksChanged;

  void BeginPlay() override;

  void ServerSetCachedDayCount(int32 newDayCount);
  virtual void ServerSetCachedDayCount_Implementation(int32 newDayCount);
  void ServerSetCachedMaxDayCount(int32 newMaxDayCount);
  virtual void ServerSetCachedMaxDayCount_Implementation(int32 newMaxDayCount);
  void ServerSetCachedMinigameRotation(const std::vector<FName>& NewMinigamesRotation);
  virtual void ServerSetCachedMinigameRotation_Implementation(std::vector<FName> NewMinigamesRotation);
  void ServerClaimTask(const FGuid& TaskId, AIslandPlayerState* PlayerState);
  virtual void ServerClaimTask_Implementation(FGuid TaskId, TObjectPtr<AIslandPlayerState> PlayerState);
  void SetTasks(const std::vector<FDeliveryTask>& Tasks);
  virtual void SetTasks_Implementation(std::vector<FDeliveryTask> Tasks);
  void RemoveTask(const FGuid& TaskId);
  virtual void RemoveTask_Implementation(FGuid TaskId);
  void AddTask(const FDeliveryTask& Task);
  virtual void AddTask_Implementation(FDeliveryTask Task);
  // Null is a normal argument: the game mode passes it when no minigame is coming.
  void ServerSetMiniGame(UMiniGameDataAsset* dataAsset);
  virtual void ServerSetMiniGame_Implementation(TObjectPtr<UMiniGameDataAsset> dataAsset);
  // The player id is the player's stable unique id.
  void CallTaskClaimedOnClients(const FGuid& TaskId, const std::string& PlayerId);
  virtual void CallTaskClaimedOnClients_Implementation(FGuid TaskId, std::string PlayerId);

  EClaimTaskResult CheckCurrentPlayerClaimTask(const FGuid& TaskId);
  // Changes nothing, so it can serve as a preview on a client as well as the gate on the server.
  EClaimTaskResult CheckClaimTask(const FGuid& TaskId, AIslandPlayerState* PlayerState) const;
  std::vector<FDeliveryTaskInfo> GetAllAvailableDeliveryTasksInfo() const;
  // Days already ended, not the number of the running day. EndDay raises only the game instance's
  // count, so during the "DayEnd" hold this still shows the earlier value.
  int32 GetDayCount() const { return CachedDayPassedCount; }
  std::vector<AIslandPlayerState*> GetIslandPlayerState() const;
  int32 GetMaxDayCount() const { return CachedMaxDayCount; }
  std::vector<FName> GetMinigamesRotations() const { return CachedMinigamesRotations; }
  FDeliveryTask GetTask(const FGuid& TaskId) const;
  bool HasDayEnd() const { return GetMatchState() == DayEnd; }
  bool IsTaskClaimed(const FGuid& TaskId) const;
  // Refers to the live list, so iterators and element pointers do not survive a change to it;
  // GetTask gives a copy instead.
  const std::vector<FDeliveryTask>& GetAvailableDeliveryTasks() const { return AvailableDeliveryTasks; }
  const std::vector<FClaimTaskInfo>& GetClaimedTasks() const { return ClaimedTasks; }
  UMiniGameDataAsset* GetMiniGameDataAsset() const { return MiniGameDataAsset.Get(); }

  TObjectPtr<USoundBase> IslandMusicSound;
  bool CanSkipCinematic = false;
  int32 MaximumAvailableDeliveryTasks = 0;

 protected:
  int32 GetClaimedPlayer(const FGuid& TaskId) const;
  bool HasTaskId(const FGuid& TaskId) const { return FindTask(TaskId) != nullptr; }
  bool LeavingMap() const { return GetMatchState() == MatchState::LeavingMap; }
  const FDeliveryTask* FindTask(const FGuid& TaskId) const;
  void OnRep_ClaimedTasks() { OnClaimedTasksChanged.Broadcast(); }
  void OnRep_MiniGameData() {}

  TObjectPtr<UMiniGameDataAsset> MiniGameDataAsset;
  std::vector<FDeliveryTask> AvailableDeliveryTasks;
  // Grows by one entry for each successful claim and is emptied when SetTasks brings in a new
  // list.
  std::vector<FClaimTaskInfo> ClaimedTasks;
  int32 CachedDayPassedCount = 0;
  int32 CachedMaxDayCount = 0;
  std::vector<FName> CachedMinigamesRotations;
};
