/*
 * Carries a player's profile, ready flag, score and island data between the owning client, the
 * server and the other machines. A plain method sends the call, its _Implementation does the work
 * on the side named in the registration at the bottom, and replication brings the result to the
 * others, whose OnRep methods announce it. The server gets no such notification from its own
 * writes, so its code broadcasts directly. Profiles and scores coming from a client are checked on
 * the server before they are stored.
 */
#include "quarbelt/framework/modes/CustomPlayerState.h"

#include "engine/core/StringUtil.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/PlayerController.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"

ACustomPlayerState::ACustomPlayerState() { NetUpdateFrequency = 100.f; }

void ACustomPlayerState::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  if (!W) return;
  APlayerController* PC = W->GetFirstPlayerController();
  // Only the player state of this machine's first controller loads the saved profile; the copies
  // that stand for other players get theirs through replication.
  if (!PC || PC->GetPlayerState() != this) return;
  UGameInstance* GI = W->GetGameInstance();
  UPlayerProfilSubSystem* Profiles = GI ? GI->GetSubsystem<UPlayerProfilSubSystem>() : nullptr;
  if (!Profiles) return;
  SetMyPlayerProfil(Profiles->GetPlayerProfil());
  // Later edits of the profile take the same path as this first one.
  Profiles->OnPlayerProfil.AddDynamic(this, &ACustomPlayerState::SetMyPlayerProfil);
}

// Stores and announces the profile locally before sending it, because the replicated PlayerProfil
// skips its owner: the server's copy does not come back here.
void ACustomPlayerState::SetMyPlayerProfil(FPlayerProfil P) {
  PlayerProfil = P;
  OnRep_PlayerProfil();
  ClientSendPlayerProfil(PlayerProfil);
}

void ACustomPlayerState::ClientSendPlayerProfil(FPlayerProfil P) { QB_REMOTE(ClientSendPlayerProfil, P); }

// Runs on the server, despite the name: it is registered as a server call. What it stores is what
// the other players receive.
void ACustomPlayerState::ClientSendPlayerProfil_Implementation(FPlayerProfil P) {
  // The host's own profile comes from its own save; anything from a client is checked.
  APlayerController* PC = Cast<APlayerController>(GetOwner());
  PlayerProfil = (PC && PC->IsLocalController()) ? P : SanitizeClientProfil(P);
  OnRep_PlayerProfil();
}

FPlayerProfil ACustomPlayerState::SanitizeClientProfil(const FPlayerProfil& In) const {
  FPlayerProfil Out = In;
  Out.Pseudo = qb::SanitizeName(In.Pseudo, MaxPseudoBytes, UPlayerProfilSubSystem::DefaultPseudo);
  UWorld* W = GetWorld();
  UGameInstance* GI = W ? W->GetGameInstance() : nullptr;
  USkinSubSystem* Skins = GI ? GI->GetSubsystem<USkinSubSystem>() : nullptr;
  if (!Skins) return Out;
  FSkinPlayerDTO Default = Skins->GetDefaultSkinPlayerDTO();
  // A reference into Out, so the replacements below land in the returned copy.
  FSkinPlayerDTO& S = Out.SkinProfile;
  if (!Skins->GetBodySkinById(S.BodySkinId)) S.BodySkinId = Default.BodySkinId;
  if (!Skins->GetHeadSkinById(S.HeadSkinId)) S.HeadSkinId = Default.HeadSkinId;
  // An empty accessory id is a valid choice and is kept; only an id that is filled in but unknown
  // falls back to the default. The body and head ids above have no such exception.
  if (!S.HeadAccessoryId.empty() && !Skins->GetHeadAccessoryById(S.HeadAccessoryId)) S.HeadAccessoryId = Default.HeadAccessoryId;
  if (!S.BodyAccessoryId.empty() && !Skins->GetBodyAccessoryById(S.BodyAccessoryId)) S.BodyAccessoryId = Default.BodyAccessoryId;
  return Out;
}

// Also called directly wherever the profile is set. The name is read back through GetPlayerName,
// so listeners hear the name as the base class holds it.
void ACustomPlayerState::OnRep_PlayerProfil() {
  OnPlayerProfilUpdated.Broadcast(PlayerProfil);
  SetPlayerName(PlayerProfil.Pseudo);
  OnPlayerName.Broadcast(GetPlayerName());
}

void ACustomPlayerState::OnRep_PlayerName() {
  Super::OnRep_PlayerName();
  OnPlayerName.Broadcast(GetPlayerName());
}

// Makes a round trip: registered as a client call, it runs on the owning client, which then asks
// the server through ServerSetIsReady. The flag itself changes only in the server's
// implementation.
void ACustomPlayerState::SetIsReady(bool v) { QB_REMOTE(SetIsReady, v); }
void ACustomPlayerState::SetIsReady_Implementation(bool v) { ServerSetIsReady(v); }
void ACustomPlayerState::ServerSetIsReady(bool v) { QB_REMOTE(ServerSetIsReady, v); }
void ACustomPlayerState::ServerSetIsReady_Implementation(bool v) {
  isReady = v;
  // Announces the change on the server; machines that receive the flag do so in OnRep_IsReady.
  OnReady.Broadcast(v);
}
void ACustomPlayerState::OnRep_IsReady() { OnReady.Broadcast(isReady); }

void ACustomPlayerState::ServerUpdateScore(float S) { QB_REMOTE(ServerUpdateScore, S); }
void ACustomPlayerState::ServerUpdateScore_Implementation(float S) {
  // Checked here as well as at the door, since server code calling this method does not come in as
  // a client's request. A refused score leaves the old one in place and announces nothing.
  if (!CanTakeScore(S)) return;
  PlayerScore = S;
  OnScoreUpdate.Broadcast(S);
}
bool ACustomPlayerState::CanTakeScoreFromOwner(float S) const {
  UWorld* W = GetWorld();
  auto* GM = W ? Cast<ACustomGameMode>(W->GetAuthGameMode()) : nullptr;
  // The mode's permission is asked first; without a custom game mode the score is refused.
  return GM && GM->TakesScoresFromPlayers() && CanTakeScore(S);
}
bool ACustomPlayerState::CanTakeScore(float S) const {
  // NaN and infinities are turned away before they can be stored and replicated.
  if (!std::isfinite(S)) return false;
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
  return GS && GS->AcceptsPlayerScores();
}
void ACustomPlayerState::OnRep_PlayerScore() { OnScoreUpdate.Broadcast(PlayerScore); }

void ACustomPlayerState::ServerSetCachedPlayerIndex(int32 I) { QB_REMOTE(ServerSetCachedPlayerIndex, I); }
void ACustomPlayerState::ServerSetCachedPlayerIndex_Implementation(int32 I) { CachedPlayerIndex = I; }

void ACustomPlayerState::OnRep_IslandPlayer() { OnIslandDataUpdated.Broadcast(IslandData); }

void ACustomPlayerState::CopyProperties(APlayerState* NewPS) {
  Super::CopyProperties(NewPS);
  // The new state decides what to do with the data: the base version of
  // ReceiveTravellingIslandData ignores it, and a subclass overrides it to keep it.
  if (auto* Custom = Cast<ACustomPlayerState>(NewPS)) Custom->ReceiveTravellingIslandData(IslandData);
  OnRep_IslandPlayer();
}

QB_IMPLEMENT_DELEGATE(FScoreUpdate, QB_PACKAGE_GAME, "playerScore")
QB_IMPLEMENT_DELEGATE(FOnReady, QB_PACKAGE_GAME, "IsReady")
QB_IMPLEMENT_DELEGATE(FOnPlayerProfilUpdated, QB_PACKAGE_GAME, "PlayerProfil")
QB_IMPLEMENT_DELEGATE(FOnPlayerName, QB_PACKAGE_GAME, "PlayerName")
QB_IMPLEMENT_DELEGATE(FOnIslandDataUpdated, QB_PACKAGE_GAME, "IslandPlayerData")

QB_IMPLEMENT_CLASS(ACustomPlayerState, QB_PACKAGE_GAME, CLASS_None) {
  // Replicated without a notification, so a new index arrives silently and has to be read when
  // needed.
  C.Replicated("CachedPlayerIndex", &ThisClass::CachedPlayerIndex);
  C.Property("OnScoreUpdate", &ThisClass::OnScoreUpdate, CPF_BlueprintAssignable);
  C.Property("OnReady", &ThisClass::OnReady, CPF_BlueprintAssignable);
  C.Property("OnPlayerProfilUpdated", &ThisClass::OnPlayerProfilUpdated, CPF_BlueprintAssignable);
  C.Property("OnPlayerName", &ThisClass::OnPlayerName, CPF_BlueprintAssignable);
  C.Property("OnIslandDataUpdated", &ThisClass::OnIslandDataUpdated, CPF_BlueprintAssignable);
  C.Replicated("IslandData", &ThisClass::IslandData, ERepCondition::None, "OnRep_IslandPlayer", &ThisClass::OnRep_IslandPlayer);
  C.Replicated("PlayerScore", &ThisClass::PlayerScore, ERepCondition::None, "OnRep_PlayerScore", &ThisClass::OnRep_PlayerScore);
  // The owner is skipped because SetMyPlayerProfil has already set its copy; sending it back would
  // announce the same profile a second time.
  C.Replicated("PlayerProfil", &ThisClass::PlayerProfil, ERepCondition::SkipOwner, "OnRep_PlayerProfil",
               &ThisClass::OnRep_PlayerProfil);
  C.Replicated("isReady", &ThisClass::isReady, ERepCondition::None, "OnRep_IsReady", &ThisClass::OnRep_IsReady);
  C.Function("SetMyPlayerProfil");
  C.Server("ClientSendPlayerProfil", &ThisClass::ClientSendPlayerProfil_Implementation);
  C.Function("OnRep_PlayerProfil");
  C.Client("SetIsReady", &ThisClass::SetIsReady_Implementation);
  C.Server("ServerSetIsReady", &ThisClass::ServerSetIsReady_Implementation);
  C.Function("OnRep_IsReady");
  // Minigames that score on the server refuse every score from a player's
  // machine; where content scores on the owning client, the server's game
  // state still decides when.
  C.Server("ServerUpdateScore", &ThisClass::ServerUpdateScore_Implementation)
      .Unreliable()
      .Callable()
      .Validate(&ThisClass::CanTakeScoreFromOwner,
                "only where the mode takes scores from the players' machines: a finite score, while the game state "
                "takes scores");
  C.Function("OnRep_PlayerScore");
  C.Function("GetPlayerScore").Callable();
  // The game mode hands out the index on the server.
  C.Server("ServerSetCachedPlayerIndex", &ThisClass::ServerSetCachedPlayerIndex_Implementation).ServerOnly();
  C.Function("GetCachedPlayerIndex").Pure();
  C.Function("OnRep_IslandPlayer");
}
