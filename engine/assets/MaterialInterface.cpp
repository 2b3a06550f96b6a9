/*
 * Registers the abstract material base, which has no properties.
 */
#include "engine/assets/MaterialInterface.h"

QB_IMPLEMENT_CLASS(UMaterialInterface, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
