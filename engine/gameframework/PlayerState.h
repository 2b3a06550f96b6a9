#pragma once
// A player's public record, replicated to every machine: name and id. Seamless
// travel hands it to the next map's player state through CopyProperties; a
// player who leaves is kept as an inactive copy so a return can OverrideWith it.
#include "engine/gameframework/Info.h"

class AController;
class APawn;

class APlayerState : public AInfo {
 public:
  QB_CLASS(APlayerState, AInfo)
  // Longest name a server keeps from another machine, in bytes.
  static constexpr size_t MaxNameBytes = 32;
  APlayerState();

  virtual void SetPlayerName(const std::string& S);
  const std::string& GetPlayerName() const { return PlayerNamePrivate; }
  virtual void OnRep_PlayerName();
  int32 GetPlayerId() const { return PlayerId; }
  void SetPlayerId(int32 Id) { PlayerId = Id; }
  // A stable key that survives travel and reconnection (the login options' name + address).
  const std::string& GetUniqueId() const { return UniqueId; }
  void SetUniqueId(const std::string& Id) { UniqueId = Id; }
  bool IsInactive() const { return bIsInactive; }
  // An inactive state is kept out of the game state's player list.
  void SetIsInactive(bool b);
  bool IsABot() const { return bIsABot; }

  AController* GetOwningController() const;
  APawn* GetPawn() const;

  // Old state to new state, during seamless travel and for inactive copies.
  virtual void CopyProperties(APlayerState* NewPlayerState);
  // A returning player's new state takes what the old (inactive) one kept.
  virtual void OverrideWith(APlayerState* OldPlayerState);
  // An inactive copy of this state for a player who left.
  virtual APlayerState* Duplicate();

  void PostInitializeComponents() override;
  virtual void OnRep_IsInactive();
  void Destroyed() override;

 protected:
  std::string PlayerNamePrivate;
  int32 PlayerId = 0;
  std::string UniqueId;
  bool bIsInactive = false;
  bool bIsABot = false;
};
