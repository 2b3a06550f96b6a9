#include "quarbelt/framework/QuarbeltModule.h"

#include "engine/core/ModuleManager.h"

// The primary game module: no start-up or shut-down work, all of its state
// lives in the reflected objects. Naming the project here, before the engine
// runs, puts the saves and local config under "Quarbelt".
QB_IMPLEMENT_PRIMARY_GAME_MODULE(FDefaultGameModule, Quarbelt, Quarbelt::Package, Quarbelt::ProjectName)
