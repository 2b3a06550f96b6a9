#pragma once
// Stateless helpers for content: the island's players ranked by energy, and
// the points content uses to move things along arcs.
#include "engine/gameframework/BlueprintFunctionLibrary.h"
#include "quarbelt/framework/QuarbeltModule.h"

class AIslandPlayerState;

class UQuarbeltStaticLibrary : public UBlueprintFunctionLibrary {
 public:
  QB_CLASS(UQuarbeltStaticLibrary, UBlueprintFunctionLibrary)
  // Highest energy first; equal energies in no guaranteed order. Null entries are left out.
  static std::vector<AIslandPlayerState*> OrderIslandPlayerStateByEnergy(const std::vector<AIslandPlayerState*>& IslandPlayerStates);
};

class UMathsLib : public UBlueprintFunctionLibrary {
 public:
  QB_CLASS(UMathsLib, UBlueprintFunctionLibrary)
  // The quadratic Bezier point at T (not clamped: outside 0..1 it extrapolates).
  static FVector Besier(FVector StartPosition, FVector MidPosition, FVector EndPosition, float T);
  // The midpoint raised by Hauteur along Z.
  static FVector Center(FVector FirstPosition, FVector LastPosition, float Hauteur);
  // The midpoint shifted by Right along X; its Z also gets the first position's Z added.
  static FVector CenterRight(FVector FirstPosition, FVector LastPosition, float Right);
};
