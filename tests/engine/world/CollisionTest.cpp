/*
 * Checks collision in a world by spawning spheres, capsules and boxes at known places and
 * comparing events and hits with distances worked out by hand. Overlap events are raised by
 * spawning, moving, destroying or reconfiguring a component, and the tests log them to check their
 * order. Line traces and shape sweeps ask the collision scene directly, while swept moves go
 * through a component or actor and must stop where such a sweep would hit. The last test checks
 * that queries look at nearby boxes only and that moved boxes are found at their new place.
 */
#include <gtest/gtest.h>

#include "engine/world/CollisionScene.h"
#include "engine/world/World.h"
#include "support/WorldTestEnv.h"

namespace {
// Keeps the component's default collision profile; tests set another where the answer depends on
// it. With a radius of 50 each, two of these touch when their centres are 100 apart.
class AShapeActor : public AActor {
 public:
  QB_CLASS(AShapeActor, AActor)
  AShapeActor() {
    Sphere = CreateDefaultSubobject<USphereComponent>("Sphere");
    SetRootComponent(Sphere);
    Sphere->SetSphereRadius(50.f);
  }
  USphereComponent* Sphere = nullptr;
};

class ACapsuleActor : public AActor {
 public:
  QB_CLASS(ACapsuleActor, AActor)
  ACapsuleActor() {
    Capsule = CreateDefaultSubobject<UCapsuleComponent>("Capsule");
    SetRootComponent(Capsule);
    // The half height of 90 includes the round ends, so a capsule standing on a floor at z = 0 has
    // its centre at z = 90.
    Capsule->SetCapsuleSize(30.f, 90.f);
    Capsule->SetCollisionProfileName(FName("Pawn"));
  }
  UCapsuleComponent* Capsule = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(AShapeActor, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(ACapsuleActor, "/Script/Tests", CLASS_None) {}

class CollisionTest : public qbtest::FWorldTest {
 protected:
  FCollisionScene& Scene() { return World->GetCollisionScene(); }
};

TEST_F(CollisionTest, OverlapsBeginAndEndOnMoveSpawnAndDestroy) {
  auto* Trigger = World->SpawnActor<AShapeActor>(nullptr, FVector(0, 0, 0));
  Trigger->Sphere->SetCollisionProfileName(FName("OverlapAll"));
  std::vector<std::string> Log;
  Trigger->Sphere->OnComponentBeginOverlap.AddLambda(
      [&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*) { Log.push_back("begin " + O->GetName()); });
  Trigger->Sphere->OnComponentEndOverlap.AddLambda(
      [&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*) { Log.push_back("end " + O->GetName()); });

  // Named so that the log entries can be compared. At 200 apart the spheres are clear of each
  // other, so the spawn raises nothing.
  auto* Mover = World->SpawnActor<AShapeActor>(nullptr, FVector(200, 0, 0), FRotator(), {FName("Mover")});
  EXPECT_TRUE(Log.empty());
  Mover->SetActorLocation(FVector(99, 0, 0));  // radii 50 + 50: just inside
  EXPECT_TRUE(Trigger->Sphere->IsOverlappingActor(Mover));
  EXPECT_TRUE(Mover->Sphere->IsOverlappingActor(Trigger));
  // One unit beyond the 100 at which they touch, which ends the overlap on both sides.
  Mover->SetActorLocation(FVector(101, 0, 0));
  EXPECT_FALSE(Mover->Sphere->IsOverlappingActor(Trigger));

  // Appears 10 from the trigger's centre, so the spawn itself must raise the begin, and Destroy
  // must raise the end without any move.
  auto* Inside = World->SpawnActor<AShapeActor>(nullptr, FVector(0, 0, 10), FRotator(), {FName("Inside")});
  Inside->Destroy();
  // A component that stops generating overlaps leaves them too.
  Mover->SetActorLocation(FVector(0, 0, 0));
  // Neither sphere moves here; switching the events off has to end the running overlap by itself.
  Mover->Sphere->SetGenerateOverlapEvents(false);
  EXPECT_EQ(Log, (std::vector<std::string>{"begin Mover", "end Mover", "begin Inside", "end Inside", "begin Mover",
                                           "end Mover"}));
  EXPECT_TRUE(Trigger->Sphere->GetOverlappingComponents().empty());
}

TEST_F(CollisionTest, AHandlerThatMovesTheTriggerAwayEndsItsOverlapsWithoutStaleBeginnings) {
  auto* Trigger = World->SpawnActor<AShapeActor>(nullptr, FVector(0, 1000, 0), FRotator(), {FName("Trigger")});
  Trigger->Sphere->SetCollisionProfileName(FName("OverlapAll"));
  // A and B are each 90 from the origin, within reach of a trigger placed there, but 180 from each
  // other, so they do not overlap one another.
  auto* A = World->SpawnActor<AShapeActor>(nullptr, FVector(90, 0, 0), FRotator(), {FName("A")});
  auto* B = World->SpawnActor<AShapeActor>(nullptr, FVector(-90, 0, 0), FRotator(), {FName("B")});
  std::vector<std::string> Log;
  Trigger->Sphere->OnComponentBeginOverlap.AddLambda([&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*) {
    Log.push_back("begin " + O->GetName());
    // This move runs inside the move that raised the event, when the other sphere at the origin
    // may be found but not yet announced. That one must then get neither a begin nor an end.
    Trigger->SetActorLocation(FVector(0, 5000, 0));  // what it touches first sends it away
  });
  Trigger->Sphere->OnComponentEndOverlap.AddLambda(
      [&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*) { Log.push_back("end " + O->GetName()); });
  Trigger->SetActorLocation(FVector(0, 0, 0));  // onto both at once
  // One begin and one end. A third entry would mean the second sphere was announced after the
  // trigger had left.
  ASSERT_EQ(Log.size(), 2u);
  // Which sphere is met first is left open, so its name is taken from the first entry; 6 is the
  // length of "begin ".
  EXPECT_EQ(Log[1], "end " + Log[0].substr(6));
  EXPECT_TRUE(Trigger->Sphere->GetOverlappingComponents().empty());
  EXPECT_FALSE(A->Sphere->IsOverlappingActor(Trigger));
  EXPECT_FALSE(B->Sphere->IsOverlappingActor(Trigger));
}

TEST_F(CollisionTest, BlockingPairsDoNotOverlapAndAttachedChildrenMoveTheirOverlaps) {
  auto* A = World->SpawnActor<AShapeActor>(nullptr, FVector(0, 0, 0));
  auto* B = World->SpawnActor<AShapeActor>(nullptr, FVector(500, 0, 0));
  A->Sphere->SetCollisionProfileName(FName("BlockAll"));
  B->Sphere->SetCollisionProfileName(FName("OverlapAll"));
  B->SetActorLocation(FVector(10, 0, 0));
  EXPECT_TRUE(B->Sphere->IsOverlappingActor(A));  // overlap against block is an overlap
  // Changing the profile has to bring the overlaps up to date at once, as nothing moves between
  // this and the check.
  B->Sphere->SetCollisionProfileName(FName("BlockAll"));
  EXPECT_FALSE(B->Sphere->IsOverlappingActor(A));  // block against block never is
  B->Sphere->SetCollisionProfileName(FName("OverlapAll"));
  // Keeps B at its world place, 10 from A, so that moving A carries it to (10, 5000, 0).
  B->AttachToActor(A, FAttachmentTransformRules::KeepWorldTransform());
  A->SetActorLocation(FVector(0, 5000, 0));
  // Spawned exactly where B was carried. It meets B only if moving the parent also updated the
  // attached child in the collision scene.
  auto* C = World->SpawnActor<AShapeActor>(nullptr, FVector(10, 5000, 0));
  EXPECT_TRUE(B->Sphere->IsOverlappingActor(C));
}

TEST_F(CollisionTest, LineTracesByChannelAndProfileWithIgnoredActors) {
  // Box takes a centre and half extents, so the wall's near face is at 500 - 50 = 450 and Near
  // spans 190 to 210.
  auto* Wall = Box(FVector(500, 0, 0), FVector(50, 200, 200));
  auto* Near = Box(FVector(200, 0, 0), FVector(10, 10, 10), "OverlapAll");
  FHitResult Hit;
  // A single trace reports a blocking hit only, so it passes through Near, which merely overlaps.
  // Time is the fraction of the trace covered: 450 / 1000 = 0.45.
  ASSERT_TRUE(Scene().LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(1000, 0, 0), ECollisionChannel::Visibility));
  EXPECT_EQ(Hit.GetActor(), Wall);
  EXPECT_NEAR(Hit.Location.X, 450.f, 1e-3f);
  EXPECT_NEAR(Hit.Time, 0.45f, 1e-5f);
  EXPECT_TRUE(Hit.ImpactNormal.Equals(FVector(-1, 0, 0)));

  std::vector<FHitResult> Hits;
  // A multi trace also collects the overlaps on its way, nearest first, up to the blocking hit.
  EXPECT_TRUE(Scene().LineTraceMultiByChannel(Hits, FVector(0, 0, 0), FVector(1000, 0, 0), ECollisionChannel::Visibility));
  ASSERT_EQ(Hits.size(), 2u);
  EXPECT_EQ(Hits[0].GetActor(), Near);
  EXPECT_FALSE(Hits[0].bBlockingHit);
  EXPECT_EQ(Hits[1].GetActor(), Wall);

  // With the wall ignored only Near is left on the line, and an overlap alone does not make a
  // single trace succeed.
  EXPECT_FALSE(Scene().LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(1000, 0, 0),
                                                ECollisionChannel::Visibility, FCollisionQueryParams(Wall)));
  // Ends at 400, 50 short of the wall's face.
  EXPECT_FALSE(Scene().LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(400, 0, 0), ECollisionChannel::Visibility));
  // Starting inside does not hit what one starts in.
  EXPECT_FALSE(Scene().LineTraceSingleByChannel(Hit, FVector(500, 0, 0), FVector(500, 0, 1000), ECollisionChannel::Visibility));

  // Changes the wall's answer to this one channel; it still blocks the Pawn profile below.
  Wall->GetBox()->SetCollisionResponseToChannel(ECollisionChannel::Camera, ECollisionResponse::Ignore);
  EXPECT_FALSE(Scene().LineTraceSingleByChannel(Hit, FVector(0, 0, 0), FVector(1000, 0, 0), ECollisionChannel::Camera));
  // A profile blocks only where both sides block: the trigger profile overlaps the wall.
  EXPECT_TRUE(Scene().LineTraceSingleByProfile(Hit, FVector(0, 0, 0), FVector(1000, 0, 0), FName("Pawn")));
  EXPECT_FALSE(Scene().LineTraceSingleByProfile(Hit, FVector(0, 0, 0), FVector(1000, 0, 0), FName("Trigger")));
  // An unknown profile name gives no hit rather than falling back to a blocking profile.
  EXPECT_FALSE(Scene().LineTraceSingleByProfile(Hit, FVector(0, 0, 0), FVector(1000, 0, 0), FName("NoSuchProfile")));
}

TEST_F(CollisionTest, CapsuleSweepsAgainstBoxesAndCapsules) {
  Box(FVector(0, 0, -50), FVector(1000, 1000, 50));  // floor top at z = 0
  Box(FVector(0, 400, 100), FVector(50, 50, 100));   // a post
  // Stands on the floor at x = 400, out of the way of the cases that move along y or z.
  World->SpawnActor<ACapsuleActor>(nullptr, FVector(400, 0, 90));
  const FCollisionShape Capsule = FCollisionShape::MakeCapsule(30.f, 90.f);
  struct FCase {
    const char* Name;
    FVector Start, End;
    bool bHit;
    FVector Location, Normal;
  };
  // The post spans -50 to 50 in x and begins at y = 350, so a capsule of radius 30 meets its face
  // at 320. At x = 70 the axis is 20 beside the edge, so contact comes sqrt(30 * 30 - 20 * 20) =
  // sqrt(500) before 350, and the normal is that offset divided by 30. At x = -100 the gap of 50
  // is more than the radius. Two capsules meet at 400 - 30 - 30 = 340. Resting contact at z = 90
  // does not stop a slide, nor does an overlap the move is leaving.
  const FCase Cases[] = {
      {"falls onto floor", {0, 0, 300}, {0, 0, 0}, true, {0, 0, 90}, {0, 0, 1}},
      {"walks into post face", {0, 0, 100}, {0, 800, 100}, true, {0, 320, 100}, {0, -1, 0}},
      {"grazes post edge", {-100, 0, 100}, {-100, 800, 100}, false, {}, {}},
      {"hits post edge on its round side", {70, 0, 100}, {70, 800, 100}, true, {70, 350 - std::sqrt(500.f), 100}, {20.f / 30.f, -std::sqrt(500.f) / 30.f, 0}},
      {"meets other capsule", {0, 0, 91}, {800, 0, 91}, true, {340, 0, 91}, {-1, 0, 0}},
      {"rests and slides along floor", {0, 0, 90}, {0, -300, 90}, false, {}, {}},
      {"inside floor moving up gets out", {0, -500, 80}, {0, -500, 200}, false, {}, {}},
  };
  for (const FCase& C : Cases) {
    FHitResult Hit;
    bool b = Scene().SweepSingleByChannel(Hit, C.Start, C.End, ECollisionChannel::Pawn, Capsule);
    EXPECT_EQ(b, C.bHit) << C.Name;
    // A case without a hit has no location or normal to compare.
    if (!b || C.Normal.IsZero()) continue;
    EXPECT_TRUE(Hit.Location.Equals(C.Location, 1e-2f)) << C.Name << " " << Hit.Location.ToString();
    EXPECT_TRUE(Hit.Normal.Equals(C.Normal, 1e-3f)) << C.Name << " " << Hit.Normal.ToString();
    EXPECT_FALSE(Hit.bStartPenetrating) << C.Name;
  }
  FHitResult Hit;
  // Sinking into the floor is a start-penetrating hit that says how to get out.
  ASSERT_TRUE(Scene().SweepSingleByChannel(Hit, {0, -500, 80}, {0, -500, 0}, ECollisionChannel::Pawn, Capsule));
  EXPECT_TRUE(Hit.bStartPenetrating);
  EXPECT_TRUE(Hit.Normal.Equals(FVector(0, 0, 1)));
  EXPECT_NEAR(Hit.PenetrationDepth, 10.f, 1e-3f);
}

TEST_F(CollisionTest, SweptMovesStopShortAndRaiseHitsOnBothSides) {
  auto* Wall = Box(FVector(500, 0, 0), FVector(50, 200, 200));
  auto* Mover = World->SpawnActor<ACapsuleActor>(nullptr, FVector(0, 0, 0));
  int MoverHits = 0, WallHits = 0;
  FVector WallNormal;
  Mover->Capsule->OnComponentHit.AddLambda(
      [&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*, const FHitResult&) { MoverHits += O == Wall; });
  Wall->GetBox()->OnComponentHit.AddLambda([&](UPrimitiveComponent*, AActor* O, UPrimitiveComponent*, const FHitResult& H) {
    WallHits += O == Mover;
    // The wall gets the contact seen from its own side: its normal points along +x, away from the
    // mover, where a sweep's own normal faces back at what moves.
    WallNormal = H.Normal;
  });
  FHitResult Hit;
  // The first argument is a distance to move, not a target. Contact comes where the capsule's
  // radius of 30 meets the wall's face: 450 - 30 = 420.
  Mover->Capsule->MoveComponent(FVector(1000, 0, 0), FRotator(), true, &Hit);
  EXPECT_TRUE(Hit.IsValidBlockingHit());
  EXPECT_NEAR(Mover->GetActorLocation().X, 420.f, 0.2f);
  // Together with the line above: the capsule stops less than 0.2 before contact, and not on it.
  EXPECT_LT(Mover->GetActorLocation().X, 420.f);
  // Counted before the later pushes into the wall, which may raise further hits.
  EXPECT_EQ(MoverHits, 1);
  EXPECT_EQ(WallHits, 1);
  EXPECT_TRUE(WallNormal.Equals(FVector(1, 0, 0)));
  // Pushing on does not pass through.
  Mover->Capsule->MoveComponent(FVector(1000, 0, 0), FRotator(), true, &Hit);
  EXPECT_LT(Mover->GetActorLocation().X, 420.f);
  // An actor moved with a sweep stops at the wall too.
  Mover->SetActorLocation(FVector(0, 0, 0));
  // The actor was put back without a sweep just before; the true here asks for one, so it stops at
  // the wall instead of reaching 900.
  Mover->SetActorLocation(FVector(900, 0, 0), true);
  EXPECT_LT(Mover->GetActorLocation().X, 420.f);
  // Without a sweep it goes where it is told.
  Mover->Capsule->MoveComponent(FVector(1000, 0, 0), FRotator(), false);
  // Starts just under 420 and goes the full 1000, through the wall, to just under 1420.
  EXPECT_GT(Mover->GetActorLocation().X, 1400.f);
}

TEST_F(CollisionTest, GridKeepsQueriesLocal) {
  Box(FVector(0, 0, -50), FVector(100000, 100000, 50));  // a big floor sits in the shared list
  // Lays out 1000 boxes 300 apart with half extents of 40, which leaves gaps of 220. They span z =
  // 10 to 90.
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 25; ++y) Box(FVector(x * 300.f, y * 300.f, 50), FVector(40, 40, 40));
  std::vector<UPrimitiveComponent*> Near;
  Scene().Gather({FVector(590, 590, 0), FVector(610, 610, 100)}, Near);
  // A bound and not an exact count, since Gather may return candidates that only lie near the box
  // asked about. Going through every box in the world would far exceed it.
  EXPECT_LE(Near.size(), 3u);  // the floor and the obstacle at (600, 600)
  FHitResult Hit;
  // The last box of the layout, at x = 39 * 300 and y = 24 * 300; its top is at 50 + 40 = 90.
  ASSERT_TRUE(Scene().LineTraceSingleByChannel(Hit, FVector(11700, 7200, 500), FVector(11700, 7200, -500),
                                               ECollisionChannel::Visibility));
  EXPECT_NEAR(Hit.Location.Z, 90.f, 1e-3f);
  // Moving a box updates where the grid keeps it.
  auto* Moved = Box(FVector(-5000, -5000, 50), FVector(40, 40, 40));
  Moved->SetActorLocation(FVector(-9000, 0, 50));
  // Ends at z = 60, below the box's top at 90 but above the floor at 0. A box still kept at its
  // old place would be hit, and the floor cannot be hit instead.
  EXPECT_FALSE(Scene().LineTraceSingleByChannel(Hit, FVector(-5000, -5000, 500), FVector(-5000, -5000, 60),
                                                ECollisionChannel::Visibility));
  ASSERT_TRUE(Scene().LineTraceSingleByChannel(Hit, FVector(-9000, 0, 500), FVector(-9000, 0, 60),
                                               ECollisionChannel::Visibility));
  EXPECT_EQ(Hit.GetActor(), Moved);
}
