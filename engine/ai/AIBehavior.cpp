/*
 * Registers the behaviour base class, whose hooks do nothing until overridden.
 */
#include "engine/ai/AIBehavior.h"

#include "engine/ai/BlackboardData.h"

QB_IMPLEMENT_CLASS(UAIBehavior, QB_PACKAGE_AI, CLASS_None) {}
