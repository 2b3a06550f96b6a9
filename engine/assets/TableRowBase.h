#pragma once
// The base of every data table row struct. A row struct derives from it and
// names it as its super so the table can check what a caller asks for:
//
//   struct FMiniGameStruct : FTableRowBase {
//     using Super = FTableRowBase;
//     QB_STRUCT(FMiniGameStruct)
//     FName Id;
//   };
#include "engine/core/CoreMinimal.h"

struct FTableRowBase {
  QB_STRUCT(FTableRowBase)
};
