/*
 * Defines the reflected class USaveGame, which registers no properties of its own.
 */
#include "engine/save/SaveGame.h"

QB_IMPLEMENT_CLASS(USaveGame, QB_PACKAGE_ENGINE, CLASS_None) {}
