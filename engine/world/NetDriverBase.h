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
  // The server call that arrived from a remote client and is running now (null
  // otherwise), so a body can tell a client's request from the server's own code.
  const FFunctionInfo* GetRunningClientCall() const { return RunningClientCall; }
  const UObject* GetRunningClientCallTarget() const { return RunningClientCallTarget; }

 protected:
  const FFunctionInfo* RunningClientCall = nullptr;
  const UObject* RunningClientCallTarget = nullptr;
};
