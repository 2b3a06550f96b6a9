#pragma once
// The game module: its script package and project name.
#include "engine/core/CoreMinimal.h"

namespace Quarbelt {
inline constexpr const char* ModuleName = "Quarbelt";
inline constexpr const char* ProjectName = "Quarbelt";
inline constexpr const char* Package = QB_PACKAGE_GAME;  // "/Script/Quarbelt"
}  // namespace Quarbelt
