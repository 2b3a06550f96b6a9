/*
 * Advertises a hosted session over UDP, searches for other machines' sessions and reads the
 * friends list from disk, all driven by the subsystem's Tick. A host sends adverts from HostSocket
 * and answers pings on that same socket. A searcher hears adverts on ListenSocket, pings their
 * sender from PingSocket and times the pong that comes back. Requests only record work or open
 * sockets; their completions run from Tick, so without ticks nothing finishes.
 */
#include "engine/online/OnlineSubsystem.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/Guid.h"
#include "engine/core/InputLimits.h"
#include "engine/core/Paths.h"
#include "engine/core/StringUtil.h"
#include "engine/gameframework/GameModeBase.h"
#include "engine/gameframework/GameplayStatics.h"

namespace {
// Stands in when there is no settings object. BeaconSettings fills it by position, so the member
// order here must match the list there.
struct FBeaconConfig {
  int32 BeaconPort = 7778;
  std::string BeaconAddress = "255.255.255.255";
  float AdvertIntervalSeconds = 0.25f;
  float SearchSeconds = 1.f;
};

// Read afresh at each use, so a changed setting applies to the next datagram.
FBeaconConfig BeaconSettings() {
  FBeaconConfig C;
  if (const ULanSessionSettings* S = GetDefault<ULanSessionSettings>())
    C = {S->BeaconPort, S->BeaconAddress, S->AdvertIntervalSeconds, S->SearchSeconds};
  return C;
}

// Accepts 1 to 65535 and leaves Out alone otherwise. Without the check the cast would wrap: 70000
// would become port 4464.
bool BeaconPort(uint16& Out) {
  const int32 P = BeaconSettings().BeaconPort;
  if (P <= 0 || P > 65535) return false;
  Out = uint16(P);
  return true;
}

// A positive interval, whatever the config says.
float AtLeast(float V, float Min) { return V >= Min ? V : Min; }

// Capped at UnknownPing, so a reply after 12000 ms reads 9999, the same as no reply. The steady
// clock keeps changes of the system time out of the result.
int32 ElapsedMs(std::chrono::steady_clock::time_point Since) {
  auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Since).count();
  return int32(std::clamp<int64_t>(Ms, 0, FOnlineSessionLan::UnknownPing));
}
}  // namespace

// ---- Sessions ---------------------------------------------------------------

FOnlineSessionLan::~FOnlineSessionLan() {
  // Runs while HostSocket is still open, since members are destroyed after this body. Completions
  // still in Due are dropped without being called.
  if (bHasSession) SendToBeacon(SessionBeacon::MakeWithdraw(SessionId));
}

// True means the request was taken, not that it worked: a socket that fails to open is reported as
// false through the completion, and no session exists then.
bool FOnlineSessionLan::CreateSession(const FOnlineSessionSettings& InSettings, FOnSessionComplete Done) {
  if (bHasSession) return false;
  std::string Why;
  const bool bOk = HostSocket.Open(0, false, Why);
  if (bOk) {
    bHasSession = true;
    SessionId = FGuid::NewGuid().ToString();
    Settings = InSettings;
    Settings.HostName = qb::SanitizeName(Settings.HostName, SessionBeacon::MaxHostNameBytes, "Host");
    SinceAdvert = AtLeast(BeaconSettings().AdvertIntervalSeconds, 0.05f);  // the first advert without delay
  } else {
    QB_LOG(Online, Warning, "cannot create a session: {}", Why);
  }
  Due.push_back([Done = std::move(Done), bOk] {
    if (Done) Done(bOk);
  });
  return true;
}

// The withdrawal goes first because it needs both the session id and the open socket, which the
// next steps clear. Searchers that miss it keep the session until their search ends.
bool FOnlineSessionLan::DestroySession(FOnSessionComplete Done) {
  const bool bHad = bHasSession;
  if (bHad) SendToBeacon(SessionBeacon::MakeWithdraw(SessionId));
  bHasSession = false;
  SessionId.clear();
  HostSocket.Close();
  Due.push_back([Done = std::move(Done), bHad] {
    if (Done) Done(bHad);
  });
  return true;
}

// Drops the packet silently when the socket is closed or the configured port is out of range.
void FOnlineSessionLan::SendToBeacon(const SessionBeacon::FPacket& P) {
  uint16 Port = 0;
  if (!HostSocket.IsOpen() || !BeaconPort(Port)) return;
  HostSocket.SendTo(BeaconSettings().BeaconAddress, Port, SessionBeacon::Encode(P));
}

// SinceAdvert goes back to zero only when an advert is made. While the game has no listen port or
// no world it stays due, and the advert goes out on the first tick that has both.
void FOnlineSessionLan::Advertise(float DeltaSeconds) {
  UGameInstance* GI = Owner.Get();
  if (!bHasSession || !GI) return;
  SinceAdvert += DeltaSeconds;
  // With the 0.25 s default and ticks of 0.1 s, every third tick advertises; the extra 0.05 s is
  // not carried over. The 0.05 s floor keeps a zero or negative setting from sending on each tick.
  if (SinceAdvert < AtLeast(BeaconSettings().AdvertIntervalSeconds, 0.05f)) return;
  // Nothing to join until the game listens.
  const uint16 GamePort = GI->GetListenPort();
  UWorld* W = GI->GetWorld();
  if (!GamePort || !W) return;
  SinceAdvert = 0.f;
  SessionBeacon::FPacket P;
  P.Kind = SessionBeacon::EBeaconKind::Advert;
  P.SessionId = SessionId;
  P.HostName = Settings.HostName;
  P.MapName = W->GetMapName().ToString();
  if (P.MapName.empty()) P.MapName = "None";
  size_t Players = 0;
  if (AGameStateBase* GS = W->GetGameState()) Players = GS->PlayerArray.size();
  // The smaller positive limit wins: 4 connections against a game mode's 16 gives 4, while 0
  // connections gives 16. With neither set, the advert says 0.
  int32 Capacity = Settings.NumPublicConnections;
  if (AGameModeBase* GM = W->GetAuthGameMode(); GM && GM->GetMaxPlayers() > 0)
    Capacity = Capacity > 0 ? std::min(Capacity, GM->GetMaxPlayers()) : GM->GetMaxPlayers();
  // Both counts travel as one byte, so they are capped before the cast; 300 players would
  // otherwise show as 44.
  P.CurrentPlayers = uint8(std::min<size_t>(Players, 255));
  P.MaxPlayers = uint8(std::clamp(Capacity, 0, 255));
  P.GamePort = GamePort;
  SendToBeacon(P);
}

void FOnlineSessionLan::ServeHostSocket() {
  std::vector<uint8> Bytes;
  std::string Ip;
  uint16 Port = 0;
  // At most 64 datagrams a tick, so a flood cannot hold up the frame; the rest wait in the socket.
  for (int i = 0; i < 64 && HostSocket.Receive(Bytes, Ip, Port, SessionBeacon::MaxDatagramBytes); ++i) {
    auto P = SessionBeacon::Decode(Bytes.data(), Bytes.size());
    if (!P || P->Kind != SessionBeacon::EBeaconKind::Ping) {
      ++RefusedDatagrams;
      continue;
    }
    // The session id lets the searcher find its entry and the echoed nonce tells it which ping
    // this answers. The pong goes straight to the ping's sender, not to the beacon address.
    SessionBeacon::FPacket Pong;
    Pong.Kind = SessionBeacon::EBeaconKind::Pong;
    Pong.Nonce = P->Nonce;
    Pong.SessionId = SessionId;
    if (bHasSession) HostSocket.SendTo(Ip, Port, SessionBeacon::Encode(Pong));
  }
}

// A search that cannot open its sockets still returns true and stays active with bFailed set, so
// the next tick reports the failure through Done.
bool FOnlineSessionLan::FindSessions(int32 MaxResults, FOnFindComplete Done) {
  if (Search.bActive) return false;
  Search = FSearch{};
  Search.bActive = true;
  Search.MaxResults = MaxResults;
  Search.Done = std::move(Done);
  std::string Why;
  uint16 Port = 0;
  if (!BeaconPort(Port)) {
    Why = "the beacon port " + std::to_string(BeaconSettings().BeaconPort) + " is not a UDP port";
  } else if (ListenSocket.Open(Port, true, Why)) {
    PingSocket.Open(0, false, Why);
  }
  if (!ListenSocket.IsOpen() || !PingSocket.IsOpen()) {
    QB_LOG(Online, Warning, "cannot search for sessions: {}", Why);
    Search.bFailed = true;
    ListenSocket.Close();
    PingSocket.Close();
  }
  return true;
}

void FOnlineSessionLan::OnAdvert(const SessionBeacon::FPacket& P, const std::string& FromIp, uint16 FromPort) {
  if (bHasSession && P.SessionId == SessionId) return;  // our own
  // Adverts repeat, so entries are keyed by session id: a repeat refreshes the players and map,
  // while Order takes the id only the first time.
  auto [It, bNew] = Search.Heard.try_emplace(P.SessionId);
  FHeard& H = It->second;
  if (bNew) Search.Order.push_back(P.SessionId);
  H.Result.SessionId = P.SessionId;
  H.Result.HostName = P.HostName;
  H.Result.MapName = P.MapName;
  H.Result.CurrentPlayers = P.CurrentPlayers;
  H.Result.MaxPlayers = P.MaxPlayers;
  // The host part is where the datagram came from, but the port is the advertised game port;
  // FromPort belongs to the host's beacon socket and is used just for the ping.
  H.Result.Address = FromIp + ":" + std::to_string(P.GamePort);
  if (!H.bAnswered) {
    // Asked again at each advert until it answers: a ping may be lost too.
    H.Nonce = NextNonce++;
    H.PingSent = std::chrono::steady_clock::now();
    H.bPinged = true;
    PingSocket.SendTo(FromIp, FromPort, SessionBeacon::Encode(SessionBeacon::MakePing(H.Nonce)));
  }
}

// Adverts are read first, then pongs, and the time is checked last, so whatever has arrived by the
// final tick still counts.
void FOnlineSessionLan::ServeSearch(float DeltaSeconds) {
  if (!Search.bActive) return;
  std::vector<uint8> Bytes;
  std::string Ip;
  uint16 Port = 0;
  for (int i = 0; i < 256 && ListenSocket.Receive(Bytes, Ip, Port, SessionBeacon::MaxDatagramBytes); ++i) {
    auto P = SessionBeacon::Decode(Bytes.data(), Bytes.size());
    if (!P) {
      ++RefusedDatagrams;
      continue;
    }
    if (P->Kind == SessionBeacon::EBeaconKind::Advert) {
      OnAdvert(*P, Ip, Port);
    } else if (P->Kind == SessionBeacon::EBeaconKind::Withdraw) {
      // Both containers must lose the id. Left in Order, it would make the lookup in the result
      // loop create a blank session.
      Search.Heard.erase(P->SessionId);
      std::erase(Search.Order, P->SessionId);
    }
  }
  for (int i = 0; i < 256 && PingSocket.Receive(Bytes, Ip, Port, SessionBeacon::MaxDatagramBytes); ++i) {
    auto P = SessionBeacon::Decode(Bytes.data(), Bytes.size());
    if (!P || P->Kind != SessionBeacon::EBeaconKind::Pong) {
      ++RefusedDatagrams;
      continue;
    }
    auto It = Search.Heard.find(P->SessionId);
    // Only the newest ping's nonce matches, because PingSent holds the time of that one; an older
    // pong would be timed from the wrong start.
    if (It == Search.Heard.end() || !It->second.bPinged || It->second.Nonce != P->Nonce) continue;
    It->second.bAnswered = true;
    It->second.Result.PingMs = ElapsedMs(It->second.PingSent);
  }
  Search.Elapsed += DeltaSeconds;
  // A failed search ends on its first tick. Otherwise, with a 1 s search and ticks of 0.25 s, the
  // fourth tick delivers the results.
  if (!Search.bFailed && Search.Elapsed < AtLeast(BeaconSettings().SearchSeconds, 0.05f)) return;

  std::vector<FBlueprintSessionResult> Results;
  for (const std::string& Id : Search.Order) {
    // Zero or a negative MaxResults means no limit; otherwise the sessions heard first are kept,
    // whatever their ping.
    if (Search.MaxResults > 0 && int32(Results.size()) >= Search.MaxResults) break;
    FHeard& H = Search.Heard[Id];
    // A session whose host never answered is still listed, with the UnknownPing mark.
    if (!H.bAnswered) H.Result.PingMs = UnknownPing;
    Results.push_back(H.Result);
  }
  const bool bOk = !Search.bFailed;
  // Done is taken out, the search reset and the sockets closed before the call, so the completion
  // can start another search at once without it being refused or wiped afterwards.
  FOnFindComplete Done = std::move(Search.Done);
  Search = FSearch{};
  ListenSocket.Close();
  PingSocket.Close();
  if (Done) Done(bOk, Results);
}

bool FOnlineSessionLan::JoinSession(APlayerController* PC, const FBlueprintSessionResult& Session) {
  if (!IsValid(PC) || !PC->IsLocalController()) return false;
  // Splits at the last colon and wants text on both sides, so "host:" and ":7777" are refused.
  const size_t Colon = Session.Address.rfind(':');
  if (Session.Address.empty() || Colon == std::string::npos || Colon == 0 || Colon + 1 == Session.Address.size()) {
    QB_LOG(Online, Warning, "cannot join session '{}': no address to travel to", qb::Excerpt(Session.SessionId));
    return false;
  }
  return PC->ClientTravel(Session.Address, ETravelType::TRAVEL_Absolute);
}

void FOnlineSessionLan::Tick(float DeltaSeconds) {
  // The queue is moved out before it runs: a completion may call CreateSession or DestroySession,
  // which push to Due, and those new entries wait for the next tick.
  auto Now = std::move(Due);
  Due.clear();
  for (auto& Fn : Now) Fn();
  if (bHasSession) {
    ServeHostSocket();
    Advertise(DeltaSeconds);
  }
  ServeSearch(DeltaSeconds);
}

// ---- Friends ----------------------------------------------------------------

namespace {
// A name that is not an enumerator gives Offline.
EBPOnlinePresenceState PresenceStateByName(const std::string& Name) {
  if (auto V = TQbEnum<EBPOnlinePresenceState>::Get()->ValueByName(Name)) return EBPOnlinePresenceState(*V);
  return EBPOnlinePresenceState::Offline;
}

// A missing key or another type counts as false, including the string "true".
bool BoolAt(const nlohmann::json& O, const char* Key) {
  auto It = O.find(Key);
  return It != O.end() && It->is_boolean() && It->get<bool>();
}

std::string NameAt(const nlohmann::json& O, const char* Key) {
  auto It = O.find(Key);
  if (It == O.end() || !It->is_string()) return {};
  return qb::SanitizeName(It->get<std::string>(), FOnlineFriendsFile::MaxNameBytes, "");
}
}  // namespace

std::filesystem::path FOnlineFriendsFile::FriendsFile() { return FPaths::UserDir() / "Friends.json"; }

bool FOnlineFriendsFile::ReadFile(std::vector<std::shared_ptr<FOnlineFriend>>& Out, std::string& Why) {
  Out.clear();
  const auto Path = FriendsFile();
  std::string Text;
  const EInputRead R = FInputLimits::Save.ReadFile(Path, Text, Why);
  if (R == EInputRead::Missing) return true;  // nobody added yet
  if (R != EInputRead::Ok) return false;
  nlohmann::json J;
  if (!FInputLimits::Save.ParseJson(Text, J, Why)) return false;
  // The order matters: indexing by key throws on JSON that is not an object, and would insert a
  // null for a missing key.
  if (!J.is_object() || !J.contains("friends") || !J["friends"].is_array()) {
    Why = "not an object with a \"friends\" list";
    return false;
  }
  for (const auto& E : J["friends"]) {
    if (Out.size() >= MaxFriends) {
      QB_LOG(Online, Warning, "{}: more than {} friends; the rest are left out", Path.string(), MaxFriends);
      break;
    }
    if (!E.is_object()) continue;
    auto F = std::make_shared<FOnlineFriend>();
    F->UserId = NameAt(E, "id");
    F->DisplayName = NameAt(E, "displayName");
    F->RealName = NameAt(E, "realName");
    if (F->UserId.empty() && F->DisplayName.empty()) continue;  // nobody to show
    if (auto P = E.find("presence"); P != E.end() && P->is_object()) {
      F->Presence.bIsOnline = BoolAt(*P, "online");
      F->Presence.bIsPlaying = BoolAt(*P, "playing");
      F->Presence.bIsPlayingThisGame = BoolAt(*P, "playingThisGame");
      F->Presence.bIsJoinable = BoolAt(*P, "joinable");
      F->Presence.bHasVoiceSupport = BoolAt(*P, "voice");
      // A state given as text wins over the online flag, so an unknown name gives Offline even
      // with "online": true. Without such text the flag decides.
      if (auto S = P->find("state"); S != P->end() && S->is_string())
        F->Presence.Status.State = PresenceStateByName(S->get<std::string>());
      else
        F->Presence.Status.State = F->Presence.bIsOnline ? EBPOnlinePresenceState::Online : EBPOnlinePresenceState::Offline;
      F->Presence.Status.StatusStr = NameAt(*P, "status");
    }
    Out.push_back(std::move(F));
  }
  return true;
}

// ListName selects nothing; it is handed back to the completion.
bool FOnlineFriendsFile::ReadFriendsList(int32 LocalUserNum, const std::string& ListName, FOnReadFriendsListComplete Done) {
  if (LocalUserNum != 0) return false;
  Pending.push_back({ListName, std::move(Done)});
  return true;
}

// Succeeds with an empty list until a read has worked. The friends are shared with the cache, not
// copied; a later read puts new objects in the cache and leaves the caller's as they were.
bool FOnlineFriendsFile::GetFriendsList(int32 LocalUserNum, const std::string&,
                                        std::vector<std::shared_ptr<FOnlineFriend>>& Out) const {
  Out.clear();
  if (LocalUserNum != 0) return false;
  Out = Cached;
  return true;
}

// One file read serves all requests waiting at this tick. They are moved out first, so a request
// made inside a completion waits for the next tick. Cached is replaced before the completions run,
// so they can call GetFriendsList and get the new list.
void FOnlineFriendsFile::Tick(float) {
  if (Pending.empty()) return;
  auto Now = std::move(Pending);
  Pending.clear();
  std::vector<std::shared_ptr<FOnlineFriend>> Read;
  std::string Why;
  const bool bOk = ReadFile(Read, Why);
  if (bOk)
    Cached = std::move(Read);
  else
    QB_LOG(Online, Warning, "cannot read the friends list {}: {}", FriendsFile().string(), Why);
  for (auto& P : Now) P.Done.ExecuteIfBound(0, bOk, P.ListName, bOk ? std::string() : Why);
}

// ---- Subsystem --------------------------------------------------------------

void UOnlineSubsystem::Initialize(FSubsystemCollectionBase&) {
  Sessions = std::make_unique<FOnlineSessionLan>(GetGameInstance());
  Friends = std::make_unique<FOnlineFriendsFile>();
}

void UOnlineSubsystem::Deinitialize() {
  // Destroying the session object also withdraws a session still advertised. From here on the
  // interface getters return null.
  Sessions.reset();
  Friends.reset();
}

void UOnlineSubsystem::Tick(float DeltaSeconds) {
  if (Sessions) Sessions->Tick(DeltaSeconds);
  if (Friends) Friends->Tick(DeltaSeconds);
}

namespace IOnlineSubsystem {
UOnlineSubsystem* Get(const UObject* WorldContext) {
  UGameInstance* GI = UGameplayStatics::GetGameInstance(WorldContext);
  return GI ? GI->GetSubsystem<UOnlineSubsystem>() : nullptr;
}
}  // namespace IOnlineSubsystem

// BeaconSettings reads these from the class's default object; a new setting needs a property here
// and a place in FBeaconConfig.
QB_IMPLEMENT_CLASS(ULanSessionSettings, QB_PACKAGE_ONLINE, CLASS_Config) {
  constexpr uint32 Cfg = CPF_Edit | CPF_Config;
  C.Property("BeaconPort", &ThisClass::BeaconPort, Cfg);
  C.Property("BeaconAddress", &ThisClass::BeaconAddress, Cfg);
  C.Property("AdvertIntervalSeconds", &ThisClass::AdvertIntervalSeconds, Cfg);
  C.Property("SearchSeconds", &ThisClass::SearchSeconds, Cfg);
}

QB_IMPLEMENT_CLASS(UOnlineSubsystem, QB_PACKAGE_ONLINE, CLASS_None) {}
