/*
 * Sets up the ski race's classes, mostly in their constructors. The game mode names the racer,
 * HUD, finishing line and platform classes. Each platform constructor hands its arrows to
 * FSkiSlope::Dress, which lays a floor, spreads the arrows over it and lists the obstacle and pin
 * classes. The racer and the obstacle wait until BeginPlay to load their effect and sound, and do
 * so before the base class runs.
 */
#include "content/Blueprints/GlaglaSkiContentClasses.h"

#include "engine/core/SoftObjectPtr.h"

namespace {
// A value that is already set wins. The path is loaded only when Current is null, and the load
// blocks until it has finished.
template <class T>
T* LoadIfUnset(const TObjectPtr<T>& Current, const char* Path) {
  return Current ? Current.Get() : TSoftObjectPtr<T>(FSoftObjectPath(Path)).LoadSynchronous();
}
}  // namespace

void ABP_SkiRacer::BeginPlay() {
  // Filled in before Super::BeginPlay, so the base class starts with the effect in place.
  Ps = LoadIfUnset(Ps, "/Game/Art/FX/PS_SnowBurst.PS_SnowBurst");
  Super::BeginPlay();
}

ABP_SkiPin::ABP_SkiPin() {
  SphereCollide->SetSphereRadius(60.f);
  // Raised by its own radius, the sphere spans heights 0 to 120 instead of being half sunk in the
  // floor.
  SphereCollide->SetRelativeLocation(FVector(0.f, 0.f, 60.f));
  SphereCollide->SetCollisionProfileName(FName("OverlapAllDynamic"));
}

ABP_SkiObstacle::ABP_SkiObstacle() {
  Box = CreateDefaultSubobject<UBoxComponent>("Box");
  Box->SetupAttachment(GetRootComponent());
  // Extents are half sizes, so this is a cube of 120 with its underside at height 0. It blocks,
  // where the pin only overlaps.
  Box->SetBoxExtent(FVector(60.f, 60.f, 60.f));
  Box->SetRelativeLocation(FVector(0.f, 0.f, 60.f));
  Box->SetCollisionProfileName(FName("BlockAll"));
}

void ABP_SkiObstacle::BeginPlay() {
  DestroyedSound = LoadIfUnset(DestroyedSound, "/Game/Art/Sounds/S_IceCrack.S_IceCrack");
  Super::BeginPlay();
}

// Call this from a platform's constructor only, because CreateDefaultSubobject works nowhere else.
// Spots may be empty, but it must hold no null pointers.
void FSkiSlope::Dress(APlatFormGlagla& P, const std::vector<UArrowComponent*>& Spots) {
  P.startArrow->SetRelativeLocation(FVector(-Length / 2, 0.f, 0.f));
  P.endArrow->SetRelativeLocation(FVector(Length / 2, 0.f, 0.f));
  UBoxComponent* Floor = P.CreateDefaultSubobject<UBoxComponent>("Floor");
  Floor->SetupAttachment(P.GetRootComponent());
  Floor->SetBoxExtent(FVector(Length / 2, HalfWidth, 25.f));
  // Lowered by its half thickness, so the top of the floor lies at height 0, level with the
  // arrows.
  Floor->SetRelativeLocation(FVector(0.f, 0.f, -25.f));
  Floor->SetCollisionProfileName(FName("BlockAll"));
  // Across the slope, staggered so that no line of them closes it.
  const float Step = 2.f * HalfWidth / float(Spots.size() + 1);
  // Three spots give a step of 3000 / 4 = 750, so they stand at -750, 0 and 750 across, and at
  // 100, 250 and 100 along. The + 1 keeps the outer spots off the edges, and keeps the division
  // valid when there are none.
  for (size_t i = 0; i < Spots.size(); ++i)
    Spots[i]->SetRelativeLocation(FVector(i % 2 ? 250.f : 100.f, -HalfWidth + Step * float(i + 1), 0.f));
  P.obstacles = {ABP_SkiObstacle::StaticClass()};
  P.collectibles = {ABP_SkiPin::StaticClass()};
}

ABP_SkiPlatformZero::ABP_SkiPlatformZero() { FSkiSlope::Dress(*this, {}); }
ABP_SkiPlatformThree::ABP_SkiPlatformThree() { FSkiSlope::Dress(*this, {arrow1.Get(), arrow2.Get(), arrow3.Get()}); }
ABP_SkiPlatformFive::ABP_SkiPlatformFive() {
  FSkiSlope::Dress(*this, {arrow1.Get(), arrow2.Get(), arrow3.Get(), arrow4.Get(), arrow5.Get()});
}

ABP_SkiFinishingLine::ABP_SkiFinishingLine() {
  boxFinish->SetBoxExtent(FVector(100.f, FSkiSlope::HalfWidth, 200.f));
  // The trigger covers the full width, from 0 to 200 along the slope and from 0 to 400 in height.
  boxFinish->SetRelativeLocation(FVector(100.f, 0.f, 200.f));
  boxFinish->SetCollisionProfileName(FName("OverlapAllDynamic"));
  // Somewhere to stop past the line.
  UBoxComponent* Floor = CreateDefaultSubobject<UBoxComponent>("Floor");
  Floor->SetupAttachment(GetRootComponent());
  Floor->SetBoxExtent(FVector(FSkiSlope::Length / 2, FSkiSlope::HalfWidth, 25.f));
  // Moved forward by half its length, so this floor begins at the actor's origin and runs 1000
  // beyond it.
  Floor->SetRelativeLocation(FVector(FSkiSlope::Length / 2, 0.f, -25.f));
  Floor->SetCollisionProfileName(FName("BlockAll"));
}

ABP_GlaglaSkiGameMode::ABP_GlaglaSkiGameMode() {
  GameStateClass = ABowling_GS::StaticClass();
  PlayerStateClass = ABowling_PS::StaticClass();
  PlayerControllerClass = AGlaglaski_Controller::StaticClass();
  DefaultPawnClass = ABP_SkiRacer::StaticClass();
  HUDClass = ABP_MiniGameHUD::StaticClass();
  PartyPlayerMax = 4;
  finishLine_BP = ABP_SkiFinishingLine::StaticClass();
  plateformsBP = {ABP_SkiPlatformZero::StaticClass(), ABP_SkiPlatformThree::StaticClass(),
                  ABP_SkiPlatformFive::StaticClass()};
}

QB_IMPLEMENT_CLASS_NAMED(ABP_SkiRacer, "BP_SkiRacer", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiPin, "BP_SkiPin", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiObstacle, "BP_SkiObstacle", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiPlatformZero, "BP_SkiPlatformZero", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiPlatformThree, "BP_SkiPlatformThree", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiPlatformFive, "BP_SkiPlatformFive", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SkiFinishingLine, "BP_SkiFinishingLine", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_GlaglaSkiGameMode, "BP_GlaglaSkiGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
