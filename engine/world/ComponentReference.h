#pragma once
// Names a component of an actor, as a designer picks one in the editor: by
// the component's name. Resolved against the actor when needed.
#include "engine/world/Actor.h"

struct FComponentReference {
  QB_STRUCT(FComponentReference)
  FName ComponentProperty;
  // The actor's component of that name, or null (none named, or none of that name).
  UActorComponent* GetComponent(const AActor* Owner) const;
};
