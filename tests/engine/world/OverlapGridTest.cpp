// The grid that finds overlap candidates must find every pair a check of all
// pairs finds: random boxes, spheres and capsules, seeded, moving a little,
// jumping far across the grid in one move, spawned into one another, resized
// and made too big for the grid, with the events seen on both sides.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/world/CollisionScene.h"
#include "support/WorldTestEnv.h"

namespace {
// In this and the next two classes the shape is the root component, so moving the actor moves the
// shape and the component's location is the actor's.
class AGridBox : public AActor {
 public:
  QB_CLASS(AGridBox, AActor)
  AGridBox() { SetRootComponent(Shape = CreateDefaultSubobject<UBoxComponent>("Shape")); }
  UBoxComponent* Shape = nullptr;
};
class AGridSphere : public AActor {
 public:
  QB_CLASS(AGridSphere, AActor)
  AGridSphere() { SetRootComponent(Shape = CreateDefaultSubobject<USphereComponent>("Shape")); }
  USphereComponent* Shape = nullptr;
};
class AGridCapsule : public AActor {
 public:
  QB_CLASS(AGridCapsule, AActor)
  AGridCapsule() { SetRootComponent(Shape = CreateDefaultSubobject<UCapsuleComponent>("Shape")); }
  UCapsuleComponent* Shape = nullptr;
};

using FPair = std::pair<const UPrimitiveComponent*, const UPrimitiveComponent*>;
// An overlap has no direction, so the two are put in address order. A pair met from either side
// then becomes the same entry in the sets that are compared.
FPair Ordered(const UPrimitiveComponent* A, const UPrimitiveComponent* B) { return A < B ? FPair{A, B} : FPair{B, A}; }

struct FSeedCase {
  uint32 Seed;
  int Things;
  float Spread;  // half the side of the square they live in
};
}  // namespace

QB_IMPLEMENT_CLASS(AGridBox, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(AGridSphere, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(AGridCapsule, "/Script/Tests", CLASS_None) {}

class OverlapGridTest : public qbtest::FWorldTest, public ::testing::WithParamInterface<FSeedCase> {
 protected:
  // Every random choice draws from this one generator, so an added or removed draw changes all
  // that follow for a seed.
  std::mt19937 Rng;
  float Uniform(float Lo, float Hi) { return std::uniform_real_distribution<float>(Lo, Hi)(Rng); }
  FVector Somewhere(float Spread) { return FVector(Uniform(-Spread, Spread), Uniform(-Spread, Spread), Uniform(-200, 200)); }

  std::vector<UPrimitiveComponent*> Things;
  // Pairs as the events tell them, each side's own view.
  std::map<const UPrimitiveComponent*, std::set<const UPrimitiveComponent*>> Told;
  // Counts events that contradict what was told before. It is not reset between rounds, so it has
  // to stay 0 for the whole run.
  int32 BadEvents = 0;

  // Files each event under the component that raised it. A pair told to both sides is thus stored
  // twice, once in each direction, which lets the comparison find an event that reached one side
  // only.
  void Watch(UPrimitiveComponent* C) {
    C->OnComponentBeginOverlap.AddLambda([this](UPrimitiveComponent* Self, AActor*, UPrimitiveComponent* Other) {
      if (!Told[Self].insert(Other).second) ++BadEvents;  // began twice
    });
    C->OnComponentEndOverlap.AddLambda([this](UPrimitiveComponent* Self, AActor*, UPrimitiveComponent* Other) {
      if (!Told[Self].erase(Other)) ++BadEvents;  // ended what never began
    });
  }

  // Sizes the shape and sets its profile before watching it, so begins raised on the new shape by
  // these steps are not heard, while neighbours already watched may hear theirs. The loop at the
  // end evens this out.
  UPrimitiveComponent* Spawn(const FVector& At) {
    UPrimitiveComponent* C = nullptr;
    switch (Rng() % 3) {
      case 0: {
        auto* A = World->SpawnActor<AGridBox>(nullptr, At);
        A->Shape->SetBoxExtent(FVector(Uniform(5, 150), Uniform(5, 150), Uniform(5, 150)));
        C = A->Shape;
        break;
      }
      case 1: {
        auto* A = World->SpawnActor<AGridSphere>(nullptr, At);
        A->Shape->SetSphereRadius(Uniform(5, 150));
        C = A->Shape;
        break;
      }
      default: {
        auto* A = World->SpawnActor<AGridCapsule>(nullptr, At);
        const float R = Uniform(5, 80);
        // Adding to R keeps the half height from falling below the radius; an addition near 0
        // gives almost a sphere.
        A->Shape->SetCapsuleSize(R, R + Uniform(0, 120));
        C = A->Shape;
        break;
      }
    }
    C->SetCollisionProfileName(FName("OverlapAll"));
    Watch(C);
    // Spawned where it is: what it already overlaps counts (events before the watch are read back).
    for (const auto& W : C->GetOverlappingComponents())
      if (UPrimitiveComponent* O = W.Get()) {
        // Both directions are written. O may have reported its begin already, but the repeat only
        // meets a full set and, made outside the handlers, does not count as a bad event.
        Told[C].insert(O);
        Told[O].insert(C);
      }
    Things.push_back(C);
    return C;
  }

  // Tests each pair once with the exact shapes and without asking the scene for candidates.
  // Profiles are not looked at, because Spawn gives every shape OverlapAll; a shape with another
  // profile would make this answer wrong.
  std::set<FPair> BruteForce() const {
    std::set<FPair> Out;
    for (size_t i = 0; i < Things.size(); ++i)
      for (size_t j = i + 1; j < Things.size(); ++j) {
        const UPrimitiveComponent *A = Things[i], *B = Things[j];
        if (!A->GetGenerateOverlapEvents() || !B->GetGenerateOverlapEvents()) continue;
        if (CollisionGeometry::Overlaps(CollisionGeometry::MakeRounded(A->GetCollisionShape(), A->GetComponentLocation()),
                                        CollisionGeometry::MakeRounded(B->GetCollisionShape(), B->GetComponentLocation())))
          Out.insert(Ordered(A, B));
      }
    return Out;
  }

  // Compares three views of the same state: the pairs worked out by geometry, the pairs the
  // components keep, and the pairs the events add up to.
  void ExpectSameAsBruteForce(int Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    const std::set<FPair> Want = BruteForce();
    std::set<FPair> Kept, Heard;
    for (const UPrimitiveComponent* C : Things) {
      for (const auto& W : C->GetOverlappingComponents())
        if (W.Get()) Kept.insert(Ordered(C, W.Get()));
      for (const UPrimitiveComponent* O : Told[C]) {
        // Ordering merges both directions, so a pair told to one side only would still look
        // complete in Heard. The check below looks for the other direction itself.
        Heard.insert(Ordered(C, O));
        EXPECT_TRUE(Told[O].count(C)) << "an event reached one side only";
      }
    }
    EXPECT_EQ(Kept, Want);
    EXPECT_EQ(Heard, Want);
    EXPECT_EQ(BadEvents, 0);
  }
};

TEST_P(OverlapGridTest, FindsWhatACheckOfAllPairsFinds) {
  const FSeedCase Case = GetParam();
  // Seeded before the first spawn, as kinds, sizes and places are all drawn from it.
  Rng.seed(Case.Seed);
  for (int i = 0; i < Case.Things; ++i) Spawn(Somewhere(Case.Spread));
  // Some start inside others.
  for (int i = 0; i < Case.Things / 8; ++i) Spawn(Things[Rng() % Things.size()]->GetComponentLocation() + Somewhere(20));
  // Checks the state after spawning alone; -1 sets it apart from the numbered rounds.
  ExpectSameAsBruteForce(-1);
  for (int Round = 0; Round < 40; ++Round) {
    for (UPrimitiveComponent* C : Things) {
      // Out of 100 rolls, 50 nudge the shape, 8 throw it far, 4 put it onto another, 2 resize it,
      // 2 switch its overlap events and the other 34 leave it alone. Only boxes are resized: one
      // above 1000 goes to 40, any other to 3000.
      const uint32 Roll = Rng() % 100;
      if (Roll < 50) {
        C->GetOwner()->SetActorLocation(C->GetComponentLocation() + FVector(Uniform(-60, 60), Uniform(-60, 60), Uniform(-20, 20)));
      } else if (Roll < 58) {
        C->GetOwner()->SetActorLocation(Somewhere(Case.Spread * 4));  // far, across many cells
      } else if (Roll < 62) {
        C->GetOwner()->SetActorLocation(Things[Rng() % Things.size()]->GetComponentLocation());  // onto another
      } else if (Roll < 64) {
        // Too big for the grid, then back to its size.
        if (auto* B = Cast<UBoxComponent>(C)) B->SetBoxExtent(B->BoxExtent.X > 1000 ? FVector(40) : FVector(3000, 3000, 100));
      } else if (Roll < 66) {
        C->SetGenerateOverlapEvents(!C->GetGenerateOverlapEvents());
      }
    }
    ExpectSameAsBruteForce(Round);
    // Later rounds build on this state, so after a first mismatch they would mostly repeat it.
    if (HasFailure()) return;
  }
}

// Ranges from crowded, 40 shapes in a square 300 wide, to sparse, 200 in one 8000 wide. The test
// spawns an eighth more on top of each count.
INSTANTIATE_TEST_SUITE_P(Seeds, OverlapGridTest,
                         ::testing::Values(FSeedCase{1, 60, 600}, FSeedCase{7, 120, 1500}, FSeedCase{42, 40, 150},
                                           FSeedCase{1234, 200, 4000}));
