/*
 * Registers the session and friend structs, the presence enum and the game instance class with the
 * reflection system under QB_PACKAGE_SESSIONS. The structs are plain data filled elsewhere, and
 * each property pairs a text name with a member.
 */
#include "engine/online/AdvancedFriendsGameInstance.h"

QB_IMPLEMENT_STRUCT(FBlueprintSessionResult, QB_PACKAGE_SESSIONS) {
  S.Property("SessionId", &FBlueprintSessionResult::SessionId);
  S.Property("HostName", &FBlueprintSessionResult::HostName);
  S.Property("Address", &FBlueprintSessionResult::Address);
  S.Property("MaxPlayers", &FBlueprintSessionResult::MaxPlayers);
  S.Property("CurrentPlayers", &FBlueprintSessionResult::CurrentPlayers);
  S.Property("PingMs", &FBlueprintSessionResult::PingMs);
  S.Property("MapName", &FBlueprintSessionResult::MapName);
}

// Presence text from the friends file is looked up among these names, so a renamed enumerator
// makes files with the old name read as Offline.
QB_IMPLEMENT_ENUM(EBPOnlinePresenceState, QB_PACKAGE_SESSIONS, Online, Offline, Away, ExtendedAway, DoNotDisturb, Chat)

QB_IMPLEMENT_STRUCT(FBPFriendPresenceInfo, QB_PACKAGE_SESSIONS) {
  S.Property("bIsOnline", &FBPFriendPresenceInfo::bIsOnline);
  S.Property("bIsPlaying", &FBPFriendPresenceInfo::bIsPlaying);
  S.Property("bIsPlayingThisGame", &FBPFriendPresenceInfo::bIsPlayingThisGame);
  S.Property("bIsJoinable", &FBPFriendPresenceInfo::bIsJoinable);
  S.Property("bHasVoiceSupport", &FBPFriendPresenceInfo::bHasVoiceSupport);
  S.Property("PresenceState", &FBPFriendPresenceInfo::PresenceState);
  S.Property("StatusString", &FBPFriendPresenceInfo::StatusString);
}

// OnlineState and PresenceInfo.PresenceState are separate members; setting one leaves the other as
// it was, so whoever fills this sets both.
QB_IMPLEMENT_STRUCT(FBPFriendInfo, QB_PACKAGE_SESSIONS) {
  S.Property("DisplayName", &FBPFriendInfo::DisplayName);
  S.Property("RealName", &FBPFriendInfo::RealName);
  S.Property("OnlineState", &FBPFriendInfo::OnlineState);
  S.Property("UniqueNetId", &FBPFriendInfo::UniqueNetId);
  S.Property("bIsPlayingSameGame", &FBPFriendInfo::bIsPlayingSameGame);
  S.Property("PresenceInfo", &FBPFriendInfo::PresenceInfo);
}

QB_IMPLEMENT_CLASS(UAdvancedFriendsGameInstance, QB_PACKAGE_SESSIONS, CLASS_None) {}
