/*
 * Registers the two test menu classes with the engine's class system.
 */
#include "MenuTestSupport.h"

QB_IMPLEMENT_CLASS(UTestMenu, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestOtherMenu, "/Script/QuarbeltTest", CLASS_None) {}
