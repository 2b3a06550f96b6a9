#pragma once
// The local network's session beacon: what a host says about its session and
// how a searcher measures its ping, as UDP datagrams. Every datagram is
//
//   offset  size  field
//   0       4     magic "QBLB"
//   4       1     version (BeaconVersion); another version is ignored
//   5       1     kind (EBeaconKind)
//   6       ...   the kind's fields:
//     Advert   session id, host name, map name (each: 1 byte length, bytes),
//              current players (1), capacity (1), game port (2, little-endian)
//     Withdraw session id
//     Ping     nonce (4, little-endian)
//     Pong     nonce (4), session id
//
// A host sends Advert to the beacon address(es) every interval and Withdraw
// when its session ends; a searcher answers each Advert with a Ping to the
// datagram's source and times the Pong. Datagrams come from anyone: a decoder
// takes at most MaxDatagramBytes, refuses a short, long or malformed one, and
// filters names as hosts filter player names.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/CoreTypes.h"

namespace SessionBeacon {
inline constexpr uint8 BeaconVersion = 1;
inline constexpr size_t MaxDatagramBytes = 512;
inline constexpr size_t MaxSessionIdBytes = 40;
inline constexpr size_t MaxHostNameBytes = 32;  // as a player name
inline constexpr size_t MaxMapNameBytes = 64;

enum class EBeaconKind : uint8 { Advert = 1, Withdraw = 2, Ping = 3, Pong = 4 };

struct FPacket {
  EBeaconKind Kind = EBeaconKind::Advert;
  std::string SessionId;  // Advert, Withdraw, Pong
  std::string HostName;   // Advert
  std::string MapName;    // Advert
  uint8 CurrentPlayers = 0;
  uint8 MaxPlayers = 0;
  uint16 GamePort = 0;
  uint32 Nonce = 0;  // Ping, Pong
};

FPacket MakeWithdraw(std::string SessionId);
FPacket MakePing(uint32 Nonce);

std::vector<uint8> Encode(const FPacket& P);
// Nullopt with Why for anything that is not a well-formed datagram of this version.
std::optional<FPacket> Decode(const uint8* Data, size_t Size, std::string* Why = nullptr);
}  // namespace SessionBeacon

// A non-blocking UDP socket for the beacon (IPv4).
class FBeaconSocket {
 public:
  FBeaconSocket() = default;
  ~FBeaconSocket() { Close(); }
  FBeaconSocket(const FBeaconSocket&) = delete;
  FBeaconSocket& operator=(const FBeaconSocket&) = delete;

  // Port 0: any free one. bShared: other processes may bind the same port
  // (every searcher on a machine hears the broadcasts). Why on failure.
  bool Open(uint16 Port, bool bShared, std::string& Why);
  void Close();
  bool IsOpen() const { return Fd >= 0; }
  uint16 GetLocalPort() const { return LocalPort; }
  bool SendTo(const std::string& Ip, uint16 Port, const std::vector<uint8>& Bytes);
  // One waiting datagram (at most MaxBytes of it kept); false when none.
  bool Receive(std::vector<uint8>& Out, std::string& FromIp, uint16& FromPort, size_t MaxBytes);

 private:
  int Fd = -1;
  uint16 LocalPort = 0;
};
