/*
 * Registers the data asset base, which adds no properties of its own.
 */
#include "engine/assets/DataAsset.h"

QB_IMPLEMENT_CLASS(UDataAsset, QB_PACKAGE_ENGINE, CLASS_None) {}
