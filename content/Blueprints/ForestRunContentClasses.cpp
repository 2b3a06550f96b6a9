/*
 * Lays out the forest run's track pieces, puts hedges on some of them when they begin play, and
 * turns the runners' progress into scores. Constructors place floor and arrows; the hedged kind
 * then uses its lane arrows as the spots to choose from, so the arrows must exist before
 * BeginPlay. The game mode offers both kinds of platform to the track and, on each tick during
 * scoring, writes changed progress to the player states.
 */
#include "content/Blueprints/ForestRunContentClasses.h"

#include "engine/core/Random.h"

ABP_HedgeForest::ABP_HedgeForest() {
  if (boxColl) {
    // Extents are half sizes: the box is 160 by 80 by 160, and raising its centre by 80 puts its
    // underside at height 0.
    boxColl->SetBoxExtent(FVector(80.f, 40.f, 80.f));
    boxColl->SetRelativeLocation(FVector(0.f, 0.f, 80.f));
  }
}

ABP_PlateformForest::ABP_PlateformForest() {
  startArrow->SetRelativeLocation(FVector(0.f, 0.f, 0.f));
  // The track runs along Y, from 0 to Length. The lane arrows below step across X by 200: k = 0,
  // 1, 2, 3 gives 300, 100, -100, -300.
  endArrow->SetRelativeLocation(FVector(0.f, Length, 0.f));
  // Lane arrows across the middle; play moves them onto the lanes.
  for (int32 k = 0; k < NumLaneArrows; ++k)
    if (UArrowComponent* A = GetLaneArrow(k)) A->SetRelativeLocation(FVector(300.f - 200.f * float(k), Length / 2, 0.f));
  Floor = CreateDefaultSubobject<UBoxComponent>("Floor");
  Floor->SetupAttachment(GetRootComponent());
  // Half sizes again: 1000 wide, Length long, 50 thick. The centre at -25 brings the top to height
  // 0, level with the arrows.
  Floor->SetBoxExtent(FVector(500.f, Length / 2, 25.f));
  Floor->SetRelativeLocation(FVector(0.f, Length / 2, -25.f));
  Floor->SetCollisionProfileName(FName("BlockAll"));
}

ABP_PlateformForestHedges::ABP_PlateformForestHedges() {
  plateformDifficulty = EDifficultyPlateform_RF::EASY_RF;
  hedges = {ABP_HedgeForest::StaticClass()};
}

void ABP_PlateformForestHedges::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  // The draw is random, so it happens on the authority alone. The check after this one relies on
  // the platform list still being empty when the first piece begins play.
  if (!HasAuthority() || !W || hedges.empty()) return;
  // The piece the runners start on stays clear.
  if (!gameMode || gameMode->GetPlatforms().empty()) return;
  // Up to MaxHedges distinct lanes, drawn without putting one in every lane.
  std::vector<int32> Free;
  for (int32 k = 0; k < NumLaneArrows; ++k)
    if (GetLaneArrow(k)) Free.push_back(k);
  // Keeps one lane open: four lanes give min(2, 3) = 2 hedges, two lanes give 1, one lane gives 0.
  // No lanes give -1, and the loop does not run.
  const int32 Count = std::min(MaxHedges, int32(Free.size()) - 1);
  for (int32 i = 0; i < Count; ++i) {
    const int32 Pick = std::clamp(FGameRandom::Index(int32(Free.size())), 0, int32(Free.size()) - 1);
    const int32 Lane = Free[size_t(Pick)];
    // Removing the lane keeps it from being drawn twice. It stays used even if the spawn below
    // fails, so a piece can end up with fewer than Count hedges.
    Free.erase(Free.begin() + Pick);
    const int32 Kind = std::clamp(FGameRandom::Index(int32(hedges.size())), 0, int32(hedges.size()) - 1);
    UClass* Class = hedges[size_t(Kind)].Get();
    if (!Class) continue;
    if (AActor* H = W->SpawnActor<AHedgeForest>(Class, GetLaneArrow(Lane)->GetComponentLocation(), FRotator())) {
      // Riding on the platform: wherever the track puts it, its hedges follow.
      H->AttachToActor(this, FAttachmentTransformRules::KeepWorldTransform());
      hedgeOnPlaform.push_back(H);
    }
  }
}

ABP_RunForestGameMode::ABP_RunForestGameMode() {
  GameStateClass = AMiniGameState::StaticClass();
  PlayerStateClass = ACustomPlayerState::StaticClass();
  PlayerControllerClass = ARunForest_Control::StaticClass();
  DefaultPawnClass = ARunForest_Character::StaticClass();
  HUDClass = ABP_MiniGameHUD::StaticClass();
  PartyPlayerMax = 4;
  nbPlatFormMin = 4;
  plateformsBP = {ABP_PlateformForest::StaticClass(), ABP_PlateformForestHedges::StaticClass()};
}

void ABP_RunForestGameMode::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  AMiniGameState* GS = GetMiniGameState();
  if (!HasTrack() || !GS || !GS->AcceptsPlayerScores()) return;
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates())
    if (auto* Runner = Cast<AQuarbeltCharacter>(PS->GetPawn())) {
      // Whole units only, so 123.7 scores 123, and the comparison below skips the update while a
      // runner stays within the same unit.
      const float Progress = std::floor(GetTrackProgress(Runner->GetActorLocation()));
      if (Progress != PS->GetPlayerScore()) PS->ServerUpdateScore(Progress);
    }
}

QB_IMPLEMENT_CLASS_NAMED(ABP_HedgeForest, "BP_HedgeForest", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_PlateformForest, "BP_PlateformForest", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_PlateformForestHedges, "BP_PlateformForestHedges", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_RunForestGameMode, "BP_RunForestGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
