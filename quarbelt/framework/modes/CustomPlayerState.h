#pragma once
// Every networked mode's player state: the player's profile (name and skin),
// ready flag, minigame score, party index and island economy while it travels.
// Each change is announced through a delegate that widgets and content bind to.
#include "engine/gameframework/PlayerState.h"
#include "quarbelt/framework/IslandPlayerTypes.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FScoreUpdate, float);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnReady, bool);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerProfilUpdated, FPlayerProfil);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerName, std::string);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnIslandDataUpdated, FIslandPlayerDTO);

class ACustomPlayerState : public APlayerState {
 public:
  QB_CLASS(ACustomPlayerState, APlayerState)
  // Longest name the server keeps from a client, in bytes (cut on a character boundary).
  static constexpr size_t MaxPseudoBytes = APlayerState::MaxNameBytes;

  ACustomPlayerState();

  FScoreUpdate OnScoreUpdate;
  FOnReady OnReady;
  FOnPlayerProfilUpdated OnPlayerProfilUpdated;
  FOnPlayerName OnPlayerName;
  FOnIslandDataUpdated OnIslandDataUpdated;

  void BeginPlay() override;
  void OnRep_PlayerName() override;
  void CopyProperties(APlayerState* NewPlayerState) override;

  void ClientSendPlayerProfil(FPlayerProfil _PlayerProfil);
  virtual void ClientSendPlayerProfil_Implementation(FPlayerProfil _PlayerProfil);
  void SetIsReady(bool _value);
  virtual void SetIsReady_Implementation(bool _value);
  void ServerSetIsReady(bool _value);
  virtual void ServerSetIsReady_Implementation(bool _value);
  virtual void ServerUpdateScore(float _newScore);
  virtual void ServerUpdateScore_Implementation(float _newScore);
  // A score the server takes now: finite, while the game state takes scores
  // (a minigame in play). Server code and, where the mode lets them, the owner's calls.
  bool CanTakeScore(float Score) const;
  // The door's check of a score sent by the owning client: the mode takes
  // scores from the players' machines, and CanTakeScore.
  bool CanTakeScoreFromOwner(float Score) const;
  virtual float GetPlayerScore() const { return PlayerScore; }
  void ServerSetCachedPlayerIndex(int32 PlayerIndex);
  virtual void ServerSetCachedPlayerIndex_Implementation(int32 PlayerIndex);
  int32 GetCachedPlayerIndex() const { return CachedPlayerIndex; }
  void OnRep_IslandPlayer();

  const FIslandPlayerDTO& GetIslandData() const { return IslandData; }
  // Written on the server by whoever hands the economy on (island, minigame rewards).
  void SetIslandData(const FIslandPlayerDTO& Data) { IslandData = Data; }
  const FPlayerProfil& GetPlayerProfil() const { return PlayerProfil; }
  bool GetIsReady() const { return isReady; }

  // Travel: the new player state is handed this one's island data. The island
  // player state takes it as its economy; others keep nothing of it.
  virtual void ReceiveTravellingIslandData(const FIslandPlayerDTO& Data) {}

  // What a client may send as its profile: the name made safe to show
  // (qb::SanitizeName, the default name when nothing is left), unknown skin
  // ids replaced by the default choice (the server's own catalogue decides).
  FPlayerProfil SanitizeClientProfil(const FPlayerProfil& In) const;

 protected:
  void SetMyPlayerProfil(FPlayerProfil PlayerProfil);
  void OnRep_PlayerProfil();
  void OnRep_IsReady();
  virtual void OnRep_PlayerScore();

  int32 CachedPlayerIndex = 0;
  FIslandPlayerDTO IslandData;
  float PlayerScore = 0.f;
  FPlayerProfil PlayerProfil;
  bool isReady = false;
};
