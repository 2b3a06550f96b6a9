/*
 * Registers the arrow marker class and publishes its colour and size by name.
 */
#include "engine/gameframework/ArrowComponent.h"

QB_IMPLEMENT_CLASS(UArrowComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("ArrowColor", &ThisClass::ArrowColor);
  C.Property("ArrowSize", &ThisClass::ArrowSize);
}
