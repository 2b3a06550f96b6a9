/*
 * Registers the library base class as abstract, with nothing to publish.
 */
#include "engine/gameframework/BlueprintFunctionLibrary.h"

QB_IMPLEMENT_CLASS(UBlueprintFunctionLibrary, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
