/*
 * Pins down the conventions of the math types: axis directions, the order of transforms, and
 * results for degenerate or non-finite input. Rotations are followed along two routes, straight
 * from the rotator and through a quaternion, and the routes must agree. Near compares vectors
 * within a tolerance, and the sample rotators serve the tests that convert back and forth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Math.h"

namespace {
::testing::AssertionResult Near(const FVector& A, const FVector& B, float Tol = 1e-4f) {
  if (A.Equals(B, Tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << A.ToString() << " != " << B.ToString();
}

// Pitch, yaw, roll in degrees. The set includes straight up and down, angles close to that, and a
// yaw of 390 outside the usual range.
const FRotator SampleRotators[] = {
    {0, 0, 0},      {0, 90, 0},       {90, 0, 0},      {-90, 0, 0},      {0, 0, 90},
    {30, 45, 60},   {-45, 170, -120}, {10, -100, 5},   {89, 10, 20},     {-89.5f, -100, 30},
    {60, -179, 179}, {-20, 135, -45}, {45, 45, 45},    {5, 360 + 30, 0},
};
}  // namespace

TEST(Math, RotatorVectorFollowsTheAxes) {
  struct FCase {
    FRotator R;
    FVector Forward;
  };
  // In the last row pitch 45 leaves cos 45 in the plane, which yaw 90 turns onto Y, and lifts sin
  // 45 onto Z; both are the root of 0.5.
  const FCase Cases[] = {
      {{0, 0, 0}, {1, 0, 0}},     {{0, 90, 0}, {0, 1, 0}},  // yaw right turns X into Y
      {{0, -90, 0}, {0, -1, 0}},  {{0, 180, 0}, {-1, 0, 0}},
      {{90, 0, 0}, {0, 0, 1}},    // pitch up points at Z
      {{-90, 0, 0}, {0, 0, -1}},  {{0, 0, 90}, {1, 0, 0}},  // roll keeps the nose
      {{45, 90, 0}, {0, std::sqrt(0.5f), std::sqrt(0.5f)}},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.R.ToString());
    EXPECT_TRUE(Near(C.R.Vector(), C.Forward));
    EXPECT_TRUE(Near(C.R.Quaternion().RotateVector(FVector::ForwardVector()), C.Forward));
  }
  // The other axes under a single turn.
  EXPECT_TRUE(Near(FRotator(0, 90, 0).RotateVector(FVector::RightVector()), {-1, 0, 0}));
  EXPECT_TRUE(Near(FRotator(90, 0, 0).RotateVector(FVector::UpVector()), {-1, 0, 0}));
  EXPECT_TRUE(Near(FRotator(0, 0, 90).RotateVector(FVector::UpVector()), {0, 1, 0}));
  EXPECT_TRUE(Near(FRotator(0, 0, 90).RotateVector(FVector::RightVector()), {0, 0, -1}));
}

TEST(Math, QuaternionForwardMatchesRotatorVector) {
  for (const FRotator& R : SampleRotators) {
    SCOPED_TRACE(R.ToString());
    FQuat Q = R.Quaternion();
    EXPECT_NEAR(Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W, 1.f, 1e-5f);
    EXPECT_TRUE(Near(Q.RotateVector(FVector::ForwardVector()), R.Vector()));
    FVector V(3, -2, 5);
    // Looser than the default, as V is about 6 units long and rounding error grows with length.
    EXPECT_TRUE(Near(Q.UnrotateVector(Q.RotateVector(V)), V, 1e-3f));
    EXPECT_TRUE(Near(R.Vector().Rotation().Vector(), R.Vector()));  // direction back to angles
  }
}

TEST(Math, RotatorQuatRotatorRoundTrip) {
  for (const FRotator& R : SampleRotators) {
    SCOPED_TRACE(R.ToString());
    FRotator Back = R.Quaternion().Rotator();
    EXPECT_FALSE(Back.ContainsNaN());
    // At straight up or down yaw and roll trade places; the rotation itself must survive.
    EXPECT_TRUE(Back.Quaternion().Equals(R.Quaternion(), 1e-4f));
    // Excludes the samples at 90, -90, 89 and -89.5, where yaw and roll are hard to separate. The
    // yaw of 390 stays in, so Equals has to treat it as 30.
    if (std::fabs(R.Pitch) < 89.f) {
      EXPECT_TRUE(Back.Equals(R, 1e-2f)) << Back.ToString();
    }
  }
}

TEST(Math, TransformCompositionAppliesChildThenParent) {
  FTransform Parent(FRotator(0, 90, 0), FVector(0, 0, 50), FVector(2, 2, 2));
  FTransform Child(FRotator(0, 90, 0), FVector(100, 0, 0));
  // Child's location is scaled by 2 to 200 along X, turned by yaw 90 onto Y, then raised by 50.
  // The yaws add up to 180.
  FTransform World = Child * Parent;
  EXPECT_TRUE(Near(World.GetLocation(), {0, 200, 50}));
  EXPECT_TRUE(World.Rotator().Equals(FRotator(0, 180, 0), 1e-3f));
  EXPECT_TRUE(Near(World.GetScale3D(), {2, 2, 2}));

  // Scales are uniform in both: an uneven scale under a rotation can shear, which location,
  // rotation and scale cannot express.
  FTransform A(FRotator(20, -35, 10), FVector(5, -7, 3), FVector(1.5f, 1.5f, 1.5f));
  FTransform B(FRotator(-60, 120, 45), FVector(-40, 12, 9), FVector(0.5f, 0.5f, 0.5f));
  const FVector Points[] = {{0, 0, 0}, {1, 2, 3}, {-100, 50, 7}};
  for (const FVector& P : Points) {
    SCOPED_TRACE(P.ToString());
    EXPECT_TRUE(Near((A * B).TransformPosition(P), B.TransformPosition(A.TransformPosition(P)), 1e-3f));
    EXPECT_TRUE(Near(A.InverseTransformPosition(A.TransformPosition(P)), P, 1e-3f));
  }
  // The relative transform brought back under its parent is the world transform again.
  FTransform W = A * B;
  EXPECT_TRUE((W.GetRelativeTransform(B) * B).Equals(W, 1e-3f));
  EXPECT_TRUE(W.GetRelativeTransform(B).Equals(A, 1e-3f));

  // A zero scale does not divide by zero.
  FTransform Flat(FRotator(0, 0, 0), FVector(1, 1, 1), FVector(0, 1, 1));
  EXPECT_FALSE(Flat.InverseTransformPosition({5, 5, 5}).ContainsNaN());
}

TEST(Math, SafeNormal) {
  EXPECT_EQ(FVector(0, 0, 0).GetSafeNormal(), FVector::ZeroVector());
  EXPECT_EQ(FVector(1e-5f, 0, 0).GetSafeNormal(), FVector::ZeroVector());
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FVector(NaN, 1, 0).GetSafeNormal(), FVector::ZeroVector());
  // Dividing infinity by its own length would give NaN, so the vector counts as having no
  // direction.
  EXPECT_EQ(FVector(Inf, 0, 0).GetSafeNormal(), FVector::ZeroVector());
  EXPECT_TRUE(Near(FVector(3, 4, 0).GetSafeNormal(), {0.6f, 0.8f, 0}));
  // Z is left out before the length is taken: the divisor is 5, not the root of 106.
  EXPECT_TRUE(Near(FVector(3, 4, 9).GetSafeNormal2D(), {0.6f, 0.8f, 0}));
  EXPECT_EQ(FVector(0, 0, 9).GetSafeNormal2D(), FVector::ZeroVector());
  FVector Z;
  EXPECT_FALSE(Z.Normalize());
  EXPECT_EQ(Z, FVector::ZeroVector());
}

TEST(Math, UnwindDegrees) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  struct FCase {
    float In, Out;
  };
  // The range is above -180 up to and including 180, so -180 becomes 180 and 180.5 becomes 180.5 -
  // 360 = -179.5. NaN and infinities give 0.
  const FCase Cases[] = {{0, 0},       {90, 90},     {180, 180},  {-180, 180}, {180.5f, -179.5f},
                         {-179, -179}, {190, -170},  {-190, 170}, {360, 0},    {-360, 0},
                         {540, 180},   {-540, 180},  {720.5f, 0.5f}, {-725, -5}, {NaN, 0},
                         {Inf, 0},     {-Inf, 0}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.In);
    float Got = FMath::UnwindDegrees(C.In);
    EXPECT_NEAR(Got, C.Out, 1e-4f);
    EXPECT_TRUE(Got > -180.f && Got <= 180.f);
  }
}

TEST(Math, TruncToIntSaturates) {
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  const int32 Max = std::numeric_limits<int32>::max(), Min = std::numeric_limits<int32>::min();
  struct FCase {
    float In;
    int32 Out;
  };
  // 2147483520 is the largest float below 2^31; int32's maximum has no exact float, so the next
  // one up is already out of range. Casting such a value directly is undefined in C++, hence the
  // clamping.
  const FCase Cases[] = {{0.f, 0},        {1.9f, 1},      {-1.9f, -1},     {-0.5f, 0},
                         {2147483520.f, 2147483520},      {2147483648.f, Max}, {3e9f, Max},
                         {-2147483648.f, Min},            {-3e9f, Min},    {Inf, Max},
                         {-Inf, Min},     {NaN, 0}};
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(FMath::TruncToInt(C.In), C.Out);
  }
  // Floor goes down where TruncToInt goes toward zero: -1.5 would truncate to -1.
  EXPECT_EQ(FMath::FloorToInt(-1.5f), -2);
}
