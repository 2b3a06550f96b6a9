/*
 * Does the vector, rotation and transform arithmetic that is too long for the header. Rotations
 * pass through quaternions: an FRotator is converted on each RotateVector call, and FTransform
 * combines its stored quaternions directly. The quaternion code assumes unit length and does not
 * renormalise, so long chains of products need GetNormalized now and then. Degenerate input to the
 * normalising functions gives a zero vector or the identity instead of infinities.
 */
#include "engine/core/Math.h"

#include <cstdio>

// fmod leaves a value strictly between -360 and 360, so one correction is enough: 270 becomes -90,
// and -180 becomes 180. NaN and infinities give 0.
float FMath::UnwindDegrees(float A) {
  if (!std::isfinite(A)) return 0.f;
  A = std::fmod(A, 360.f);
  if (A > 180.f) A -= 360.f;
  if (A <= -180.f) A += 360.f;
  return A;
}

FVector FVector::GetSafeNormal(float Tol) const {
  float Sq = SizeSquared();
  // Tol is compared with the squared length, so 1e-8 means a length of 1e-4. The negated test also
  // catches NaN, which a plain Sq <= Tol would let through.
  if (!(Sq > Tol) || !std::isfinite(Sq)) return ZeroVector();
  return *this * (1.f / std::sqrt(Sq));
}

FVector FVector::GetSafeNormal2D(float Tol) const {
  float Sq = X * X + Y * Y;
  if (!(Sq > Tol) || !std::isfinite(Sq)) return ZeroVector();
  float s = 1.f / std::sqrt(Sq);
  return {X * s, Y * s, 0.f};
}

bool FVector::Normalize(float Tol) {
  FVector N = GetSafeNormal(Tol);
  if (N.IsZero()) return false;
  *this = N;
  return true;
}

FVector FVector::GetClampedToMaxSize(float MaxSize) const {
  // A negative cap also ends here; squared below, it would act like a positive one.
  if (MaxSize < FMath::KindaSmallNumber) return ZeroVector();
  float Sq = SizeSquared();
  // For (3, 4, 0) and a cap of 2.5 the factor is 2.5 / 5, giving (1.5, 2, 0).
  if (Sq > MaxSize * MaxSize) return *this * (MaxSize / std::sqrt(Sq));
  return *this;
}

FRotator FVector::Rotation() const {
  float Yaw = FMath::RadiansToDegrees(std::atan2(Y, X));
  float Pitch = FMath::RadiansToDegrees(std::atan2(Z, std::sqrt(X * X + Y * Y)));
  return {Pitch, Yaw, 0.f};
}

std::string FVector::ToString() const {
  char b[96];
  std::snprintf(b, sizeof b, "X=%.3f Y=%.3f Z=%.3f", X, Y, Z);
  return b;
}

bool FRotator::Equals(const FRotator& o, float Tol) const {
  // Unwinding the difference makes 359 and -1 equal, since they are a full turn apart.
  return std::fabs(FMath::UnwindDegrees(Pitch - o.Pitch)) <= Tol &&
         std::fabs(FMath::UnwindDegrees(Yaw - o.Yaw)) <= Tol && std::fabs(FMath::UnwindDegrees(Roll - o.Roll)) <= Tol;
}

bool FRotator::IsNearlyZero(float Tol) const { return Equals(ZeroRotator(), Tol); }

FRotator FRotator::GetNormalized() const {
  return {FMath::UnwindDegrees(Pitch), FMath::UnwindDegrees(Yaw), FMath::UnwindDegrees(Roll)};
}

FVector FRotator::Vector() const {
  float P = FMath::DegreesToRadians(Pitch), Yw = FMath::DegreesToRadians(Yaw);
  float CP = std::cos(P), SP = std::sin(P), CY = std::cos(Yw), SY = std::sin(Yw);
  return {CP * CY, CP * SY, SP};
}

FQuat FRotator::Quaternion() const {
  // Roll about X, then pitch about Y (nose up), then yaw about Z.
  const float HalfDeg = FMath::Pi / 360.f;
  // HalfDeg converts to radians and halves in one step, as quaternions use half angles: a yaw of
  // 90 alone gives Z = W = 0.7071.
  float SP = std::sin(Pitch * HalfDeg), CP = std::cos(Pitch * HalfDeg);
  float SY = std::sin(Yaw * HalfDeg), CY = std::cos(Yaw * HalfDeg);
  float SR = std::sin(Roll * HalfDeg), CR = std::cos(Roll * HalfDeg);
  FQuat Q;
  Q.X = CR * SP * SY - SR * CP * CY;
  Q.Y = -CR * SP * CY - SR * CP * SY;
  Q.Z = CR * CP * SY - SR * SP * CY;
  Q.W = CR * CP * CY + SR * SP * SY;
  return Q;
}

FVector FRotator::RotateVector(const FVector& V) const { return Quaternion().RotateVector(V); }
FVector FRotator::UnrotateVector(const FVector& V) const { return Quaternion().UnrotateVector(V); }

std::string FRotator::ToString() const {
  char b[96];
  std::snprintf(b, sizeof b, "P=%.3f Y=%.3f R=%.3f", Pitch, Yaw, Roll);
  return b;
}

FQuat::FQuat(const FVector& Axis, float AngleRad) {
  float S = std::sin(AngleRad * 0.5f);
  X = Axis.X * S;
  Y = Axis.Y * S;
  Z = Axis.Z * S;
  W = std::cos(AngleRad * 0.5f);
}

FQuat FQuat::operator*(const FQuat& Q) const {
  return {W * Q.X + X * Q.W + Y * Q.Z - Z * Q.Y, W * Q.Y - X * Q.Z + Y * Q.W + Z * Q.X,
          W * Q.Z + X * Q.Y - Y * Q.X + Z * Q.W, W * Q.W - X * Q.X - Y * Q.Y - Z * Q.Z};
}

FVector FQuat::RotateVector(const FVector& V) const {
  const FVector Q(X, Y, Z);
  // Equals Q * V * Inverse(Q) for a unit quaternion, with two cross products in place of two full
  // products.
  const FVector T = FVector::CrossProduct(Q, V) * 2.f;
  return V + (T * W) + FVector::CrossProduct(Q, T);
}

FVector FQuat::UnrotateVector(const FVector& V) const { return Inverse().RotateVector(V); }

FQuat FQuat::GetNormalized() const {
  float Sq = X * X + Y * Y + Z * Z + W * W;
  if (!(Sq > FMath::SmallNumber) || !std::isfinite(Sq)) return Identity();
  float s = 1.f / std::sqrt(Sq);
  return {X * s, Y * s, Z * s, W * s};
}

FRotator FQuat::Rotator() const {
  // For a unit quaternion this is half the sine of the pitch: pitch 30 gives 0.25, and asin(2 *
  // 0.25) gives 30 back. The threshold is reached at about 89.92 degrees and keeps asin inside its
  // domain.
  const float SingularityTest = Z * X - W * Y;
  const float YawY = 2.f * (W * Z + X * Y);
  const float YawX = 1.f - 2.f * (Y * Y + Z * Z);
  const float Threshold = 0.4999995f;
  FRotator R;
  if (SingularityTest < -Threshold) {
    R.Pitch = -90.f;
    R.Yaw = FMath::RadiansToDegrees(std::atan2(YawY, YawX));
    // Pointing straight down, only yaw plus roll is determined, so roll makes up for whatever yaw
    // atan2 returned.
    R.Roll = FMath::UnwindDegrees(-R.Yaw - 2.f * FMath::RadiansToDegrees(std::atan2(X, W)));
  } else if (SingularityTest > Threshold) {
    R.Pitch = 90.f;
    R.Yaw = FMath::RadiansToDegrees(std::atan2(YawY, YawX));
    // Pointing straight up, it is yaw minus roll that is determined, hence the other sign.
    R.Roll = FMath::UnwindDegrees(R.Yaw - 2.f * FMath::RadiansToDegrees(std::atan2(X, W)));
  } else {
    R.Pitch = FMath::RadiansToDegrees(std::asin(2.f * SingularityTest));
    R.Yaw = FMath::RadiansToDegrees(std::atan2(YawY, YawX));
    R.Roll = FMath::RadiansToDegrees(std::atan2(-2.f * (W * X + Y * Z), 1.f - 2.f * (X * X + Y * Y)));
  }
  return R;
}

bool FQuat::Equals(const FQuat& o, float Tol) const {
  auto Near = [&](float a, float b, float c, float d) {
    return std::fabs(X - a) <= Tol && std::fabs(Y - b) <= Tol && std::fabs(Z - c) <= Tol && std::fabs(W - d) <= Tol;
  };
  // A quaternion and its negation are the same rotation, so either match counts.
  return Near(o.X, o.Y, o.Z, o.W) || Near(-o.X, -o.Y, -o.Z, -o.W);
}

FVector FTransform::TransformPosition(const FVector& V) const {
  return Rotation.RotateVector(V * Scale3D) + Translation;
}

FVector FTransform::TransformVector(const FVector& V) const { return Rotation.RotateVector(V * Scale3D); }

FVector FTransform::InverseTransformPosition(const FVector& V) const {
  // Undoes TransformPosition in reverse order: translation, then rotation, then scale.
  FVector Local = Rotation.UnrotateVector(V - Translation);
  auto SafeDiv = [](float a, float b) { return b == 0.f ? 0.f : a / b; };
  return {SafeDiv(Local.X, Scale3D.X), SafeDiv(Local.Y, Scale3D.Y), SafeDiv(Local.Z, Scale3D.Z)};
}

FTransform FTransform::operator*(const FTransform& Parent) const {
  FTransform R;
  R.Rotation = Parent.Rotation * Rotation;
  R.Scale3D = Scale3D * Parent.Scale3D;
  // The parent's scale and rotation act on the child's offset too: an offset of 10 under an
  // unrotated parent scaled by 2 and placed at 5 lands at 25.
  R.Translation = Parent.Rotation.RotateVector(Translation * Parent.Scale3D) + Parent.Translation;
  return R;
}

FTransform FTransform::GetRelativeTransform(const FTransform& Parent) const {
  FTransform R;
  auto SafeDiv = [](float a, float b) { return b == 0.f ? 0.f : a / b; };
  R.Scale3D = {SafeDiv(Scale3D.X, Parent.Scale3D.X), SafeDiv(Scale3D.Y, Parent.Scale3D.Y),
               SafeDiv(Scale3D.Z, Parent.Scale3D.Z)};
  R.Rotation = Parent.Rotation.Inverse() * Rotation;
  R.Translation = Parent.InverseTransformPosition(Translation);
  return R;
}

bool FTransform::Equals(const FTransform& o, float Tol) const {
  return Rotation.Equals(o.Rotation, Tol) && Translation.Equals(o.Translation, Tol) && Scale3D.Equals(o.Scale3D, Tol);
}
