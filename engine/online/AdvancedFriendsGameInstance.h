#pragma once
// The sessions plug-in's game instance: the base that game instances with
// online sessions and friends derive from. Session search results travel to
// content as FBlueprintSessionResult.
#include "engine/gameframework/GameInstance.h"

inline constexpr const char* QB_PACKAGE_SESSIONS = "/Script/AdvancedSessions";

struct FBlueprintSessionResult {
  QB_STRUCT(FBlueprintSessionResult)
  std::string SessionId;
  std::string HostName;
  std::string Address;  // "host:port" to join
  int32 MaxPlayers = 0;
  int32 CurrentPlayers = 0;
  int32 PingMs = 0;
};

class UAdvancedFriendsGameInstance : public UGameInstance {
 public:
  QB_CLASS(UAdvancedFriendsGameInstance, UGameInstance)
};
