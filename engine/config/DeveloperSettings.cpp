/*
 * Registers the abstract config base for settings, whose section name defaults to the class name.
 */
#include "engine/config/DeveloperSettings.h"

FName UDeveloperSettings::GetSectionName() const { return FName(GetClass()->GetName()); }

QB_IMPLEMENT_CLASS(UDeveloperSettings, "/Script/DeveloperSettings", CLASS_Abstract | CLASS_Config) {}
