/*
 * Defines the value types for positions, rotations, transforms and colours, with their short
 * operations inline. FRotator holds plain angles that add and scale one by one, while FQuat does
 * the actual turning, so FRotator converts itself before it rotates a vector. FTransform stores
 * the quaternion, not the angles, so a yaw of 370 put into it comes back from Rotator() as about
 * 10. Operator == compares exactly throughout; Equals takes a tolerance and suits computed values.
 */
#pragma once
// Vectors and rotations in the engine's convention: left-handed, X forward,
// Y right, Z up, angles in degrees. Pitch turns about Y (nose up is positive),
// yaw about Z (turning right is positive), roll about X.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/CoreTypes.h"

namespace FMath {
inline constexpr float Pi = 3.14159265358979323846f;
// Serves as the default cut-off for squared lengths in the normalising functions, while
// KindaSmallNumber is the default per-component tolerance of the Equals methods.
inline constexpr float SmallNumber = 1.e-8f;
inline constexpr float KindaSmallNumber = 1.e-4f;
// Expects Lo <= Hi. A NaN fails both comparisons and is returned unchanged.
template <class T>
constexpr T Clamp(T V, T Lo, T Hi) { return V < Lo ? Lo : (V > Hi ? Hi : V); }
template <class T>
constexpr T Square(T V) { return V * V; }
// If either argument is NaN the comparison fails and b is returned, so argument order matters; Max
// behaves the same way.
template <class T>
constexpr T Min(T a, T b) { return a < b ? a : b; }
template <class T>
constexpr T Max(T a, T b) { return a > b ? a : b; }
inline float Abs(float v) { return std::fabs(v); }
inline float DegreesToRadians(float d) { return d * (Pi / 180.f); }
inline float RadiansToDegrees(float r) { return r * (180.f / Pi); }
// Tol is an absolute difference. Floats near 1 are further apart than the default 1e-8, so at that
// size the default accepts only equal values.
inline bool IsNearlyEqual(float a, float b, float Tol = SmallNumber) { return std::fabs(a - b) <= Tol; }
inline bool IsNearlyZero(float a, float Tol = SmallNumber) { return std::fabs(a) <= Tol; }
// t is not clamped: Lerp(0, 10, 1.5) gives 15.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline bool IsFinite(float v) { return std::isfinite(v); }
// Truncation toward zero, as a 32-bit integer (saturating instead of undefined).
inline int32 TruncToInt(float v) {
  // NaN is the one value unequal to itself, and casting it to an integer would be undefined.
  if (!(v == v)) return 0;
  // The float literal rounds up to 2^31, so >= catches every value too large for int32; the
  // largest float below it still converts exactly.
  if (v >= 2147483647.f) return 2147483647;
  if (v <= -2147483648.f) return -2147483647 - 1;
  return static_cast<int32>(v);
}
// Flooring first sends negatives down: -1.5 gives -2, where TruncToInt alone gives -1.
inline int32 FloorToInt(float v) { return TruncToInt(std::floor(v)); }
inline float FInterpTo(float Current, float Target, float DeltaTime, float Speed) {
  if (Speed <= 0.f) return Target;
  float Dist = Target - Current;
  // Within about 1e-4 the result snaps to Target; otherwise it would keep approaching in ever
  // smaller steps.
  if (Dist * Dist < SmallNumber) return Target;
  return Current + Dist * Clamp(DeltaTime * Speed, 0.f, 1.f);
}
// Degrees wrapped to (-180, 180].
float UnwindDegrees(float A);
}  // namespace FMath

struct FVector {
  float X = 0, Y = 0, Z = 0;
  constexpr FVector() = default;
  constexpr FVector(float InX, float InY, float InZ) : X(InX), Y(InY), Z(InZ) {}
  // Explicit, so a bare number is not silently turned into a vector with three equal components.
  explicit constexpr FVector(float V) : X(V), Y(V), Z(V) {}

  static constexpr FVector ZeroVector() { return {0, 0, 0}; }
  static constexpr FVector OneVector() { return {1, 1, 1}; }
  static constexpr FVector UpVector() { return {0, 0, 1}; }
  static constexpr FVector ForwardVector() { return {1, 0, 0}; }
  static constexpr FVector RightVector() { return {0, 1, 0}; }

  constexpr FVector operator+(const FVector& o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
  constexpr FVector operator-(const FVector& o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
  constexpr FVector operator-() const { return {-X, -Y, -Z}; }
  constexpr FVector operator*(float s) const { return {X * s, Y * s, Z * s}; }
  // Multiplies axis by axis, as FTransform needs for its scale; DotProduct and CrossProduct are
  // the other products.
  constexpr FVector operator*(const FVector& o) const { return {X * o.X, Y * o.Y, Z * o.Z}; }
  constexpr FVector operator/(float s) const { return {X / s, Y / s, Z / s}; }
  FVector& operator+=(const FVector& o) { X += o.X; Y += o.Y; Z += o.Z; return *this; }
  FVector& operator-=(const FVector& o) { X -= o.X; Y -= o.Y; Z -= o.Z; return *this; }
  FVector& operator*=(float s) { X *= s; Y *= s; Z *= s; return *this; }
  constexpr bool operator==(const FVector& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
  // The index is not checked: anything but 0 and 1 selects Z.
  float& operator[](int i) { return i == 0 ? X : (i == 1 ? Y : Z); }
  float operator[](int i) const { return i == 0 ? X : (i == 1 ? Y : Z); }

  static constexpr float DotProduct(const FVector& a, const FVector& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
  // Swapping the arguments flips the sign: forward cross right gives up, right cross forward gives
  // down.
  static constexpr FVector CrossProduct(const FVector& a, const FVector& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
  }
  static float Dist(const FVector& a, const FVector& b) { return (a - b).Size(); }
  // Saves the square root; compare it with a squared radius, such as 2500 for 50.
  static float DistSquared(const FVector& a, const FVector& b) { return (a - b).SizeSquared(); }
  static float Dist2D(const FVector& a, const FVector& b) { return (a - b).Size2D(); }

  float Size() const { return std::sqrt(SizeSquared()); }
  constexpr float SizeSquared() const { return X * X + Y * Y + Z * Z; }
  float Size2D() const { return std::sqrt(X * X + Y * Y); }
  constexpr float SizeSquared2D() const { return X * X + Y * Y; }
  // Tests each axis on its own, so the length may reach about 1.73 times Tol.
  bool IsNearlyZero(float Tol = FMath::KindaSmallNumber) const {
    return std::fabs(X) <= Tol && std::fabs(Y) <= Tol && std::fabs(Z) <= Tol;
  }
  bool IsZero() const { return X == 0 && Y == 0 && Z == 0; }
  // Also true for infinities, not just NaN.
  bool ContainsNaN() const { return !std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z); }
  bool Equals(const FVector& o, float Tol = FMath::KindaSmallNumber) const {
    return std::fabs(X - o.X) <= Tol && std::fabs(Y - o.Y) <= Tol && std::fabs(Z - o.Z) <= Tol;
  }
  // Unit vector, or zero when too short to normalise.
  FVector GetSafeNormal(float Tol = FMath::SmallNumber) const;
  // Drops Z before measuring: (3, 4, 9) gives (0.6, 0.8, 0), and a vertical vector gives zero.
  FVector GetSafeNormal2D(float Tol = FMath::SmallNumber) const;
  // Returns false and leaves the vector as it was when it is too short or not finite.
  bool Normalize(float Tol = FMath::SmallNumber);
  FVector GetClampedToMaxSize(float MaxSize) const;
  struct FRotator Rotation() const;
  std::string ToString() const;
};
inline constexpr FVector operator*(float s, const FVector& v) { return v * s; }

struct FVector2D {
  float X = 0, Y = 0;
  constexpr FVector2D() = default;
  constexpr FVector2D(float InX, float InY) : X(InX), Y(InY) {}
  constexpr FVector2D operator+(const FVector2D& o) const { return {X + o.X, Y + o.Y}; }
  constexpr FVector2D operator-(const FVector2D& o) const { return {X - o.X, Y - o.Y}; }
  constexpr FVector2D operator*(float s) const { return {X * s, Y * s}; }
  constexpr bool operator==(const FVector2D& o) const { return X == o.X && Y == o.Y; }
  float Size() const { return std::sqrt(X * X + Y * Y); }
};

struct FQuat;

struct FRotator {
  float Pitch = 0, Yaw = 0, Roll = 0;
  constexpr FRotator() = default;
  constexpr FRotator(float InPitch, float InYaw, float InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
  static constexpr FRotator ZeroRotator() { return {0, 0, 0}; }

  constexpr FRotator operator+(const FRotator& o) const { return {Pitch + o.Pitch, Yaw + o.Yaw, Roll + o.Roll}; }
  constexpr FRotator operator-(const FRotator& o) const { return {Pitch - o.Pitch, Yaw - o.Yaw, Roll - o.Roll}; }
  constexpr FRotator operator*(float s) const { return {Pitch * s, Yaw * s, Roll * s}; }
  // Compares raw angles, so 0 and 360 differ here although Equals treats them as the same.
  constexpr bool operator==(const FRotator& o) const { return Pitch == o.Pitch && Yaw == o.Yaw && Roll == o.Roll; }
  bool Equals(const FRotator& o, float Tol = FMath::KindaSmallNumber) const;
  bool IsNearlyZero(float Tol = FMath::KindaSmallNumber) const;
  bool ContainsNaN() const { return !std::isfinite(Pitch) || !std::isfinite(Yaw) || !std::isfinite(Roll); }

  // Each angle wrapped to (-180, 180].
  FRotator GetNormalized() const;
  FVector Vector() const;  // the unit forward direction
  FVector RotateVector(const FVector& V) const;
  FVector UnrotateVector(const FVector& V) const;
  FQuat Quaternion() const;
  std::string ToString() const;
};

struct FQuat {
  // W = 1 makes a default quaternion the identity; with four zeros RotateVector would return its
  // input, but products would collapse to zero.
  float X = 0, Y = 0, Z = 0, W = 1;
  constexpr FQuat() = default;
  constexpr FQuat(float InX, float InY, float InZ, float InW) : X(InX), Y(InY), Z(InZ), W(InW) {}
  static constexpr FQuat Identity() { return {0, 0, 0, 1}; }
  // Axis must have unit length, and the angle is in radians, unlike FRotator. A positive angle
  // about Z matches positive Yaw, but about Y or X it turns opposite to positive Pitch or Roll.
  FQuat(const FVector& Axis, float AngleRad);
  FQuat operator*(const FQuat& o) const;  // o first, then this
  FVector RotateVector(const FVector& V) const;
  FVector UnrotateVector(const FVector& V) const;
  // Negating the vector part inverts the rotation only at unit length.
  FQuat Inverse() const { return {-X, -Y, -Z, W}; }
  FQuat GetNormalized() const;
  FRotator Rotator() const;
  bool Equals(const FQuat& o, float Tol = FMath::KindaSmallNumber) const;
};

// Applies scale first, then rotation, then translation. The scale therefore acts along the
// object's own axes.
struct FTransform {
  FQuat Rotation;
  FVector Translation;
  FVector Scale3D{1, 1, 1};
  FTransform() = default;
  explicit FTransform(const FVector& T) : Translation(T) {}
  FTransform(const FRotator& R, const FVector& T, const FVector& S = FVector(1, 1, 1))
      : Rotation(R.Quaternion()), Translation(T), Scale3D(S) {}
  FTransform(const FQuat& R, const FVector& T, const FVector& S = FVector(1, 1, 1))
      : Rotation(R), Translation(T), Scale3D(S) {}
  static FTransform Identity() { return FTransform(); }

  FVector GetLocation() const { return Translation; }
  FRotator Rotator() const { return Rotation.Rotator(); }
  FQuat GetRotation() const { return Rotation; }
  FVector GetScale3D() const { return Scale3D; }
  void SetLocation(const FVector& V) { Translation = V; }
  void SetRotation(const FQuat& Q) { Rotation = Q; }
  void SetScale3D(const FVector& S) { Scale3D = S; }

  FVector TransformPosition(const FVector& V) const;
  // Leaves out the translation, for offsets and directions; scale still applies, so a unit
  // direction may change length.
  FVector TransformVector(const FVector& V) const;
  // An axis whose scale is 0 has lost its coordinate, so 0 is returned for it.
  FVector InverseTransformPosition(const FVector& V) const;
  // A * B applies A first, then B (so a child's world transform is Relative * ParentWorld).
  FTransform operator*(const FTransform& Parent) const;
  // Gives the transform that, multiplied by Parent, yields this one again, within rounding, if no
  // axis of the parent's scale is 0.
  FTransform GetRelativeTransform(const FTransform& Parent) const;
  bool Equals(const FTransform& o, float Tol = FMath::KindaSmallNumber) const;
};

// A default colour is fully transparent black, while one built from three channels is opaque.
struct FColor {
  uint8 R = 0, G = 0, B = 0, A = 0;
  constexpr FColor() = default;
  constexpr FColor(uint8 InR, uint8 InG, uint8 InB, uint8 InA = 255) : R(InR), G(InG), B(InB), A(InA) {}
  constexpr bool operator==(const FColor& o) const { return R == o.R && G == o.G && B == o.B && A == o.A; }
  static constexpr FColor Magenta() { return {255, 0, 255, 255}; }
  static constexpr FColor White() { return {255, 255, 255, 255}; }
  static constexpr FColor Black() { return {0, 0, 0, 255}; }
  static constexpr FColor Blue() { return {0, 0, 255, 255}; }
};

// Channels are not clamped, so values above 1 are kept; alpha defaults as in FColor.
struct FLinearColor {
  float R = 0, G = 0, B = 0, A = 0;
  constexpr FLinearColor() = default;
  constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.f) : R(InR), G(InG), B(InB), A(InA) {}
  constexpr bool operator==(const FLinearColor& o) const { return R == o.R && G == o.G && B == o.B && A == o.A; }
  static constexpr FLinearColor White() { return {1, 1, 1, 1}; }
};
