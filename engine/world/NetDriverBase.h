#pragma once
// What the world needs of a net driver: somewhere to route remote calls made
// on its actors and their components. The net room provides the real driver.
#include "engine/core/CoreMinimal.h"

class UNetDriverBase : public UObject {
 public:
  QB_CLASS(UNetDriverBase, UObject)
  // Target is the actor or component the call was made on.
  virtual ERemoteDispatch RouteRemoteCall(UObject* Target, const FFunctionInfo& Function,
                                          const std::function<void(FArchive&)>& Pack) {
    return ERemoteDispatch::RunLocally;
  }
};
