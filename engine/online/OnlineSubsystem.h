#pragma once
// The online platform of one machine, as a game-instance subsystem: sessions
// on the local network (a UDP beacon) and the player's friends, read from a
// file in the user folder. Work is asked for now and completes on a later
// tick, with the result passed to the completion.
#include <chrono>
#include <memory>
#include <unordered_map>

#include "engine/config/DeveloperSettings.h"
#include "engine/online/AdvancedFriendsGameInstance.h"
#include "engine/online/SessionBeacon.h"

inline constexpr const char* QB_PACKAGE_ONLINE = "/Script/OnlineSubsystem";

// Where the beacon goes and how often: section
// "/Script/OnlineSubsystem.LanSessionSettings" of the Game config.
class ULanSessionSettings : public UDeveloperSettings {
 public:
  QB_CLASS(ULanSessionSettings, UDeveloperSettings)
  int32 BeaconPort = 7778;
  // The local network's broadcast address; 127.255.255.255 keeps it on this machine.
  std::string BeaconAddress = "255.255.255.255";
  float AdvertIntervalSeconds = 0.25f;
  float SearchSeconds = 1.f;
};

struct FOnlineSessionSettings {
  std::string HostName;
  int32 NumPublicConnections = 4;
};

// Sessions on the local network. A created session is advertised while this
// machine's game listens (its port known); players and map are read afresh
// from the world at each advert.
class FOnlineSessionLan {
 public:
  using FOnSessionComplete = std::function<void(bool bWasSuccessful)>;
  using FOnFindComplete = std::function<void(bool bWasSuccessful, const std::vector<FBlueprintSessionResult>&)>;
  static constexpr int32 UnknownPing = 9999;

  explicit FOnlineSessionLan(UGameInstance* Owner) : Owner(Owner) {}
  ~FOnlineSessionLan();

  // False (no completion) when a session exists already; otherwise the
  // completion tells on a later tick whether advertising could start.
  bool CreateSession(const FOnlineSessionSettings& Settings, FOnSessionComplete Done);
  // Withdraws the session; the completion on a later tick (false: there was none).
  bool DestroySession(FOnSessionComplete Done);
  bool HasSession() const { return bHasSession; }
  const std::string& GetSessionId() const { return SessionId; }

  // False (no completion) while a search runs. Otherwise the completion comes
  // on a later tick: the sessions heard in the search time with their ping, or
  // false when the beacon port cannot be listened on.
  bool FindSessions(int32 MaxResults, FOnFindComplete Done);
  bool IsSearching() const { return Search.bActive; }

  // Travels PlayerController to the session's host at the end of the frame;
  // false when the result has no usable address or there is no local player.
  bool JoinSession(APlayerController* PlayerController, const FBlueprintSessionResult& Session);

  void Tick(float DeltaSeconds);

  // What the beacon refused so far (datagrams of strangers, other versions).
  int32 GetRefusedDatagrams() const { return RefusedDatagrams; }

 private:
  struct FHeard {
    FBlueprintSessionResult Result;
    uint32 Nonce = 0;
    std::chrono::steady_clock::time_point PingSent;
    bool bPinged = false;
    bool bAnswered = false;
  };
  struct FSearch {
    bool bActive = false;
    bool bFailed = false;
    float Elapsed = 0.f;
    int32 MaxResults = 0;
    FOnFindComplete Done;
    std::vector<std::string> Order;  // session ids in the order first heard
    std::unordered_map<std::string, FHeard> Heard;
  };
  void Advertise(float DeltaSeconds);
  void ServeHostSocket();
  void ServeSearch(float DeltaSeconds);
  void OnAdvert(const SessionBeacon::FPacket& P, const std::string& FromIp, uint16 FromPort);
  void SendToBeacon(const SessionBeacon::FPacket& P);

  TWeakObjectPtr<UGameInstance> Owner;
  // Completions due at the next tick, so none runs inside the call that asked.
  std::vector<std::function<void()>> Due;

  bool bHasSession = false;
  std::string SessionId;
  FOnlineSessionSettings Settings;
  FBeaconSocket HostSocket;  // adverts out, pings in
  float SinceAdvert = 0.f;

  FSearch Search;
  FBeaconSocket ListenSocket;  // adverts in
  FBeaconSocket PingSocket;    // pings out, pongs in
  uint32 NextNonce = 1;
  int32 RefusedDatagrams = 0;
};

// One friend as the friends file holds them.
struct FOnlineUserPresence {
  bool bIsOnline = false;
  bool bIsPlaying = false;
  bool bIsPlayingThisGame = false;
  bool bIsJoinable = false;
  bool bHasVoiceSupport = false;
  struct FStatus {
    EBPOnlinePresenceState State = EBPOnlinePresenceState::Offline;
    std::string StatusStr;
  } Status;
};

class FOnlineFriend {
 public:
  std::string UserId, DisplayName, RealName;
  FOnlineUserPresence Presence;
  const std::string& GetUserId() const { return UserId; }
  const std::string& GetDisplayName() const { return DisplayName; }
  const std::string& GetRealName() const { return RealName; }
  const FOnlineUserPresence& GetPresence() const { return Presence; }
};

// The friends list from <user folder>/Friends.json:
//   {"friends": [{"id": "...", "displayName": "...", "realName": "...",
//     "presence": {"online": true, "playing": true, "playingThisGame": true,
//                  "joinable": false, "voice": false, "state": "Online", "status": "..."}}]}
// No file means no friends. A file that cannot be read or is not such a list
// fails the read, and the list read before stays.
class FOnlineFriendsFile {
 public:
  // Local user, success, list name, error text.
  using FOnReadFriendsListComplete = TDelegate<void(int32, bool, const std::string&, const std::string&)>;
  static constexpr size_t MaxFriends = 500;
  static constexpr size_t MaxNameBytes = 64;

  // Only local user 0 has friends here; false for any other (no completion).
  bool ReadFriendsList(int32 LocalUserNum, const std::string& ListName, FOnReadFriendsListComplete Done);
  bool GetFriendsList(int32 LocalUserNum, const std::string& ListName,
                      std::vector<std::shared_ptr<FOnlineFriend>>& OutFriends) const;
  void Tick(float DeltaSeconds);

  static std::filesystem::path FriendsFile();

 private:
  // Reads the file into Out, or says why it cannot.
  static bool ReadFile(std::vector<std::shared_ptr<FOnlineFriend>>& Out, std::string& Why);
  std::vector<std::shared_ptr<FOnlineFriend>> Cached;
  struct FPending {
    std::string ListName;
    FOnReadFriendsListComplete Done;
  };
  std::vector<FPending> Pending;
};

class UOnlineSubsystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(UOnlineSubsystem, UGameInstanceSubsystem)
  void Initialize(FSubsystemCollectionBase& Collection) override;
  void Deinitialize() override;
  void Tick(float DeltaSeconds) override;

  FOnlineSessionLan* GetSessionInterface() const { return Sessions.get(); }
  FOnlineFriendsFile* GetFriendsInterface() const { return Friends.get(); }

 private:
  std::unique_ptr<FOnlineSessionLan> Sessions;
  std::unique_ptr<FOnlineFriendsFile> Friends;
};

namespace IOnlineSubsystem {
// The online subsystem of the game instance WorldContext belongs to, or null.
UOnlineSubsystem* Get(const UObject* WorldContext);
}  // namespace IOnlineSubsystem
