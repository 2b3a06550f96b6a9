/*
 * Registers the net driver base as an abstract engine class.
 */
#include "engine/world/NetDriverBase.h"

QB_IMPLEMENT_CLASS(UNetDriverBase, QB_PACKAGE_ENGINE, CLASS_Abstract) {}
