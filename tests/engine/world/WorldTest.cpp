/*
 * Checks a world's life cycle from outside: when actors begin play, tick, time out, attach, spawn
 * and get destroyed. The fixture makes a new world for each test and points a global log at its
 * own list, which the test actor and component write to from their overrides. Tests then call
 * BeginPlay and Tick themselves and compare counters, the log and weak handles. Teardown cleans up
 * the world and collects garbage, so objects don't pass from one test to the next.
 */
#include <gtest/gtest.h>

#include "engine/world/TimerManager.h"
#include "engine/world/World.h"

namespace {
// A global because the world constructs the actors and a test can't hand them a log. While it is
// null, notes are dropped.
std::vector<std::string>* GLog = nullptr;
void Note(const std::string& S) {
  if (GLog) GLog->push_back(S);
}

class UCountingComponent : public USceneComponent {
 public:
  QB_CLASS(UCountingComponent, USceneComponent)
  UCountingComponent() { PrimaryComponentTick.bCanEverTick = true; }
  int32 Ticks = 0;
  void BeginPlay() override {
    Super::BeginPlay();
    Note("component begin " + GetOwner()->GetName());
  }
  void TickComponent(float) override { ++Ticks; }
};

class ATestActor : public AActor {
 public:
  QB_CLASS(ATestActor, AActor)
  ATestActor() {
    PrimaryActorTick.bCanEverTick = true;
    Root = CreateDefaultSubobject<UCountingComponent>("Root");
    SetRootComponent(Root);
  }
  UCountingComponent* Root = nullptr;
  int32 Ticks = 0;
  float LastDelta = 0.f;
  TObjectPtr<ATestActor> SpawnOnTick;
  bool bDestroyOnTick = false;
  void BeginPlay() override {
    // Noted before the super call, because the super is what starts the components; this gives
    // "actor begin" ahead of "component begin" in the log.
    Note("actor begin " + GetName());
    Super::BeginPlay();
  }
  void EndPlay(EEndPlayReason R) override {
    Note("actor end " + GetName());
    Super::EndPlay(R);
  }
  void Tick(float D) override {
    ++Ticks;
    LastDelta = D;
    // Destroys the actor from within its own tick, while the world is still going through its
    // actors.
    if (bDestroyOnTick) Destroy();
  }
};

// Records what it saw when it finished initialising.
class AInitProbe : public AActor {
 public:
  QB_CLASS(AInitProbe, AActor)
  int32 Setting = 0;
  // Starts at -1 so that "never initialised" differs from "initialised while Setting was still 0".
  int32 SeenAtInit = -1;
  int32 Inits = 0;
  // Copies Setting at this very moment, so a value set only afterwards would not show up in
  // SeenAtInit.
  void PostInitializeComponents() override {
    ++Inits;
    SeenAtInit = Setting;
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(AInitProbe, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UCountingComponent, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATestActor, "/Script/Tests", CLASS_None) {}

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    GLog = &Log;
  }
  void TearDown() override {
    // Detached first, so nothing the cleanup sets off is added to the log.
    GLog = nullptr;
    World->CleanupWorld();
    FUObjectArray::Get().CollectGarbage();
  }
  UWorld* World = nullptr;
  std::vector<std::string> Log;
};

TEST_F(WorldTest, BeginPlayRunsForPlacedActorsThenAtSpawn) {
  ATestActor* A = World->SpawnActor<ATestActor>(nullptr, FVector(1, 2, 3), FRotator(), {FName("A")});
  ASSERT_NE(A, nullptr);
  // The world has not begun play yet, so A waits for BeginPlay below, while B, spawned later,
  // begins inside SpawnActor.
  EXPECT_FALSE(A->HasActorBegunPlay());
  EXPECT_EQ(A->GetActorLocation(), FVector(1, 2, 3));
  World->BeginPlay();
  ATestActor* B = World->SpawnActor<ATestActor>(nullptr, FVector(), FRotator(), {FName("B")});
  EXPECT_TRUE(B->HasActorBegunPlay());
  EXPECT_EQ(Log, (std::vector<std::string>{"actor begin A", "component begin A", "actor begin B", "component begin B"}));
}

TEST_F(WorldTest, TickPassesTheCallersDeltaToActorsAndComponents) {
  ATestActor* A = World->SpawnActor<ATestActor>();
  World->BeginPlay();
  World->Tick(0.25f);
  World->Tick(0.25f);
  EXPECT_EQ(A->Ticks, 2);
  EXPECT_EQ(A->Root->Ticks, 2);
  EXPECT_FLOAT_EQ(A->LastDelta, 0.25f);
  EXPECT_FLOAT_EQ(World->GetTimeSeconds(), 0.5f);
  A->SetActorTickEnabled(false);
  // The world ticks a third time but the disabled actor stays at two.
  World->Tick(0.1f);
  EXPECT_EQ(A->Ticks, 2);
}

TEST_F(WorldTest, DestroyDuringTickIsDeferredToTheEndOfTheFrame) {
  ATestActor* A = World->SpawnActor<ATestActor>(nullptr, FVector(), FRotator(), {FName("A")});
  ATestActor* B = World->SpawnActor<ATestActor>(nullptr, FVector(), FRotator(), {FName("B")});
  World->BeginPlay();
  // Taken while A is alive, since the raw pointer can't be used to ask about A once it is freed.
  TWeakObjectPtr<ATestActor> WeakA(A);
  A->bDestroyOnTick = true;
  World->Tick(0.1f);
  // Deferred only to the end of this frame: by the time Tick returns, A is already invalid and off
  // the actor list.
  EXPECT_FALSE(WeakA.IsValid());
  EXPECT_EQ(B->Ticks, 1);  // the others still ticked
  EXPECT_EQ(World->GetActors().size(), 1u);
  EXPECT_NE(std::find(Log.begin(), Log.end(), "actor end A"), Log.end());
  FUObjectArray::Get().CollectGarbage();
  // After collection the object is gone for good, and the handle can still tell that it once had
  // one.
  EXPECT_TRUE(WeakA.IsStale());
}

TEST_F(WorldTest, AttachedComponentsFollowTheirParent) {
  ATestActor* Parent = World->SpawnActor<ATestActor>(nullptr, FVector(100, 0, 0), FRotator(0, 90, 0));
  ATestActor* Child = World->SpawnActor<ATestActor>(nullptr, FVector(100, 10, 0));
  // The parent is turned by 90 degrees, so keeping the child in place takes a converted relative
  // transform and not a plain difference of locations.
  Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform());
  EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100, 10, 0), 1e-3f));
  // Moves the parent by 100 along X; the child has to go from X 100 to 200 and keep its Y of 10.
  Parent->SetActorLocation(FVector(200, 0, 0));
  EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(200, 10, 0), 1e-3f));
  // A cycle is refused.
  EXPECT_FALSE(Parent->GetRootComponent()->AttachToComponent(Child->GetRootComponent(),
                                                             FAttachmentTransformRules::KeepWorldTransform()));
}

TEST_F(WorldTest, LifeSpanDestroysTheActor) {
  ATestActor* A = World->SpawnActor<ATestActor>();
  A->SetLifeSpan(0.5f);
  World->BeginPlay();
  TWeakObjectPtr<ATestActor> W(A);
  World->Tick(0.3f);
  EXPECT_TRUE(W.IsValid());
  // Play time reaches 0.6, past the life span of 0.5; after the first tick it was only 0.3.
  World->Tick(0.3f);
  EXPECT_FALSE(W.IsValid());
}

TEST_F(WorldTest, TimersRunInTheWorldTick) {
  World->BeginPlay();
  int Fired = 0;
  FTimerHandle H;
  World->GetTimerManager().SetTimer(H, [&] { ++Fired; }, 1.0f, false);
  World->Tick(0.6f);
  EXPECT_EQ(Fired, 0);
  // 1.2 seconds in total, past the rate of 1.0 but short of a second period.
  World->Tick(0.6f);
  EXPECT_EQ(Fired, 1);
}

TEST_F(WorldTest, SpawnRefusesNonActorClasses) {
  qb::log::FCapture Capture;
  // A component class is a valid object class, so only a check for actor classes can turn it down.
  EXPECT_EQ(World->SpawnActor(UCountingComponent::StaticClass(), FTransform()), nullptr);
  EXPECT_TRUE(Capture.Contains("not an actor class"));
}

TEST_F(WorldTest, ADeferredSpawnInitialisesOnceWithWhatItsCallerSet) {
  World->BeginPlay();
  auto* A = World->SpawnActorDeferred<AInitProbe>(nullptr, FTransform());
  ASSERT_NE(A, nullptr);
  // Set between construction and initialisation, the gap a deferred spawn exists to offer.
  A->Setting = 7;
  EXPECT_EQ(A->Inits, 0);
  EXPECT_FALSE(A->HasActorBegunPlay());
  World->FinishSpawning(A);
  // The repeated call must do nothing, or Inits would reach 2.
  World->FinishSpawning(A);
  EXPECT_EQ(A->Inits, 1);
  EXPECT_EQ(A->SeenAtInit, 7);
  EXPECT_TRUE(A->HasActorBegunPlay());
  EXPECT_EQ(World->SpawnActor<AInitProbe>()->Inits, 1);
}
