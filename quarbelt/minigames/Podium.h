#pragma once
// The podium of a minigame level: at the results it ranks every dinosaur by
// its player's score, lets the game mode reward them by rank, gives the winner
// the win emote and the others the defeat emote, moves them onto its four spots
// and plays the win jingle on every machine.
#include "engine/gameframework/ArrowComponent.h"
#include "engine/assets/SoundCue.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FCharactereSetByScore);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnDinosUpdated, const std::vector<AQuarbeltCharacter*>&);

class APodium : public AActor {
 public:
  QB_CLASS(APodium, AActor)
  static constexpr int32 NumSpots = 4;
  APodium();

  FCharactereSetByScore OnCharactereSetByScore;
  FOnDinosUpdated OnDinosUpdated;

  FVector position;
  std::vector<TObjectPtr<UArrowComponent>> arrows;
  TObjectPtr<USoundCue> JingleWinCue;
  bool isReverseSort = false;

  void BeginPlay() override;
  const std::vector<TObjectPtr<AQuarbeltCharacter>>& GetDinos() const { return dinos; }

  static std::vector<AQuarbeltCharacter*> GetWinerByScore(std::vector<AQuarbeltCharacter*> _actorListe);
  static std::vector<AQuarbeltCharacter*> GetWinerByScoreReverse(std::vector<AQuarbeltCharacter*> _actorListe);
  void MovePlayersToPodium();
  void OnWin();

 protected:
  void OnWinMulticast();
  virtual void OnWinMulticast_Implementation();
  void OnRep_Dinos();
  std::vector<AQuarbeltCharacter*> DinosCopy() const;

  std::vector<TObjectPtr<AQuarbeltCharacter>> dinos;
  bool bRanked = false;
};
