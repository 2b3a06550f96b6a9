/*
 * Registers both AI test pawns under /Script/Tests, without any properties.
 */
#include "AITestPawns.h"

QB_IMPLEMENT_CLASS(AFloatingTestPawn, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(AWalkingTestPawn, "/Script/Tests", CLASS_None) {}
