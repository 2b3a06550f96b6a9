/*
 * Turns session beacon packets into bytes and back, and moves those bytes over a UDP socket.
 * Encode and Decode hold no state and must agree on field order, which is spelled out once in each
 * switch. Decode reads through a cursor that checks bounds before each field, then checks the
 * contents, and hands back a packet only when everything passed. The socket class knows nothing of
 * the format: it carries raw bytes, and needs a successful Open before SendTo or Receive can do
 * anything.
 */
#include "engine/online/SessionBeacon.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/StringUtil.h"

namespace SessionBeacon {
namespace {
constexpr uint8 Magic[4] = {'Q', 'B', 'L', 'B'};

// Cuts S to Max bytes without telling the caller. The length goes out as one byte, so Max must
// stay at or below 255; the largest limit passed here is 64.
void PutString(std::vector<uint8>& Out, const std::string& S, size_t Max) {
  const size_t N = std::min(S.size(), Max);
  Out.push_back(uint8(N));
  Out.insert(Out.end(), S.begin(), S.begin() + std::ptrdiff_t(N));
}

// Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12.
void PutU16(std::vector<uint8>& Out, uint16 V) {
  Out.push_back(uint8(V));
  Out.push_back(uint8(V >> 8));
}

void PutU32(std::vector<uint8>& Out, uint32 V) {
  for (int i = 0; i < 4; ++i) Out.push_back(uint8(V >> (8 * i)));
}

// Cursor over bytes it does not own, so the buffer must outlive it. The fixed-size reads leave the
// position alone when they fail.
class FReader {
 public:
  FReader(const uint8* Data, size_t Size) : Data(Data), Size(Size) {}
  bool U8(uint8& V) {
    if (Pos + 1 > Size) return false;
    V = Data[Pos++];
    return true;
  }
  bool U16(uint16& V) {
    if (Pos + 2 > Size) return false;
    V = uint16(Data[Pos] | Data[Pos + 1] << 8);
    Pos += 2;
    return true;
  }
  bool U32(uint32& V) {
    if (Pos + 4 > Size) return false;
    V = 0;
    // The cast comes before the shift because a plain int could overflow when the top byte moves
    // up by 24.
    for (int i = 0; i < 4; ++i) V |= uint32(Data[Pos + size_t(i)]) << (8 * i);
    Pos += 4;
    return true;
  }
  // With a length byte of 5 and 3 bytes left this fails, and the length byte stays consumed, so
  // the reader should be dropped after a failure.
  bool String(std::string& S, size_t Max) {
    uint8 N = 0;
    if (!U8(N) || N > Max || Pos + N > Size) return false;
    S.assign(reinterpret_cast<const char*>(Data + Pos), N);
    Pos += N;
    return true;
  }
  bool AtEnd() const { return Pos == Size; }

 private:
  const uint8* Data;
  size_t Size;
  size_t Pos = 0;
};

bool IsIdChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool IsMapChar(char c) { return IsIdChar(c) || c == '_'; }

// True for an empty string, which is why Decode tests for empty separately.
template <class Pred>
bool AllOf(const std::string& S, Pred P) {
  for (char c : S)
    if (!P(c)) return false;
  return true;
}

// The returned nullopt converts to an empty optional, so Decode can set the reason and leave in
// one statement.
std::nullopt_t Refuse(std::string* Why, const char* Text) {
  if (Why) *Why = Text;
  return std::nullopt;
}
}  // namespace

FPacket MakeWithdraw(std::string SessionId) {
  FPacket P;
  P.Kind = EBeaconKind::Withdraw;
  P.SessionId = std::move(SessionId);
  return P;
}

FPacket MakePing(uint32 Nonce) {
  FPacket P;
  P.Kind = EBeaconKind::Ping;
  P.Nonce = Nonce;
  return P;
}

// The largest result is an advert with all names full: 6 + 41 + 33 + 65 + 4 = 149 bytes, well
// under MaxDatagramBytes.
std::vector<uint8> Encode(const FPacket& P) {
  std::vector<uint8> Out(Magic, Magic + 4);
  Out.push_back(BeaconVersion);
  Out.push_back(uint8(P.Kind));
  switch (P.Kind) {
    case EBeaconKind::Advert:
      PutString(Out, P.SessionId, MaxSessionIdBytes);
      PutString(Out, qb::SanitizeName(P.HostName, MaxHostNameBytes, "Host"), MaxHostNameBytes);
      PutString(Out, P.MapName, MaxMapNameBytes);
      Out.push_back(P.CurrentPlayers);
      Out.push_back(P.MaxPlayers);
      PutU16(Out, P.GamePort);
      break;
    case EBeaconKind::Withdraw:
      PutString(Out, P.SessionId, MaxSessionIdBytes);
      break;
    case EBeaconKind::Ping:
      PutU32(Out, P.Nonce);
      break;
    case EBeaconKind::Pong:
      PutU32(Out, P.Nonce);
      PutString(Out, P.SessionId, MaxSessionIdBytes);
      break;
  }
  return Out;
}

std::optional<FPacket> Decode(const uint8* Data, size_t Size, std::string* Why) {
  if (!Data || Size < 6) return Refuse(Why, "too short for a beacon header");
  if (Size > MaxDatagramBytes) return Refuse(Why, "longer than a beacon datagram may be");
  if (std::memcmp(Data, Magic, 4) != 0) return Refuse(Why, "not a beacon datagram");
  if (Data[4] != BeaconVersion) return Refuse(Why, "another beacon version");
  FReader R(Data + 6, Size - 6);
  FPacket P;
  // Kept as a raw byte until the switch has matched it, so an unknown value never becomes an
  // EBeaconKind.
  const uint8 Kind = Data[5];
  bool bOk = false;
  switch (Kind) {
    case uint8(EBeaconKind::Advert): {
      std::string RawName;
      // The && chain reads the fields in wire order and stops at the first that fails.
      bOk = R.String(P.SessionId, MaxSessionIdBytes) && R.String(RawName, MaxHostNameBytes) &&
            R.String(P.MapName, MaxMapNameBytes) && R.U8(P.CurrentPlayers) && R.U8(P.MaxPlayers) &&
            R.U16(P.GamePort);
      if (!bOk) break;
      if (P.GamePort == 0) return Refuse(Why, "an advert without a game port");
      if (P.MapName.empty() || !AllOf(P.MapName, IsMapChar)) return Refuse(Why, "an advert with a bad map name");
      // Cleaned again on arrival, since the sender need not have used Encode.
      P.HostName = qb::SanitizeName(RawName, MaxHostNameBytes, "Host");
      break;
    }
    case uint8(EBeaconKind::Withdraw):
      bOk = R.String(P.SessionId, MaxSessionIdBytes);
      break;
    case uint8(EBeaconKind::Ping):
      bOk = R.U32(P.Nonce);
      break;
    case uint8(EBeaconKind::Pong):
      bOk = R.U32(P.Nonce) && R.String(P.SessionId, MaxSessionIdBytes);
      break;
    default:
      return Refuse(Why, "an unknown beacon kind");
  }
  if (!bOk) return Refuse(Why, "a field runs past the end or over its limit");
  if (!R.AtEnd()) return Refuse(Why, "bytes after the last field");
  // Ping is exempt because it carries no session id.
  if (Kind != uint8(EBeaconKind::Ping) && (P.SessionId.empty() || !AllOf(P.SessionId, IsIdChar)))
    return Refuse(Why, "a bad session id");
  P.Kind = EBeaconKind(Kind);
  return P;
}
}  // namespace SessionBeacon

bool FBeaconSocket::Open(uint16 Port, bool bShared, std::string& Why) {
  // Opening again must first release the old descriptor, or it would leak.
  Close();
  Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (Fd < 0) {
    Why = std::string("cannot make a UDP socket: ") + std::strerror(errno);
    return false;
  }
  const int One = 1;
  ::setsockopt(Fd, SOL_SOCKET, SO_BROADCAST, &One, sizeof(One));
  // Address and port sharing has to be set before bind to have an effect on it.
  if (bShared) {
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
    ::setsockopt(Fd, SOL_SOCKET, SO_REUSEPORT, &One, sizeof(One));
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_ANY);
  A.sin_port = htons(Port);
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)) != 0) {
    // The message is built before Close, which may overwrite errno.
    Why = "cannot use UDP port " + std::to_string(Port) + ": " + std::strerror(errno);
    Close();
    return false;
  }
  // With Port 0 the system picks the port at bind, so the real number has to be asked for.
  socklen_t Len = sizeof(A);
  ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
  LocalPort = ntohs(A.sin_port);
  return true;
}

void FBeaconSocket::Close() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  LocalPort = 0;
}

bool FBeaconSocket::SendTo(const std::string& Ip, uint16 Port, const std::vector<uint8>& Bytes) {
  if (Fd < 0) return false;
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_port = htons(Port);
  // Takes only a dotted IPv4 address; a host name fails here.
  if (::inet_pton(AF_INET, Ip.c_str(), &A.sin_addr) != 1) return false;
  return ::sendto(Fd, Bytes.data(), Bytes.size(), 0, reinterpret_cast<sockaddr*>(&A), sizeof(A)) ==
         ssize_t(Bytes.size());
}

bool FBeaconSocket::Receive(std::vector<uint8>& Out, std::string& FromIp, uint16& FromPort, size_t MaxBytes) {
  if (Fd < 0) return false;
  // One byte more than is kept, so an oversized datagram shows as such.
  Out.resize(MaxBytes + 1);
  sockaddr_in A{};
  socklen_t Len = sizeof(A);
  const ssize_t Got = ::recvfrom(Fd, Out.data(), Out.size(), 0, reinterpret_cast<sockaddr*>(&A), &Len);
  // Covers both an empty queue and a real error; FromIp and FromPort keep their old values.
  if (Got < 0) {
    Out.clear();
    return false;
  }
  // Zero bytes is a valid UDP datagram, so it returns true with Out empty. With MaxBytes 512, a
  // 600-byte datagram leaves 513 bytes here, which Decode refuses as too long.
  Out.resize(size_t(Got));
  char Ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &A.sin_addr, Ip, sizeof(Ip));
  FromIp = Ip;
  FromPort = ntohs(A.sin_port);
  return true;
}
