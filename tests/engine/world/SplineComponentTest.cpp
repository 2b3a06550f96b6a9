/*
 * Builds splines from world-space points and checks their length and the places found at given
 * distances. The component sits at x = 1000 before any point is added, so a mix-up of local and
 * world space shows as an error of 1000. Places at the ends are held to tighter tolerances than
 * places between points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/world/SplineComponent.h"
#include "engine/world/World.h"

namespace {
class SplineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World = NewObject<UWorld>();
    World->BeginPlay();
    AActor* A = World->SpawnActor<AActor>();
    Spline = NewObject<USplineComponent>(A);
    A->SetRootComponent(Spline);
    Spline->RegisterComponent();
    Spline->SetRelativeLocation(FVector(1000, 0, 0));
  }
  void TearDown() override { World->CleanupWorld(); }
  void Add(std::initializer_list<FVector> WorldPoints) {
    for (const FVector& P : WorldPoints) Spline->AddSplinePoint(P, ESplineCoordinateSpace::World);
  }
  FVector At(float D) const { return Spline->GetLocationAtDistanceAlongSpline(D, ESplineCoordinateSpace::World); }
  UWorld* World = nullptr;
  USplineComponent* Spline = nullptr;
};

void ExpectNear(const FVector& A, const FVector& B, float Tol) {
  EXPECT_LE(FVector::Dist(A, B), Tol) << "(" << A.X << ", " << A.Y << ", " << A.Z << ") vs (" << B.X << ", " << B.Y
                                      << ", " << B.Z << ")";
}
}  // namespace

TEST_F(SplineTest, AStraightTrailIsMeasuredAndWalkedInWorldSpace) {
  Add({{0, 0, 0}, {100, 0, 0}, {300, 0, 0}});
  EXPECT_EQ(Spline->GetNumberOfSplinePoints(), 3);
  // Stored relative to the component: 0 - 1000 = -1000.
  ExpectNear(Spline->GetLocationAtSplinePoint(0, ESplineCoordinateSpace::Local), {-1000, 0, 0}, 1e-3f);
  EXPECT_NEAR(Spline->GetSplineLength(), 300.f, 3.f);
  ExpectNear(At(0), {0, 0, 0}, 1e-3f);
  ExpectNear(At(Spline->GetSplineLength()), {300, 0, 0}, 1e-2f);
  EXPECT_NEAR(At(150).Y, 0.f, 1e-3f);  // stays on the line between its points
  EXPECT_NEAR(At(150).X, 150.f, 5.f);
  ExpectNear(At(1e6f), {300, 0, 0}, 1e-2f);  // clamped to its ends
  ExpectNear(At(-5), {0, 0, 0}, 1e-3f);
  // Comparisons with NaN are false, so it can slip through a plain range check; the start is the
  // expected answer.
  ExpectNear(At(std::numeric_limits<float>::quiet_NaN()), {0, 0, 0}, 1e-3f);
}

// Places asked at even distances are evenly spaced along the curve, also round a corner.
TEST_F(SplineTest, DistancesAlongACornerAreArcLengths) {
  Add({{0, 0, 0}, {400, 0, 0}, {400, 400, 0}, {800, 400, 50}});
  const float L = Spline->GetSplineLength();
  // The straight legs add up to 400 + 400 + 403, about 1203; the limits leave room for the curve's
  // bends.
  EXPECT_GT(L, 1000.f);
  EXPECT_LT(L, 1300.f);
  const int N = 100;
  // Each step is about 12 long and may differ by 5 percent. Steps even in the curve's parameter
  // instead of its length would vary more round the corners.
  for (int i = 1; i <= N; ++i) EXPECT_NEAR(FVector::Dist(At(L * (i - 1) / N), At(L * i / N)), L / N, 0.05f * L / N);
  ExpectNear(At(L), {800, 400, 50}, 0.1f);
}

TEST_F(SplineTest, ClearedOrShortSplinesAnswerSafely) {
  EXPECT_FLOAT_EQ(Spline->GetSplineLength(), 0.f);
  ExpectNear(At(10), {1000, 0, 0}, 1e-3f);  // no points: the component itself
  Add({{5, 5, 5}});
  // A single point has no length, so any distance gives that point.
  EXPECT_FLOAT_EQ(Spline->GetSplineLength(), 0.f);
  ExpectNear(At(10), {5, 5, 5}, 1e-3f);
  Add({{105, 5, 5}});
  EXPECT_NEAR(Spline->GetSplineLength(), 100.f, 0.5f);
  Spline->ClearSplinePoints();
  EXPECT_EQ(Spline->GetNumberOfSplinePoints(), 0);
  // The length was about 100 before clearing, so a value kept from then would show here.
  EXPECT_FLOAT_EQ(Spline->GetSplineLength(), 0.f);
}
