/*
 * Holds the day's tasks and settles claims on them. Methods that change state pass their arguments
 * to QB_REMOTE, and the _Implementation of the same name does the work. A claimed task stays in
 * the available list; an entry with its id in ClaimedTasks is what marks it as taken.
 * CheckClaimTask is the one claim rule, used both for the local player's query and again by the
 * server before it takes the resources and grants the reward.
 */
#include "quarbelt/island/IslandGameState.h"

#include "engine/audio/AudioComponent.h"
#include "engine/gameframework/PlayerController.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/island/IslandPlayerState.h"

void AIslandGameState::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  auto* GI = W ? Cast<UQuarbeltGameInstance>(W->GetGameInstance()) : nullptr;
  if (!IsValid(GI)) return;
  if (UAudioComponent* Music = GI->GetCurrentMusicComponent(); IsValid(Music)) Music->FadeOut(2.f, 0.f);
  GI->ChangeMusic(IslandMusicSound.Get(), 2.f, 0.f);
  // Only the authority writes the count, because it is replicated and clients receive the server's
  // value.
  if (HasAuthority()) CachedDayPassedCount = GI->GetTurnCount();
}

void AIslandGameState::ServerSetCachedDayCount(int32 N) { QB_REMOTE(ServerSetCachedDayCount, N); }
void AIslandGameState::ServerSetCachedDayCount_Implementation(int32 N) { CachedDayPassedCount = N; }
void AIslandGameState::ServerSetCachedMaxDayCount(int32 N) { QB_REMOTE(ServerSetCachedMaxDayCount, N); }
void AIslandGameState::ServerSetCachedMaxDayCount_Implementation(int32 N) { CachedMaxDayCount = N; }
void AIslandGameState::ServerSetCachedMinigameRotation(const std::vector<FName>& R) { QB_REMOTE(ServerSetCachedMinigameRotation, R); }
void AIslandGameState::ServerSetCachedMinigameRotation_Implementation(std::vector<FName> R) { CachedMinigamesRotations = std::move(R); }
void AIslandGameState::ServerSetMiniGame(UMiniGameDataAsset* A) { QB_REMOTE(ServerSetMiniGame, A); }
void AIslandGameState::ServerSetMiniGame_Implementation(TObjectPtr<UMiniGameDataAsset> A) { MiniGameDataAsset = A; }

void AIslandGameState::SetTasks(const std::vector<FDeliveryTask>& T) { QB_REMOTE(SetTasks, T); }
// Claims refer to tasks by id, so they are cleared along with the old list. Adding goes through
// AddTask, which drops invalid and repeated ids: of three tasks where two share an id, the first
// of that pair and the third task remain.
void AIslandGameState::SetTasks_Implementation(std::vector<FDeliveryTask> Tasks) {
  AvailableDeliveryTasks.clear();
  ClaimedTasks.clear();
  for (const FDeliveryTask& T : Tasks) AddTask(T);
}

void AIslandGameState::RemoveTask(const FGuid& Id) { QB_REMOTE(RemoveTask, Id); }
// An unknown id changes nothing. Only the task is taken out; the claim list is not touched.
void AIslandGameState::RemoveTask_Implementation(FGuid Id) {
  auto It = std::find_if(AvailableDeliveryTasks.begin(), AvailableDeliveryTasks.end(),
                         [&](const FDeliveryTask& T) { return T.Id == Id; });
  if (It != AvailableDeliveryTasks.end()) AvailableDeliveryTasks.erase(It);
}

void AIslandGameState::AddTask(const FDeliveryTask& T) { QB_REMOTE(AddTask, T); }
void AIslandGameState::AddTask_Implementation(FDeliveryTask T) {
  // Keeps ids valid and unique in the list, which FindTask relies on when it stops at the first
  // match.
  if (!T.Id.IsValid() || HasTaskId(T.Id)) return;
  AvailableDeliveryTasks.push_back(std::move(T));
}

void AIslandGameState::CallTaskClaimedOnClients(const FGuid& Id, const std::string& P) { QB_REMOTE(CallTaskClaimedOnClients, Id, P); }
// Only notifies listeners; the task and claim lists are left alone.
void AIslandGameState::CallTaskClaimedOnClients_Implementation(FGuid Id, std::string P) { OnTaskClaimed.Broadcast(Id, P); }

// The result points into AvailableDeliveryTasks, so it holds only until that list is next changed.
// Null means there is no such task.
const FDeliveryTask* AIslandGameState::FindTask(const FGuid& Id) const {
  for (const FDeliveryTask& T : AvailableDeliveryTasks)
    if (T.Id == Id) return &T;
  return nullptr;
}

bool AIslandGameState::IsTaskClaimed(const FGuid& Id) const {
  return std::any_of(ClaimedTasks.begin(), ClaimedTasks.end(), [&](const FClaimTaskInfo& C) { return C.TaskId == Id; });
}

int32 AIslandGameState::GetClaimedPlayer(const FGuid& Id) const {
  for (const FClaimTaskInfo& C : ClaimedTasks)
    if (C.TaskId == Id) return C.PlayerId;
  // Stands for a task that nobody has claimed.
  return -1;
}

// Returns a copy, so the caller may keep it across list changes. An unknown id gives a default
// task rather than an error.
FDeliveryTask AIslandGameState::GetTask(const FGuid& Id) const {
  const FDeliveryTask* T = FindTask(Id);
  return T ? *T : FDeliveryTask{};
}

// The order of the tests decides which answer wins: a missing player state or task comes before an
// existing claim, and that before the player's stock and upgrades. With 3 asked, a stock of 2
// gives NotEnoughResources and a stock of 3 passes. A task that asks for nothing passes the
// resource test.
EClaimTaskResult AIslandGameState::CheckClaimTask(const FGuid& Id, AIslandPlayerState* PS) const {
  const FDeliveryTask* T = FindTask(Id);
  if (!IsValid(PS) || !T) return EClaimTaskResult::Unknown;
  if (IsTaskClaimed(Id)) return EClaimTaskResult::AlreadyClaimed;
  // Read only: a check run on a client must not grow its copy of the replicated counts.
  for (const FResourceCount& Ask : T->ResourcesAsked)
    if (PS->GetStoredResourceCount(Ask.ResourceElementId) < Ask.Count) return EClaimTaskResult::NotEnoughResources;
  // An empty upgrade id means the reward carries no upgrade, so the player state is not asked.
  if (!T->Reward.DinoUpgrade.UpgradeId.empty() && !PS->CanAddUpgrade(T->Reward.DinoUpgrade))
    return EClaimTaskResult::UpgradeAlreadyAcquired;
  return EClaimTaskResult::OK;
}

// Gives the local player a preview from this machine's copy of the lists. It reserves nothing, and
// the server decides again when the claim arrives.
EClaimTaskResult AIslandGameState::CheckCurrentPlayerClaimTask(const FGuid& Id) {
  if (!HasTaskId(Id)) return EClaimTaskResult::Unknown;
  UWorld* W = GetWorld();
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;  // the local player
  auto* PS = PC ? PC->GetPlayerState<AIslandPlayerState>() : nullptr;
  return PS ? CheckClaimTask(Id, PS) : EClaimTaskResult::Unknown;
}

void AIslandGameState::ServerClaimTask(const FGuid& Id, AIslandPlayerState* PS) { QB_REMOTE(ServerClaimTask, Id, PS); }
void AIslandGameState::ServerClaimTask_Implementation(FGuid Id, TObjectPtr<AIslandPlayerState> PSPtr) {
  AIslandPlayerState* PS = GetValid(PSPtr);
  // Checked again here because the caller's view may be out of date. When two players claim one
  // task, the first call adds the entry to ClaimedTasks and the second then gets AlreadyClaimed
  // and stops before anything is paid.
  if (CheckClaimTask(Id, PS) != EClaimTaskResult::OK) return;
  const FDeliveryTask* Found = FindTask(Id);
  if (!Found || !PS) return;
  // Copied because the pointer from FindTask is good only while the list stays unchanged, and the
  // calls below go out to the player state.
  const FDeliveryTask Task = *Found;
  // The price is taken before the claim is recorded and the reward granted, all from the same copy
  // of the task.
  for (const FResourceCount& Ask : Task.ResourcesAsked) PS->ServerRemoveResourceById(Ask.ResourceElementId, Ask.Count);
  ClaimedTasks.push_back({Id, PS->GetPlayerId()});
  PS->ServerClaimReward(Task.Reward);
  // Clients broadcast this from OnRep_ClaimedTasks when the list arrives; the server changed the
  // list itself, so it has to tell its own listeners here.
  OnClaimedTasksChanged.Broadcast();
}

// Joins both lists by task id into one snapshot. Claimed tasks are included, and an unclaimed one
// carries false and -1.
std::vector<FDeliveryTaskInfo> AIslandGameState::GetAllAvailableDeliveryTasksInfo() const {
  std::vector<FDeliveryTaskInfo> Out;
  Out.reserve(AvailableDeliveryTasks.size());
  for (const FDeliveryTask& T : AvailableDeliveryTasks) {
    Out.push_back({T, IsTaskClaimed(T.Id), GetClaimedPlayer(T.Id)});
  }
  return Out;
}

// Player states of other types are skipped, so the result can be shorter than PlayerArray.
std::vector<AIslandPlayerState*> AIslandGameState::GetIslandPlayerState() const {
  std::vector<AIslandPlayerState*> Out;
  for (const auto& P : PlayerArray)
    if (auto* I = Cast<AIslandPlayerState>(P.Get())) Out.push_back(I);
  return Out;
}

QB_IMPLEMENT_ENUM(EClaimTaskResult, QB_PACKAGE_GAME, OK, NotEnoughResources, AlreadyClaimed, UpgradeAlreadyAcquired, Unknown)

// Their members are not reflected: only code binds them.
QB_IMPLEMENT_CLASS_DELEGATE(AIslandGameState, FTaskClaimedDelegate, "TaskId", "PlayerId")
QB_IMPLEMENT_CLASS_DELEGATE(AIslandGameState, FClaimedTasksChanged)

QB_IMPLEMENT_CLASS(AIslandGameState, QB_PACKAGE_GAME, CLASS_None) {
  // Lets blueprints read these values but not set them; changes go through the server functions
  // below.
  constexpr uint32 Read = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Replicated("MiniGameDataAsset", &ThisClass::MiniGameDataAsset, ERepCondition::None, "OnRep_MiniGameData",
               &ThisClass::OnRep_MiniGameData);
  C.Replicated("AvailableDeliveryTasks", &ThisClass::AvailableDeliveryTasks, ERepCondition::None, {}, nullptr, Read);
  // The notify is what turns an arriving claim list into OnClaimedTasksChanged on clients.
  C.Replicated("ClaimedTasks", &ThisClass::ClaimedTasks, ERepCondition::None, "OnRep_ClaimedTasks",
               &ThisClass::OnRep_ClaimedTasks, Read);
  C.Property("IslandMusicSound", &ThisClass::IslandMusicSound, CPF_Edit);
  C.Replicated("CachedDayPassedCount", &ThisClass::CachedDayPassedCount, ERepCondition::None, {}, nullptr, Read);
  C.Replicated("CachedMaxDayCount", &ThisClass::CachedMaxDayCount, ERepCondition::None, {}, nullptr, Read);
  C.Replicated("CachedMinigamesRotations", &ThisClass::CachedMinigamesRotations, ERepCondition::None, {}, nullptr, Read);
  C.Property("CanSkipCinematic", &ThisClass::CanSkipCinematic, CPF_None);
  C.Property("MaximumAvailableDeliveryTasks", &ThisClass::MaximumAvailableDeliveryTasks, CPF_Edit | Read);
  C.Server("ServerSetCachedDayCount", &ThisClass::ServerSetCachedDayCount_Implementation).Callable();
  C.Server("ServerSetCachedMaxDayCount", &ThisClass::ServerSetCachedMaxDayCount_Implementation).Callable();
  C.Server("ServerSetCachedMinigameRotation", &ThisClass::ServerSetCachedMinigameRotation_Implementation);
  C.Server("ServerClaimTask", &ThisClass::ServerClaimTask_Implementation);
  C.Server("SetTasks", &ThisClass::SetTasks_Implementation).Callable();
  C.Server("RemoveTask", &ThisClass::RemoveTask_Implementation).Callable();
  C.Server("AddTask", &ThisClass::AddTask_Implementation).Callable();
  C.Server("ServerSetMiniGame", &ThisClass::ServerSetMiniGame_Implementation);
  C.Multicast("CallTaskClaimedOnClients", &ThisClass::CallTaskClaimedOnClients_Implementation);
  C.Function("CheckCurrentPlayerClaimTask").Callable();
  C.Function("GetAllAvailableDeliveryTasksInfo").Callable();
  C.Function("GetClaimedPlayer").Callable();
  C.Function("GetDayCount").Pure();
  C.Function("GetIslandPlayerState").Pure();
  C.Function("GetMaxDayCount").Pure();
  C.Function("GetMinigamesRotations").Pure();
  C.Function("GetTask").Callable();
  C.Function("HasDayEnd").Pure();
  C.Function("HasTaskId").Callable();
  C.Function("IsTaskClaimed").Callable();
  C.Function("LeavingMap").Pure();
  C.Function("OnRep_ClaimedTasks");
  C.Function("OnRep_MiniGameData");
}
