/*
 * Runs a lane race over a track built piece by piece. The game mode keeps its platforms oldest
 * first; in play each tick it measures the runners against both ends of that list, may add a piece
 * at the back and may remove one at the front. A lane is an index into the level's player starts:
 * the server sets it on the controller, replication carries it to the client, and GiveLane passes
 * it to the pawn. Axis input changes only the pawn's target lane; the controller's tick makes the
 * locally controlled pawn run forward and slide towards it.
 */
#include "quarbelt/minigames/RunForest.h"

#include "engine/core/Random.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/PlayerStart.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

QB_IMPLEMENT_ENUM(EDifficultyPlateform_RF, QB_PACKAGE_GAME, INTRO_RF, EASY_RF, INTERMEDIATE_RF, HARD_RF, HARDCORE_RF)
QB_IMPLEMENT_DELEGATE(FOnNumPiste, QB_PACKAGE_GAME, "numPiste")

namespace {
FVector RootLocation(const AActor* A) {
  USceneComponent* R = A ? A->GetRootComponent() : nullptr;
  return R ? R->GetComponentLocation() : FVector();
}

// The position in this list is the lane number, for the game mode as for the runners, so both must
// get the starts in the same order.
std::vector<TObjectPtr<AActor>> PlayerStartsOf(const UObject* WorldContext) {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(WorldContext, APlayerStart::StaticClass(), Found);
  return {Found.begin(), Found.end()};
}
}  // namespace

// ---- platforms and hedges ---------------------------------------------------------

APlateformForest::APlateformForest() {
  PrimaryActorTick.bCanEverTick = true;
  // Runners stand on the track on every machine.
  bReplicates = true;
  bAlwaysRelevant = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  auto MakeArrow = [&](const char* Name) {
    UArrowComponent* A = CreateDefaultSubobject<UArrowComponent>(FName(Name));
    A->SetupAttachment(GetRootComponent());
    return A;
  };
  endArrow = MakeArrow("EndArrow");
  startArrow = MakeArrow("StartArrow");
  arrow1 = MakeArrow("arrow1");
  arrow2 = MakeArrow("arrow2");
  arrow3 = MakeArrow("arrow3");
  arrow4 = MakeArrow("arrow4");
}

UArrowComponent* APlateformForest::GetLaneArrow(int32 Lane) const {
  const TObjectPtr<UArrowComponent>* Arrows[] = {&arrow1, &arrow2, &arrow3, &arrow4};
  return Lane >= 0 && Lane < NumLaneArrows ? Arrows[Lane]->Get() : nullptr;
}

float APlateformForest::GetLength() const {
  if (!startArrow || !endArrow) return 0.f;
  return FVector::Dist(startArrow->GetComponentLocation(), endArrow->GetComponentLocation());
}

void APlateformForest::BeginPlay() {
  Super::BeginPlay();
  // The game mode exists only on the server, so a client's copy of the platform returns here
  // without moving its arrows.
  gameMode = Cast<ARunForest_GM>(UGameplayStatics::GetGameMode(this));
  if (!gameMode) return;
  // Each lane arrow lines up with its lane; a level with fewer lanes leaves
  // the others where content put them.
  const auto& Starts = gameMode->GetPlayerStarts();
  for (int32 k = 0; k < NumLaneArrows && k < int32(Starts.size()); ++k) {
    UArrowComponent* A = GetLaneArrow(k);
    if (!A) continue;
    FVector L = A->GetComponentLocation();
    // Only X tells the lanes apart, as the track runs along Y. The correction in SpawnPlatform
    // touches only Y, so it leaves this alignment intact.
    L.X = RootLocation(Starts[k].Get()).X;
    A->SetWorldLocation(L);
  }
}

void APlateformForest::Destroyed() {
  for (auto& H : hedgeOnPlaform)
    if (AActor* A = H.Get(); IsValid(A)) A->Destroy();
  hedgeOnPlaform.clear();
  Super::Destroyed();
}

AHedgeForest::AHedgeForest() {
  PrimaryActorTick.bCanEverTick = true;
  bReplicates = true;
  bAlwaysRelevant = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  boxColl = CreateDefaultSubobject<UBoxComponent>("Test");
  boxColl->SetupAttachment(GetRootComponent());
  boxColl->SetCollisionProfileName(FName("BlockAll"));
}

void AHedgeForest::BeginPlay() {
  Super::BeginPlay();
  if (!boxColl) return;
  if (!boxColl->OnComponentHit.Contains(this, &ThisClass::OnHit)) boxColl->OnComponentHit.AddUObject(this, &ThisClass::OnHit);
}

void AHedgeForest::OnHit(UPrimitiveComponent*, AActor* Actor, UPrimitiveComponent*, const FHitResult&) {
  if (auto* Runner = Cast<ARunForest_Character>(Actor)) Runner->HitByHedge();
}

// ---- the runner -------------------------------------------------------------------

ARunForest_Character::ARunForest_Character() { PrimaryActorTick.bCanEverTick = true; }

void ARunForest_Character::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  MiniGameState = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  lanes = PlayerStartsOf(this);
  // Must be read before the first Tick overwrites MaxWalkSpeed, or a slide speed could become the
  // base. The fraction is cut: 600.5 becomes 600.
  if (UCharacterMovementComponent* M = GetCharacterMovement()) baseWalkSpeed = int32(M->MaxWalkSpeed);
  if (auto* PC = GetController<ARunForest_Control>(); PC && PC->GetNumPiste() >= 0) SetLane(PC->GetNumPiste());
}

void ARunForest_Character::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // Written every frame from the replicated flag, so a change made elsewhere to MaxWalkSpeed does
  // not last.
  if (UCharacterMovementComponent* M = GetCharacterMovement()) M->MaxWalkSpeed = float(isStraff ? speedStraf : baseWalkSpeed);
}

bool ARunForest_Character::IsValidLane(int32 Lane) const {
  return Lane >= 0 && Lane < int32(lanes.size()) && lanes[size_t(Lane)].Get();
}

void ARunForest_Character::SetLane(int32 Lane) {
  currentLane = Lane;
  targetLane = Lane;
}

void ARunForest_Character::SetStraff(bool V) { QB_REMOTE(SetStraff, V); }
void ARunForest_Character::SetStraff_Implementation(bool V) { isStraff = V; }

// An end must pass even if play stopped while the call was on its way, or the server would keep
// the slide speed. Without a game state a start is refused.
bool ARunForest_Character::CanSetStraff(bool V) const {
  return !V || (MiniGameState && MiniGameState->GetGameStep() == EGameStep::IN_GAME);
}

void ARunForest_Character::UpdateStraff(bool bSliding) {
  // The first call goes through whatever its value, because bLastSentStraff means nothing until
  // something was sent.
  if (bStraffSent && bLastSentStraff == bSliding) return;
  bStraffSent = true;
  bLastSentStraff = bSliding;
  // This machine slides at once; the server's answer comes back the same.
  isStraff = bSliding;
  SetStraff(bSliding);
}

// In play each call pushes the runner forward, and also sideways while the target lane differs
// from the current one. currentLane changes only on arrival, so a second step made before lane 1
// is reached turns the move from 0 into one slide to lane 2.
void ARunForest_Character::MoveToLane() {
  // A client may make its runner before the game state reaches it.
  if (!IsValid(MiniGameState.Get()))
    if (UWorld* W = GetWorld()) MiniGameState = Cast<AMiniGameState>(W->GetGameState());
  if (!IsValid(MiniGameState.Get()) || MiniGameState->GetGameStep() != EGameStep::IN_GAME) return;
  USceneComponent* Root = GetRootComponent();
  AddMovementInput(Root ? Root->GetForwardVector() : FVector(1.f, 0.f, 0.f), 1.f);
  if (targetLane == currentLane) {
    // Back on the lane it left before reaching the next: the slide is over.
    if (isStraff) UpdateStraff(false);
    return;
  }
  if (!IsValidLane(targetLane)) return;
  const float LaneX = RootLocation(lanes[size_t(targetLane)].Get()).X;
  const float MyX = RootLocation(this).X;
  const bool bRight = targetLane > currentLane;
  // Lane numbers must rise as X falls; in the other order a step would count as arrived before any
  // movement. From X 0 to a right-hand lane at X -300 the runner slides while its X is above -300
  // and arrives at -300 or beyond. A test for equality would miss a frame that overshoots.
  if (bRight ? LaneX >= MyX : LaneX <= MyX) {
    UpdateStraff(false);
    currentLane = targetLane;
    return;
  }
  UpdateStraff(true);
  const FVector Right = Root ? Root->GetRightVector() : FVector(0.f, 1.f, 0.f);
  AddMovementInput(bRight ? Right : -Right, scaleInput);
}

void ARunForest_Character::HitByHedge() {
  DisableInput(GetController<APlayerController>());
  // The runner is stopped for a while from the first hit, then runs on.
  UWorld* W = GetWorld();
  // A hit at 0 s starts the timer; another at 1.5 s disables input again but leaves the timer
  // alone, so input returns at 2 s.
  if (W && !W->GetTimerManager().IsTimerActive(HedgeTimer))
    W->GetTimerManager().SetTimer(HedgeTimer, this, [this] { EnableInput(GetController<APlayerController>()); },
                                  HedgeStunSeconds);
}

// ---- the runner's controller --------------------------------------------------------

void ARunForest_Control::BeginPlay() {
  Super::BeginPlay();
  RunForestCharacter = GetPawn<ARunForest_Character>();
}

void ARunForest_Control::SetupInputComponent() {
  Super::SetupInputComponent();
  InputComponent->BindAxis("MoveRight", this, &ThisClass::MoveAtNextTo);
}

void ARunForest_Control::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  RunForestCharacter = GetPawn<ARunForest_Character>();
  // Comes before MoveToLane so that a newly possessed pawn has its lane before its first move.
  GiveLane();
  ARunForest_Character* C = RunForestCharacter.Get();
  if (IsValid(C) && C->IsLocallyControlled()) C->MoveToLane();
}

void ARunForest_Control::GiveLane() {
  RunForestCharacter = GetPawn<ARunForest_Character>();
  ARunForest_Character* C = RunForestCharacter.Get();
  // Done once per pawn: repeating it each tick would reset the target lane and undo the player's
  // steps. A new pawn differs from LaneGivenTo and so gets the lane in its turn.
  if (!IsValid(C) || numPiste < 0 || LaneGivenTo.Get() == C) return;
  LaneGivenTo = C;
  C->SetLane(numPiste);
}

// The replication notify is for clients that receive the value, so the server does the same work
// here. Clearing LaneGivenTo makes GiveLane act even for a pawn that already had a lane.
void ARunForest_Control::ServerSetNumPiste(int32 V) {
  numPiste = V;
  OnNumPiste.Broadcast(V);
  LaneGivenTo = nullptr;
  GiveLane();
}

void ARunForest_Control::OnRep_NumPiste() {
  OnNumPiste.Broadcast(numPiste);
  LaneGivenTo = nullptr;
  GiveLane();
}

void ARunForest_Control::MoveAtNextTo(float Value) {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AMiniGameState>(W->GetGameState()) : nullptr;
  // Input comes before the tick: the pawn possessed since then counts.
  RunForestCharacter = GetPawn<ARunForest_Character>();
  ARunForest_Character* C = RunForestCharacter.Get();
  if (!IsValid(GS) || !IsValid(C) || GS->GetGameStep() != EGameStep::IN_GAME || !bCanChangeLane) return;
  int32 Step = 0;
  // With sensi at 0.5, a value of 0.6 steps right and 0.5 does nothing. An axis held over steps
  // again each time the lock opens.
  if (Value < -sensi) Step = -1;
  else if (Value > sensi) Step = 1;
  if (Step == 0) return;
  // The lock is taken even when there is no lane that way.
  bCanChangeLane = false;
  // Counted from the target and not from the current lane, so steps add up during a slide: on the
  // way from 1 to 2, another step right aims at 3. Beyond the outer lanes the target stays as it
  // is.
  const int32 Next = C->GetTargetLane() + Step;
  if (C->IsValidLane(C->GetTargetLane()) && C->IsValidLane(Next)) C->SetTargetLane(Next);
  FTimerHandle Unlock;  // a handle of its own: the lock cannot be cut short
  W->GetTimerManager().SetTimer(Unlock, this, [this] { bCanChangeLane = true; }, timingReset);
}

// ---- the game mode ------------------------------------------------------------------

ARunForest_GM::ARunForest_GM() {
  PrimaryActorTick.bCanEverTick = true;
  bScoresComputedOnServer = true;  // the progress along the track
}

void ARunForest_GM::BeginPlay() {
  Super::BeginPlay();
  // Must be filled before the first platform spawns, because a platform's BeginPlay reads it to
  // line up its lane arrows.
  playerStarts = PlayerStartsOf(this);
  spawnPoint = UGameplayStatics::FindActorByName(this, SpawnPointName);
  bHasTrack = spawnPoint != nullptr;
  if (!bHasTrack) {
    QB_LOG(MiniGame, Warning, "{}: the level has no actor named \"{}\", so the forest run has no track", GetName(),
           SpawnPointName.ToString());
    return;
  }
  TrackStart = RootLocation(spawnPoint.Get());
  // Each piece has to be in the list before the next one is spawned, since the next attaches to
  // the end arrow of the last.
  for (int32 i = 0; i < nbPlatFormMin; ++i)
    if (APlateformForest* P = SpawnPlatform()) plateforms.push_back(P);
}

void ARunForest_GM::ForgetGonePlatforms() {
  std::erase_if(plateforms, [](const TObjectPtr<APlateformForest>& P) {
    return !IsValid(P.Get()) || P->IsActorBeingDestroyed();
  });
}

// Places a randomly picked piece at the newest one's end arrow, or at the track start when there
// is none. The caller must append the result to the list; null means nothing was placed.
APlateformForest* ARunForest_GM::SpawnPlatform() {
  ForgetGonePlatforms();
  UWorld* W = GetWorld();
  if (!W || !bHasTrack || plateformsBP.empty()) return nullptr;
  const APlateformForest* Newest = plateforms.empty() ? nullptr : plateforms.back().Get();
  const FVector Anchor = Newest && Newest->endArrow ? Newest->endArrow->GetComponentLocation() : TrackStart;
  const int32 Pick = std::clamp(FGameRandom::Index(int32(plateformsBP.size())), 0, int32(plateformsBP.size()) - 1);
  UClass* Class = plateformsBP[size_t(Pick)].Get();
  if (!Class || !Class->IsChildOf(APlateformForest::StaticClass())) return nullptr;
  auto* P = W->SpawnActor<APlateformForest>(Class, Anchor, FRotator());
  if (!P) return nullptr;
  FVector L = P->GetActorLocation();
  // Brings the start arrow, not the actor's origin, onto the anchor: with the anchor at Y 1000 and
  // the arrow at relative Y -200, the actor goes to 1200 and the arrow lands on 1000.
  if (P->startArrow) L.Y -= P->startArrow->GetRelativeLocation().Y;
  P->SetActorLocation(L);
  // The first piece tells which way the track runs.
  if (plateforms.empty() && P->startArrow && P->endArrow) {
    const float Dy = P->endArrow->GetRelativeLocation().Y - P->startArrow->GetRelativeLocation().Y;
    TrackAxis = FVector(0.f, Dy < 0.f ? -1.f : 1.f, 0.f);
  }
  return P;
}

// X and Z drop out. With the start at Y 500 and the axis -Y, a runner at Y 200 has a progress of
// 300.
float ARunForest_GM::GetTrackProgress(const FVector& Location) const {
  return FVector::DotProduct(Location - TrackStart, TrackAxis);
}

float ARunForest_GM::ProgressPast(const APlateformForest& P, const FVector& Location) const {
  const FVector Start = P.startArrow ? P.startArrow->GetComponentLocation() : RootLocation(&P);
  return FVector::DotProduct(Location - Start, TrackAxis);
}

std::vector<AQuarbeltCharacter*> ARunForest_GM::RankByProgress(std::vector<AQuarbeltCharacter*> Runners) const {
  std::vector<std::pair<float, AQuarbeltCharacter*>> Keyed;
  for (AQuarbeltCharacter* C : Runners) Keyed.emplace_back(GetTrackProgress(RootLocation(C)), C);
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<AQuarbeltCharacter*> Out;
  for (auto& [Progress, C] : Keyed) Out.push_back(C);
  return Out;
}

void ARunForest_GM::UpdatePlayerDistances() {
  ForgetGonePlatforms();
  if (plateforms.empty()) {
    distLastPlat.clear();
    distFirstPlat.clear();
    return;
  }
  distLastPlat.clear();
  distFirstPlat.clear();
  const APlateformForest& Newest = *plateforms.back();
  const APlateformForest& Oldest = *plateforms.front();
  for (AQuarbeltCharacter* C : GetPlayerCharacters()) {
    const FVector L = RootLocation(C);
    distLastPlat.push_back(ProgressPast(Newest, L));
    distFirstPlat.push_back(ProgressPast(Oldest, L));
  }
  // After sorting, the front is the rearmost runner and the back is the leader. The two lists are
  // sorted separately, so an index no longer stands for a player.
  std::sort(distLastPlat.begin(), distLastPlat.end());
  std::sort(distFirstPlat.begin(), distFirstPlat.end());
}

void ARunForest_GM::DestroyFirstPlatform() {
  if (plateforms.empty() || distFirstPlat.empty()) return;
  APlateformForest* P = plateforms.front().Get();
  // Waits until the rearmost runner has passed the whole piece: at length 1000 a progress of 1000
  // keeps it and 1001 removes it.
  if (!IsValid(P) || !(distFirstPlat.front() > P->GetLength())) return;
  plateforms.erase(plateforms.begin());
  P->Destroy();  // its hedges with it
  // The distances were measured from a platform that is gone.
  distFirstPlat.clear();
  distLastPlat.clear();
}

void ARunForest_GM::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  if (AMiniGameState* GS = GetMiniGameState(); GS && GS->GetGameStep() != EGameStep::IN_GAME) return;
  UpdatePlayerDistances();
  // Empty lists mean no platform or no runner; going on would call back() on lists that may be
  // empty.
  if (distLastPlat.empty() || distFirstPlat.empty()) return;
  const float L = plateforms.back()->GetLength();
  // Lays a piece once the leader is less than nbPlatFormMin - 1 lengths behind the newest start
  // arrow. With 3 pieces of length 1000 that arrow is at 2000 and the limit is -2000: a leader at
  // 0 gives -2000 and waits, at 1 it gives -1999 and a piece is spawned. At most one is added per
  // tick.
  if (distLastPlat.back() > L * float(1 - nbPlatFormMin))
    if (APlateformForest* P = SpawnPlatform()) plateforms.push_back(P);
  DestroyFirstPlatform();
}

// ---- registration ---------------------------------------------------------------------

QB_IMPLEMENT_CLASS(APlateformForest, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("plateformDifficulty", &ThisClass::plateformDifficulty, CPF_Edit);
  C.Property("hedges", &ThisClass::hedges, CPF_Edit);
  C.Property("endArrow", &ThisClass::endArrow, CPF_None);
  C.Property("startArrow", &ThisClass::startArrow, CPF_None);
  C.Property("arrow1", &ThisClass::arrow1, CPF_None);
  C.Property("arrow2", &ThisClass::arrow2, CPF_None);
  C.Property("arrow3", &ThisClass::arrow3, CPF_None);
  C.Property("arrow4", &ThisClass::arrow4, CPF_None);
  C.Property("gameMode", &ThisClass::gameMode, CPF_None);
}

QB_IMPLEMENT_CLASS(AHedgeForest, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("boxColl", &ThisClass::boxColl, CPF_None);
  C.Function("OnHit");
}

QB_IMPLEMENT_CLASS(ARunForest_Character, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("speedStraf", &ThisClass::speedStraf, CPF_Edit);
  C.Property("scaleInput", &ThisClass::scaleInput, CPF_Edit);
  // Replicated so that other machines' copies of the runner take the slide speed in their own
  // Tick.
  C.Replicated("isStraff", &ThisClass::isStraff);
  C.Server("SetStraff", &ThisClass::SetStraff_Implementation)
      .Validate(&ThisClass::CanSetStraff, "ending a slide at any time, starting one only in play");
}

QB_IMPLEMENT_CLASS(ARunForest_Control, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("sensi", &ThisClass::sensi, CPF_Edit);
  C.Property("timingReset", &ThisClass::timingReset, CPF_Edit);
  C.Replicated("numPiste", &ThisClass::numPiste, ERepCondition::None, "OnRep_NumPiste", &ThisClass::OnRep_NumPiste);
  C.Function("MoveAtNextTo");
  C.Function("GetNumPiste").Pure();
  C.Function("ServerSetNumPiste");
  C.Function("OnRep_NumPiste");
}

QB_IMPLEMENT_CLASS(ARunForest_GM, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("playerStarts", &ThisClass::playerStarts, CPF_None);
  C.Property("platFormSize", &ThisClass::platFormSize, CPF_Edit);
  C.Property("plateforms", &ThisClass::plateforms, CPF_None);
  C.Property("spawnPoint", &ThisClass::spawnPoint, CPF_None);
  C.Property("distLastPlat", &ThisClass::distLastPlat, CPF_None);
  C.Property("distFirstPlat", &ThisClass::distFirstPlat, CPF_None);
  C.Property("nbPlatFormMin", &ThisClass::nbPlatFormMin, CPF_Edit);
  C.Property("plateformsBP", &ThisClass::plateformsBP, CPF_Edit);
}
