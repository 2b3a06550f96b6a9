/*
 * Ranks the dinosaurs when the minigame ends and shows the result. On the authority BeginPlay
 * subscribes OnWin to the game mode's end event; OnWin then has MovePlayersToPodium gather, sort
 * and place the characters, and plays the jingle through a multicast. The sorted list replicates,
 * and OnRep_Dinos passes it to listeners on the receiving machines. The list's order is the
 * ranking: index 0 is the winner and also picks the first arrow.
 */
#include "quarbelt/minigames/Podium.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/minigames/MiniGamesGameMode.h"

APodium::APodium() {
  // Needed for the replicated list and the jingle's multicast to reach clients.
  bReplicates = true;
  PrimaryActorTick.bCanEverTick = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  for (int32 i = 0; i < NumSpots; ++i) {
    UArrowComponent* A = CreateDefaultSubobject<UArrowComponent>(FName("Arrow " + std::to_string(i)));
    A->SetupAttachment(GetRootComponent());
    arrows.push_back(A);
  }
}

void APodium::BeginPlay() {
  Super::BeginPlay();
  if (!HasAuthority()) return;
  UWorld* W = GetWorld();
  if (auto* GM = W ? Cast<AMiniGamesGameMode>(W->GetAuthGameMode()) : nullptr) {
    if (!GM->OnEndMiniGame.Contains(this, &APodium::OnWin)) GM->OnEndMiniGame.AddUObject(this, &APodium::OnWin);
  }
}

std::vector<AQuarbeltCharacter*> APodium::GetWinerByScore(std::vector<AQuarbeltCharacter*> L) {
  return AMiniGamesGameMode::GetWinerByScore(std::move(L));
}

// The same exchange sort with the comparison turned round, for minigames where the lowest score
// wins.
std::vector<AQuarbeltCharacter*> APodium::GetWinerByScoreReverse(std::vector<AQuarbeltCharacter*> L) {
  for (size_t i = 0; i < L.size(); ++i)
    for (size_t j = i + 1; j < L.size(); ++j)
      if (AMiniGamesGameMode::GetCharacterScore(L[j]) < AMiniGamesGameMode::GetCharacterScore(L[i])) std::swap(L[i], L[j]);
  return L;
}

std::vector<AQuarbeltCharacter*> APodium::DinosCopy() const {
  std::vector<AQuarbeltCharacter*> Out;
  for (const auto& D : dinos) Out.push_back(D.Get());
  return Out;
}

void APodium::MovePlayersToPodium() {
  UWorld* W = GetWorld();
  if (W)
    for (AQuarbeltCharacter* C : W->GetActorsOfClass<AQuarbeltCharacter>()) dinos.push_back(C);
  if (HasAuthority()) {
    auto Ranked = isReverseSort ? GetWinerByScoreReverse(DinosCopy()) : GetWinerByScore(DinosCopy());
    dinos.assign(Ranked.begin(), Ranked.end());
    // The sorted list must be stored first: the game mode's SetPlayerReward answers this broadcast
    // by reading GetDinos.
    OnCharactereSetByScore.Broadcast();
    // The spots are used only when everyone fits: with five dinosaurs and four arrows nobody is
    // moved or given an emote, though the ranking and the rewards still stand.
    if (!dinos.empty() && dinos.size() <= arrows.size()) {
      for (size_t i = 0; i < dinos.size(); ++i) {
        AQuarbeltCharacter* C = dinos[i].Get();
        UArrowComponent* Spot = arrows[i].Get();
        // A missing character leaves its spot empty; the others keep the spot of their own rank.
        if (!IsValid(C) || !Spot) continue;
        C->SetEmote(i == 0 ? EEmote::WIN : EEmote::DEFEAT);
        C->MulticastTeleporte(Spot->GetComponentLocation(), Spot->GetComponentRotation());
      }
    }
  }
  OnDinosUpdated.Broadcast(DinosCopy());
}

void APodium::OnWin() {
  // The podium ranks once per map: a second end of the game would list
  // everyone twice and move them again.
  if (bRanked) return;
  // Set before the ranking, so an end event raised by one of its listeners is turned away too.
  bRanked = true;
  MovePlayersToPodium();
  OnWinMulticast();
}

void APodium::OnWinMulticast() { QB_REMOTE(OnWinMulticast); }

void APodium::OnWinMulticast_Implementation() {
  if (JingleWinCue) UGameplayStatics::PlaySound2D(this, JingleWinCue.Get(), 1.f, 1.f, 0.f);
}

void APodium::OnRep_Dinos() { OnDinosUpdated.Broadcast(DinosCopy()); }

QB_IMPLEMENT_DELEGATE(FCharactereSetByScore, QB_PACKAGE_GAME)
QB_IMPLEMENT_DELEGATE(FOnDinosUpdated, QB_PACKAGE_GAME, "Dinos")

QB_IMPLEMENT_CLASS(APodium, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnCharactereSetByScore", &ThisClass::OnCharactereSetByScore, CPF_BlueprintAssignable);
  C.Property("position", &ThisClass::position, CPF_Edit);
  C.Property("arrows", &ThisClass::arrows, CPF_Edit);
  C.Replicated("dinos", &ThisClass::dinos, ERepCondition::None, "OnRep_Dinos", &ThisClass::OnRep_Dinos);
  C.Property("OnDinosUpdated", &ThisClass::OnDinosUpdated, CPF_BlueprintAssignable);
  C.Property("JingleWinCue", &ThisClass::JingleWinCue, CPF_Edit);
  C.Property("isReverseSort", &ThisClass::isReverseSort, CPF_Edit);
  C.Function("GetWinerByScore").Callable();
  C.Function("MovePlayersToPodium");
  C.Function("OnWin");
  C.Multicast("OnWinMulticast", &ThisClass::OnWinMulticast_Implementation);
  C.Function("OnRep_Dinos");
}
