/*
 * Registers the abstract effect base with its duration, and two concrete kinds that add no
 * properties.
 */
#include "engine/assets/ParticleSystem.h"

QB_IMPLEMENT_CLASS(UFXSystemAsset, QB_PACKAGE_ENGINE, CLASS_Abstract) { C.Property("Duration", &ThisClass::Duration); }
QB_IMPLEMENT_CLASS(UParticleSystem, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UNiagaraSystem, QB_PACKAGE_ENGINE, CLASS_None) {}
