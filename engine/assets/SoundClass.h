#pragma once
// A group of sounds turned up or down together (master, music, effects). A
// class may sit under a parent, whose volume it follows: music under master
// is heard at both volumes multiplied.
#include "engine/core/CoreMinimal.h"

struct FSoundClassProperties {
  QB_STRUCT(FSoundClassProperties)
  float Volume = 1.f;  // as shipped; the audio device may set another (the player's setting)
};

class USoundClass : public UObject {
 public:
  QB_CLASS(USoundClass, UObject)
  FSoundClassProperties Properties;
  TObjectPtr<USoundClass> ParentClass;
};
