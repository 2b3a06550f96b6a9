/*
 * Lays the ski track piece by piece and runs the race on it. The game mode's BeginPlay finds the
 * start and lays the first pieces; Tick then refreshes the ranking, writes the places as scores,
 * adds a piece ahead of the leader and removes the oldest one behind the last racer. The
 * plateforms list ties this together: the next piece joins on at its back, and its front is the
 * oldest. nbPlateform counts down with each platform laid, and at 1 the finishing line is placed
 * instead. A racer who overlaps that line makes the server stop the race.
 */
#include "quarbelt/minigames/GlaglaSkiTrack.h"

#include "engine/core/Random.h"
#include "engine/core/Sort.h"
#include "engine/gameframework/GameplayStatics.h"

namespace {
// An entry drawn at random, or null when there is none to draw from (the
// draw is made either way, so a sequence of draws does not depend on it).
template <class T>
UClass* DrawClass(const std::vector<TSubclassOf<T>>& Classes) {
  const int32 N = int32(Classes.size());
  const int32 Pick = FGameRandom::Index(N);
  if (Pick < 0 || Pick >= N) return nullptr;
  UClass* Class = Classes[size_t(Pick)].Get();
  return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr;
}
}  // namespace

// ---- platforms --------------------------------------------------------------------------

APlatFormGlagla::APlatFormGlagla() {
  PrimaryActorTick.bCanEverTick = true;
  // Racers ski on the track on every machine.
  bReplicates = true;
  bAlwaysRelevant = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  startArrow = MakeArrow("StartArrow");
  endArrow = MakeArrow("EndArrow");
}

UArrowComponent* APlatFormGlagla::MakeArrow(const char* Name) {
  UArrowComponent* A = CreateDefaultSubobject<UArrowComponent>(FName(Name));
  A->SetupAttachment(GetRootComponent());
  A->ArrowColor = ArrowGreen;
  return A;
}

// Each entry is the address of a member such as &arrow1, so that member and the entry in arrows
// point to the same component. Call it from a constructor, where default subobjects can be made;
// the base constructor has set the root by then.
void APlatFormGlagla::MakeSpots(std::initializer_list<TObjectPtr<UArrowComponent>*> Spots) {
  arrows.clear();
  int32 Number = 0;
  for (TObjectPtr<UArrowComponent>* Spot : Spots) {
    *Spot = MakeArrow(("Arrow " + std::to_string(++Number)).c_str());
    arrows.push_back(*Spot);
  }
}

APlatformGlaglaThree::APlatformGlaglaThree() { MakeSpots({&arrow1, &arrow2, &arrow3}); }
APlatformGlaglaFive::APlatformGlaglaFive() { MakeSpots({&arrow1, &arrow2, &arrow3, &arrow4, &arrow5}); }

// Straight-line distance, height included. A missing arrow gives 0, and Tick then adds the next
// piece only once the leader is past the newest one's start.
float APlatFormGlagla::GetLength() const {
  if (!startArrow || !endArrow) return 0.f;
  return FVector::Dist(startArrow->GetComponentLocation(), endArrow->GetComponentLocation());
}

void APlatFormGlagla::SpawnElements() {
  UWorld* W = GetWorld();
  if (!W || arrows.empty()) return;
  std::vector<UArrowComponent*> Spots;
  for (const auto& A : arrows) Spots.push_back(A.Get());
  Algo::Sort(Spots, [](UArrowComponent*, UArrowComponent*) { return FGameRandom::Bool(); });
  const int32 Drawn = FGameRandom::RangeInt(nbObsMin, nbObsMax);
  // Bounds the draw by the spots there are: a draw of 5 with three spots gives three obstacles and
  // leaves no room for a pin.
  const size_t NumObstacles = size_t(std::clamp(Drawn, 0, int32(Spots.size())));
  for (size_t i = 0; i < Spots.size(); ++i) {
    UArrowComponent* Spot = Spots[i];
    UClass* Class = nullptr;
    FRotator Rotation;
    if (i < NumObstacles) {
      Class = DrawClass(obstacles);
    } else {
      // At 50, a draw of 49 goes on to place a pin and a draw of 50 leaves the spot empty.
      if (FGameRandom::RangeInt(0, 100) >= perSpawnDodo) continue;
      Class = DrawClass(collectibles);
      Rotation = FRotator(0.f, 90.f, 0.f);
    }
    if (!Class || !Spot) continue;
    if (AActor* A = W->SpawnActor<AActor>(Class, Spot->GetComponentLocation(), Rotation)) elementsInPlaform.push_back(A);
  }
}

// Elements can go during play before their platform does, so each is checked first.
void APlatFormGlagla::Destroyed() {
  for (auto& E : elementsInPlaform)
    if (AActor* A = E.Get(); IsValid(A)) A->Destroy();
  elementsInPlaform.clear();
  Super::Destroyed();
}

// ---- the finishing line ---------------------------------------------------------------------

AGlaglaSki_FinishingLine::AGlaglaSki_FinishingLine() {
  PrimaryActorTick.bCanEverTick = true;
  bReplicates = true;
  bAlwaysRelevant = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("RootComponent"));
  boxFinish = CreateDefaultSubobject<UBoxComponent>("BoxFinish");
  boxFinish->SetupAttachment(GetRootComponent());
  arrowStart = CreateDefaultSubobject<UArrowComponent>("ArrowStart");
  arrowStart->SetupAttachment(GetRootComponent());
  arrowStart->ArrowColor = APlatFormGlagla::ArrowGreen;
}

// Only the authority binds the overlap, so a client's copy of the line does not react to racers.
void AGlaglaSki_FinishingLine::BeginPlay() {
  Super::BeginPlay();
  if (!HasAuthority() || !boxFinish) return;
  if (!boxFinish->OnComponentBeginOverlap.Contains(this, &ThisClass::FinishMiniGame))
    boxFinish->OnComponentBeginOverlap.AddUObject(this, &ThisClass::FinishMiniGame);
}

void AGlaglaSki_FinishingLine::FinishMiniGame(UPrimitiveComponent*, AActor* Actor, UPrimitiveComponent*) {
  if (IsValid(Cast<ABowlingCharacter>(Actor)) && !bStoppedPlay) ServerEndMiniGame();
}

void AGlaglaSki_FinishingLine::ServerEndMiniGame() { QB_REMOTE(ServerEndMiniGame); }

// An overlap outside the IN_GAME step returns before bStoppedPlay is set, so a later overlap can
// still end the race.
void AGlaglaSki_FinishingLine::ServerEndMiniGame_Implementation() {
  auto* GM = Cast<AGlaglaSki_GM>(UGameplayStatics::GetGameMode(this));
  if (!IsValid(GM)) return;
  // Only a race that is running can be won.
  AMiniGameState* GS = GM->GetMiniGameState();
  if (!GS || GS->GetGameStep() != EGameStep::IN_GAME) return;
  GM->StopPlayer();
  bStoppedPlay = true;
}

// ---- the game mode ------------------------------------------------------------------------

AGlaglaSki_GM::AGlaglaSki_GM() {
  PrimaryActorTick.bCanEverTick = true;
  bScoresComputedOnServer = true;  // the places along the track
}

void AGlaglaSki_GM::BeginPlay() {
  Super::BeginPlay();
  spawnPoint = UGameplayStatics::FindActorByName(this, SpawnPointName);
  UClass* Line = finishLine_BP.Get();
  if (!spawnPoint) {
    QB_LOG(MiniGame, Warning, "{}: the level has no actor named \"{}\", so the ski race has no track", GetName(),
           SpawnPointName.ToString());
    return;
  }
  if (!Line || !Line->IsChildOf(AGlaglaSki_FinishingLine::StaticClass())) {
    QB_LOG(MiniGame, Warning, "{}: no finishing line class is set, so the ski race has no track", GetName());
    return;
  }
  // Both this flag and TrackStart must be set before the loop: SpawnPlatform() places nothing
  // without the flag and anchors the first piece at TrackStart.
  bHasTrack = true;
  TrackStart = spawnPoint->GetActorLocation();
  // If every spawn succeeds, nbPlateform at 3 and nbPlateformMin at 6 give two platforms, then the
  // finishing line, then three calls that place nothing.
  for (int32 i = 0; i < nbPlateformMin; ++i)
    if (APlatFormGlagla* P = SpawnPlatform()) plateforms.push_back(P);
}

// The remaining pieces keep their order, oldest first. Callers run this before they use back(),
// which must be a live piece.
void AGlaglaSki_GM::ForgetGonePlatforms() {
  std::erase_if(plateforms,
                [](const TObjectPtr<APlatFormGlagla>& P) { return !IsValid(P.Get()) || P->IsActorBeingDestroyed(); });
}

// Returns the new piece for the caller to append to plateforms; placing the finishing line returns
// null. The count includes the line, so 25 gives 24 platforms and then the line. When no class can
// be drawn or the spawn fails, nbPlateform is unchanged and a later call can try again.
APlatFormGlagla* AGlaglaSki_GM::SpawnPlatform() {
  ForgetGonePlatforms();
  UWorld* W = GetWorld();
  if (!W || !bHasTrack) return nullptr;
  const APlatFormGlagla* Newest = plateforms.empty() ? nullptr : plateforms.back().Get();
  const FVector Anchor = Newest && Newest->endArrow ? Newest->endArrow->GetComponentLocation() : TrackStart;
  UClass* Class = DrawClass(plateformsBP);
  if (!Class) return nullptr;
  if (nbPlateform == 1) {
    SpawnFinishingLine(Anchor);
    return nullptr;  // the line is not a platform
  }
  if (nbPlateform < 1) return nullptr;
  FActorSpawnParameters Params;
  // The piece first appears with its origin on the anchor, where it can overlap the previous one,
  // so the spawn must go ahead despite collisions.
  Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
  auto* P = W->SpawnActor<APlatFormGlagla>(Class, Anchor, FRotator(), Params);
  if (!P) return nullptr;
  FVector L = P->GetActorLocation();
  // Moves the piece forward so that a start arrow behind its origin lands on the anchor: with the
  // anchor at X 1000 and the arrow at relative X -500, the origin goes to 1500 and the arrow to
  // 1000.
  if (P->startArrow) L.X += std::fabs(P->startArrow->GetRelativeLocation().X);
  P->SetActorLocation(L);
  --nbPlateform;
  // Must follow the move, because the spots' world locations are read as the elements are spawned.
  P->SpawnElements();
  return P;
}

void AGlaglaSki_GM::SpawnFinishingLine(const FVector& Anchor) {
  // Zero ends the laying whatever happens below: Tick asks for no more pieces, and a failed spawn
  // of the line is not tried again.
  nbPlateform = 0;
  UWorld* W = GetWorld();
  UClass* Class = finishLine_BP.Get();
  if (!W || !Class || !Class->IsChildOf(AGlaglaSki_FinishingLine::StaticClass())) {
    QB_LOG(MiniGame, Warning, "{}: no finishing line class is set, so the ski race has no finishing line", GetName());
    return;
  }
  FinishingLine = W->SpawnActor<AGlaglaSki_FinishingLine>(Class, Anchor, FRotator());
  if (!FinishingLine) return;
  FVector L = FinishingLine->GetActorLocation();
  L.X = Anchor.X - (FinishingLine->arrowStart ? FinishingLine->arrowStart->GetRelativeLocation().X : 0.f);
  FinishingLine->SetActorLocation(L);
}

// Only X counts: from a start at X 200, a racer at X 950 has a progress of 750 whatever its Y and
// Z.
float AGlaglaSki_GM::GetTrackProgress(const FVector& Location) const {
  return FVector::DotProduct(Location - TrackStart, TrackAxis);
}

// Racers must hold no null, since each entry is dereferenced. Progress of 300, 900 and 600 comes
// back as 900, 600, 300, so an entry's index plus one is its racer's place.
std::vector<FPlayerDistanceInfo> AGlaglaSki_GM::RankByProgress(const std::vector<AQuarbeltCharacter*>& Racers) const {
  std::vector<FPlayerDistanceInfo> Out;
  for (AQuarbeltCharacter* C : Racers) Out.push_back({GetTrackProgress(C->GetActorLocation()), C});
  std::stable_sort(Out.begin(), Out.end(), [](const auto& a, const auto& b) { return a.distance > b.distance; });
  return Out;
}

// Refreshes the two lists Tick reads. They run in opposite directions: InfoFirstPlat has the
// leader at the front, playerDistancesToLastPlatform has it at the back, so their indices do not
// match. The distances count from the newest piece's start and are negative for racers who have
// not reached it.
void AGlaglaSki_GM::UpdatePlayerDistances() {
  ForgetGonePlatforms();
  const std::vector<AQuarbeltCharacter*> Racers = GetPlayerCharacters();
  // The ranking needs no platform; the look-ahead needs the newest.
  InfoFirstPlat = RankByProgress(Racers);
  playerDistancesToLastPlatform.clear();
  if (plateforms.empty()) return;
  const APlatFormGlagla& Newest = *plateforms.back();
  const FVector NewestStart = Newest.startArrow ? Newest.startArrow->GetComponentLocation() : Newest.GetActorLocation();
  for (AQuarbeltCharacter* C : Racers)
    playerDistancesToLastPlatform.push_back(FVector::DotProduct(C->GetActorLocation() - NewestStart, TrackAxis));
  std::sort(playerDistancesToLastPlatform.begin(), playerDistancesToLastPlatform.end());
}

void AGlaglaSki_GM::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  UWorld* W = GetWorld();
  // Only an ABowling_GS in another step holds the race back; with no such game state the code
  // carries on.
  if (auto* GS = W ? Cast<ABowling_GS>(W->GetGameState()) : nullptr; GS && GS->GetGameStep() != EGameStep::IN_GAME) return;
  if (!bHasTrack) return;
  UpdatePlayerDistances();
  if (InfoFirstPlat.empty()) return;

  for (size_t i = 0; i < InfoFirstPlat.size(); ++i) {
    AQuarbeltCharacter* C = InfoFirstPlat[i].character.Get();
    // A racer without an ABowling_PS gets no score but still takes up its place, so those behind
    // it do not move up.
    auto* PS = C ? C->GetPlayerState<ABowling_PS>() : nullptr;
    // A place that did not change is not sent again.
    if (IsValid(PS) && PS->GetPlayerScore() != float(i + 1)) PS->ServerUpdateScore(float(i + 1));
  }

  // The list has entries only when there is both a racer and a platform, so plateforms.back()
  // below has a piece to return.
  if (playerDistancesToLastPlatform.empty()) return;
  if (nbPlateform > 0) {
    // Keeps the newest piece's start nbPlateformMin - 1 lengths ahead of the leader, taking the
    // newest length for all of them. With a length of 1000 and a minimum of 6 the limit is -5000:
    // a leader at -5000 adds nothing, one at -4900 adds a piece.
    const float L = plateforms.back()->GetLength();
    if (playerDistancesToLastPlatform.back() > L * float(1 - nbPlateformMin))
      if (APlatFormGlagla* P = SpawnPlatform()) plateforms.push_back(P);
  }

  // The oldest platform goes once the racer furthest behind is well past its end.
  APlatFormGlagla* Oldest = plateforms.empty() ? nullptr : plateforms.front().Get();
  const AQuarbeltCharacter* Last = InfoFirstPlat.back().character.Get();
  if (!IsValid(Oldest) || Oldest->IsActorBeingDestroyed() || !Oldest->endArrow || !IsValid(Last)) return;
  const float PastEnd = FVector::DotProduct(Last->GetActorLocation() - Oldest->endArrow->GetComponentLocation(), TrackAxis);
  // At the default of 300, a piece ending at X 1000 stays while the last racer is at 1299 and goes
  // at 1300.
  if (PastEnd < PlaformDestroyDistance) return;
  plateforms.erase(plateforms.begin());
  Oldest->Destroy();  // its obstacles and pins with it
}

// ---- registration ---------------------------------------------------------------------------

QB_IMPLEMENT_STRUCT(FPlayerDistanceInfo, QB_PACKAGE_GAME) { S.Property("character", &FPlayerDistanceInfo::character); }

// The CPF_Edit entries are the tuning values; the CPF_None ones are filled by the constructors and
// SpawnElements().
QB_IMPLEMENT_CLASS(APlatFormGlagla, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("obstacles", &ThisClass::obstacles, CPF_Edit);
  C.Property("collectibles", &ThisClass::collectibles, CPF_Edit);
  C.Property("nbObsMax", &ThisClass::nbObsMax, CPF_Edit);
  C.Property("nbObsMin", &ThisClass::nbObsMin, CPF_Edit);
  C.Property("perSpawnDodo", &ThisClass::perSpawnDodo, CPF_Edit);
  C.Property("endArrow", &ThisClass::endArrow, CPF_None);
  C.Property("startArrow", &ThisClass::startArrow, CPF_None);
  C.Property("elementsInPlaform", &ThisClass::elementsInPlaform, CPF_None);
  C.Property("arrows", &ThisClass::arrows, CPF_None);
}

QB_IMPLEMENT_CLASS(APlatformGlaglaZero, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(APlatformGlaglaThree, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("arrow1", &ThisClass::arrow1, CPF_Edit);
  C.Property("arrow2", &ThisClass::arrow2, CPF_Edit);
  C.Property("arrow3", &ThisClass::arrow3, CPF_Edit);
}

QB_IMPLEMENT_CLASS(APlatformGlaglaFive, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("arrow1", &ThisClass::arrow1, CPF_Edit);
  C.Property("arrow2", &ThisClass::arrow2, CPF_Edit);
  C.Property("arrow3", &ThisClass::arrow3, CPF_Edit);
  C.Property("arrow4", &ThisClass::arrow4, CPF_Edit);
  C.Property("arrow5", &ThisClass::arrow5, CPF_Edit);
}

QB_IMPLEMENT_CLASS(AGlaglaSki_FinishingLine, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("arrowStart", &ThisClass::arrowStart, CPF_None);
  C.Property("boxFinish", &ThisClass::boxFinish, CPF_None);
  C.Function("FinishMiniGame");
  // Only the server's own overlap asks for it.
  C.Server("ServerEndMiniGame", &ThisClass::ServerEndMiniGame_Implementation).ServerOnly();
}

// nbPlateform is both a setting and the running count: play uses up the value set here.
QB_IMPLEMENT_CLASS(AGlaglaSki_GM, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("nbPlateformMin", &ThisClass::nbPlateformMin, CPF_Edit);
  C.Property("nbPlateform", &ThisClass::nbPlateform, CPF_Edit);
  C.Property("finishLine_BP", &ThisClass::finishLine_BP, CPF_Edit);
  C.Property("plateformsBP", &ThisClass::plateformsBP, CPF_Edit);
  C.Property("plateforms", &ThisClass::plateforms, CPF_None);
  C.Property("InfoFirstPlat", &ThisClass::InfoFirstPlat, CPF_None);
  C.Property("PlaformDestroyDistance", &ThisClass::PlaformDestroyDistance, CPF_Edit);
  C.Property("spawnPoint", &ThisClass::spawnPoint, CPF_None);
  C.Property("FinishingLine", &ThisClass::FinishingLine, CPF_None);
}
