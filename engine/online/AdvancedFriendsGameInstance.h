#pragma once
// The sessions plug-in's game instance: the base that game instances with
// online sessions and friends derive from. Session search results travel to
// content as FBlueprintSessionResult, friends as FBPFriendInfo.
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
  std::string MapName;
};

enum class EBPOnlinePresenceState : uint8 { Online, Offline, Away, ExtendedAway, DoNotDisturb, Chat };
QB_DECLARE_ENUM(EBPOnlinePresenceState)

struct FBPFriendPresenceInfo {
  QB_STRUCT(FBPFriendPresenceInfo)
  bool bIsOnline = false;
  bool bIsPlaying = false;
  bool bIsPlayingThisGame = false;
  bool bIsJoinable = false;
  bool bHasVoiceSupport = false;
  EBPOnlinePresenceState PresenceState = EBPOnlinePresenceState::Offline;
  std::string StatusString;
};

struct FBPFriendInfo {
  QB_STRUCT(FBPFriendInfo)
  std::string DisplayName;
  std::string RealName;
  EBPOnlinePresenceState OnlineState = EBPOnlinePresenceState::Offline;
  std::string UniqueNetId;
  bool bIsPlayingSameGame = false;
  FBPFriendPresenceInfo PresenceInfo;
};

class UAdvancedFriendsGameInstance : public UGameInstance {
 public:
  QB_CLASS(UAdvancedFriendsGameInstance, UGameInstance)
};
