#pragma once
// One peer over a transport connection: runs the Hello/Welcome handshake,
// splits received packets into messages and hands them to OnMessage, batches
// outgoing messages into packets per channel. Knows nothing of worlds or
// actors; the layers above speak through the message kinds in NetMessage.h.
//
// A malformed packet, a message out of turn, a failed handshake or a peer that
// falls silent closes this connection only, with one warning naming the peer
// and the reason. An open connection says KeepAlive when it has had nothing
// to send for a while, so a live but quiet peer is never taken for a silent one.
#include <functional>
#include <span>
#include <string>

#include "engine/net/NetMessage.h"
#include "engine/net/NetTransport.h"

enum class ENetConnectionState : uint8 {
  Pending,      // client: the transport link is not up yet
  Handshaking,  // link up, Hello/Welcome in progress
  Open,         // handshake done; game messages flow
  Closed,       // nothing more is sent or handled
};
const char* LexToString(ENetConnectionState S);

// Who ended a connection, and how: what a person is told depends on it.
enum class ENetCloseCause : uint8 {
  None,         // not closed
  Local,        // closed here (Close)
  LocalFault,   // closed here for the peer's fault (CloseForFault)
  PeerGoodbye,  // the peer said goodbye (an end, or a refusal during the handshake)
  PeerFault,    // the peer closed it for a fault of ours
  LinkLost,     // the transport ended it (timed out, link closed)
};
const char* LexToString(ENetCloseCause C);

struct FNetConnectionCounters {
  uint64 MessagesSent = 0;
  uint64 MessagesReceived = 0;  // handed on or handled by the handshake
  uint64 MessagesDropped = 0;   // arrived after the connection closed
  uint64 MessagesRefused = 0;   // refused by a layer above (see NoteRefused)
  uint64 PacketsMalformed = 0;
};

class FNetConnection {
 public:
  using FMessageHandler = std::function<void(FNetConnection& Conn, const FNetMessageView& Msg, EChannel Channel)>;
  // Server side: fills Welcome (player id, map) to accept, or sets Refusal.
  using FLoginHandler = std::function<bool(FNetConnection& Conn, const FNetHello& Hello, FNetWelcome& Welcome,
                                           std::string& Refusal)>;

  // Debug switch: logs every message in and out (kind, size, channel).
  static inline bool bTraceMessages = false;

  FNetConnection(INetTransport& Transport, FConnId Id, bool bServerSide);
  FNetConnection(const FNetConnection&) = delete;
  FNetConnection& operator=(const FNetConnection&) = delete;

  // Hooks, set by the owner.
  FMessageHandler OnMessage;
  FLoginHandler OnLogin;
  std::function<void(FNetConnection&)> OnOpened;
  std::function<void(FNetConnection&, const std::string& Reason)> OnClosed;

  // Client: what the Hello will carry (before the link comes up).
  void SetHelloOptions(std::string Options) { HelloOptions = std::move(Options); }
  float HandshakeTimeoutSeconds = 5.0f;
  // Open: a peer that sends nothing for this long is closed; after this long
  // with nothing sent, a KeepAlive goes out.
  float IdleTimeoutSeconds = 10.0f;
  float KeepAliveSeconds = 1.0f;

  // Fed by the owner from transport events.
  void HandleTransportConnected();
  void HandlePacket(EChannel Channel, std::span<const uint8> Packet);
  void HandleTransportDisconnected(const std::string& Reason);
  // Ages the handshake and the silence either way: closes a handshake that
  // takes too long or a peer silent for too long, queues a KeepAlive when due.
  void Tick(float DeltaSeconds);

  // Queues a message into this channel's packet (sent by Flush or when full).
  // False if the connection is not open or the message can never fit.
  bool SendMessage(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel = EChannel::Reliable);
  template <class M>
  bool Send(M& Msg, EChannel Channel = EChannel::Reliable) {
    std::vector<uint8> Payload;
    return EncodeNetPayload(Msg, Payload) && SendMessage(M::Kind, Payload, Channel);
  }
  void Flush();

  // Says Goodbye(Reason), flushes and closes. Safe to call more than once.
  void Close(const std::string& Reason);
  // Close for a fault of the peer: logs one warning naming it and the reason,
  // and tells the peer it was a fault (a Goodbye while still handshaking).
  void CloseForFault(const std::string& Reason);
  // A layer above refused a message (a remote call from a non-owner, ...):
  // counted, and logged with the peer, the first few times.
  void NoteRefused(const std::string& What);

  ENetConnectionState GetState() const { return State; }
  bool IsOpen() const { return State == ENetConnectionState::Open; }
  bool IsClosed() const { return State == ENetConnectionState::Closed; }
  bool IsServerSide() const { return bServerSide; }
  FConnId GetId() const { return Id; }
  uint32 GetPlayerId() const { return PlayerId; }
  const std::string& GetMap() const { return Map; }
  // Server side: the options the client's Hello carried.
  const std::string& GetOptions() const { return bServerSide ? PeerOptions : HelloOptions; }
  const std::string& GetRemoteAddress() const { return RemoteAddress; }
  const std::string& GetCloseReason() const { return CloseReason; }
  ENetCloseCause GetCloseCause() const { return CloseCause; }
  // "conn 3 player 2 (127.0.0.1:50000)", for log lines.
  std::string Describe() const;
  const FNetConnectionCounters& GetCounters() const { return Counters; }
  FNetConnStats GetTransportStats() const { return Transport.GetStats(Id); }

 private:
  void HandleMessage(const FNetMessageView& Msg, EChannel Channel);
  void HandleHello(const FNetMessageView& Msg);
  void HandleWelcome(const FNetMessageView& Msg);
  void Refuse(const std::string& Reason, const std::string& Detail);
  void HandleBye(const FNetMessageView& Msg);
  // Says why in a message of ByeKind, flushes and closes.
  void CloseSaying(ENetMessageKind ByeKind, const std::string& Reason, ENetCloseCause Cause);
  bool QueueRaw(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel);
  void FlushChannel(EChannel Channel);
  void Finish(const std::string& Reason, bool bNotifyTransport, ENetCloseCause Cause);

  INetTransport& Transport;
  FConnId Id;
  bool bServerSide;
  ENetConnectionState State;
  std::string RemoteAddress;
  std::string HelloOptions, PeerOptions, Map, CloseReason;
  uint32 PlayerId = 0;
  float HandshakeAge = 0;
  float SinceReceived = 0, SinceSent = 0;
  ENetCloseCause CloseCause = ENetCloseCause::None;
  FNetPacketWriter Outgoing[2];
  FNetConnectionCounters Counters;
};
