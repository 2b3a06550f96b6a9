/*
 * Registers the row base, which has no properties.
 */
#include "engine/assets/TableRowBase.h"

QB_IMPLEMENT_STRUCT(FTableRowBase, QB_PACKAGE_ENGINE) {}
