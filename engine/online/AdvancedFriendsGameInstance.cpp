#include "engine/online/AdvancedFriendsGameInstance.h"

QB_IMPLEMENT_STRUCT(FBlueprintSessionResult, QB_PACKAGE_SESSIONS) {
  S.Property("SessionId", &FBlueprintSessionResult::SessionId);
  S.Property("HostName", &FBlueprintSessionResult::HostName);
  S.Property("Address", &FBlueprintSessionResult::Address);
  S.Property("MaxPlayers", &FBlueprintSessionResult::MaxPlayers);
  S.Property("CurrentPlayers", &FBlueprintSessionResult::CurrentPlayers);
  S.Property("PingMs", &FBlueprintSessionResult::PingMs);
}

QB_IMPLEMENT_CLASS(UAdvancedFriendsGameInstance, QB_PACKAGE_SESSIONS, CLASS_None) {}
