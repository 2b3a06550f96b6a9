/*
 * Ranks player states by energy and computes curve points and midpoints from plain vectors,
 * keeping nothing between calls.
 */
#include "quarbelt/framework/StaticLibraries.h"

#include "engine/core/Sort.h"
#include "quarbelt/island/IslandPlayerState.h"

std::vector<AIslandPlayerState*> UQuarbeltStaticLibrary::OrderIslandPlayerStateByEnergy(
    const std::vector<AIslandPlayerState*>& In) {
  // Every entry must be a player state; a null one would be read, so it is left out instead.
  std::vector<AIslandPlayerState*> Out;
  for (AIslandPlayerState* P : In)
    if (IsValid(P)) Out.push_back(P);
  // The comparison has to stay strict: with >= two equal energies would each come before the
  // other, which a sort does not allow.
  Algo::Sort(Out, [](const AIslandPlayerState* A, const AIslandPlayerState* B) {
    return A->GetEnergyCount() > B->GetEnergyCount();
  });
  return Out;
}

// Weights the three points by (1-T) squared, 2T(1-T) and T squared on each axis. At T = 0.5 the
// weights are 0.25, 0.5 and 0.25, so coordinates 0, 10 and 0 give 5.
FVector UMathsLib::Besier(FVector S, FVector M, FVector E, float T) {
  float OneMinusSq = float(double(1.f - T) * double(1.f - T));
  float TSq = float(double(T) * double(T));
  auto C = [&](float s, float m, float e) { return (m * 2.f) * T * (1.f - T) + OneMinusSq * s + TSq * e; };
  return {C(S.X, M.X, E.X), C(S.Y, M.Y, E.Y), C(S.Z, M.Z, E.Z)};
}

// Steps back half the way from L: F.X = 2 and L.X = 10 give 10 - 4 = 6. Only Z takes the extra
// offset.
FVector UMathsLib::Center(FVector F, FVector L, float Hauteur) {
  return {L.X - (L.X - F.X) * 0.5f, L.Y - (L.Y - F.Y) * 0.5f, L.Z - (L.Z - F.Z) * 0.5f + Hauteur};
}

FVector UMathsLib::CenterRight(FVector F, FVector L, float Right) {
  return {L.X - (L.X - F.X) * 0.5f + Right, L.Y - (L.Y - F.Y) * 0.5f, L.Z - (L.Z - F.Z) * 0.5f + F.Z};
}

QB_IMPLEMENT_CLASS(UQuarbeltStaticLibrary, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("OrderIslandPlayerStateByEnergy").Pure();
}
QB_IMPLEMENT_CLASS(UMathsLib, QB_PACKAGE_GAME, CLASS_None) {
  C.Function("Besier").Callable();
  C.Function("Center").Callable();
  C.Function("CenterRight").Callable();
}
