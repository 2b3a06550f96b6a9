/*
 * Runs one peer's session over a transport, from handshake through messages to close. The owner
 * feeds in transport events and packets and calls Tick and Flush; decoded messages, logins and
 * state changes go out through callbacks. A client sends Hello once the transport connects, the
 * server answers with Welcome, and each side opens at that point. Outgoing messages gather in one
 * packet writer per channel until a flush or a lack of room sends them. Closing ends in Finish,
 * which makes Closed final and reports it once.
 */
#include "engine/net/NetConnection.h"

#include "engine/core/Log.h"

namespace {
constexpr uint64 LoggedRefusals = 8;  // then only counted

uint32 LimitFor(EChannel C) {
  return C == EChannel::Reliable ? NetWire::MaxPacketBytes : NetWire::MaxUnreliablePacketBytes;
}
// Kinds the connection handles itself; the layers above never send or see them.
bool IsConnectionKind(ENetMessageKind K) {
  return K == ENetMessageKind::Hello || K == ENetMessageKind::Welcome || K == ENetMessageKind::Goodbye ||
         K == ENetMessageKind::Fault || K == ENetMessageKind::KeepAlive;
}
// Rounds to the nearest second, so 12.4 reads as "12 s" and 12.5 as "13 s".
std::string Seconds(float S) { return std::to_string(int(S + 0.5f)) + " s"; }
}  // namespace

const char* LexToString(ENetConnectionState S) {
  switch (S) {
    case ENetConnectionState::Pending: return "Pending";
    case ENetConnectionState::Handshaking: return "Handshaking";
    case ENetConnectionState::Open: return "Open";
    case ENetConnectionState::Closed: return "Closed";
  }
  return "?";
}

const char* LexToString(ENetCloseCause C) {
  switch (C) {
    case ENetCloseCause::None: return "None";
    case ENetCloseCause::Local: return "Local";
    case ENetCloseCause::LocalFault: return "LocalFault";
    case ENetCloseCause::PeerGoodbye: return "PeerGoodbye";
    case ENetCloseCause::PeerFault: return "PeerFault";
    case ENetCloseCause::LinkLost: return "LinkLost";
  }
  return "?";
}

FNetConnection::FNetConnection(INetTransport& InTransport, FConnId InId, bool bInServerSide)
    : Transport(InTransport),
      Id(InId),
      bServerSide(bInServerSide),
      State(bInServerSide ? ENetConnectionState::Handshaking : ENetConnectionState::Pending),
      RemoteAddress(InTransport.GetRemoteAddress(InId)),
      Outgoing{FNetPacketWriter(LimitFor(EChannel::Reliable)), FNetPacketWriter(LimitFor(EChannel::Unreliable))} {}

std::string FNetConnection::Describe() const {
  std::string S = "conn " + std::to_string(Id);
  // A PlayerId of 0 means no login has finished yet, so it is left out.
  if (PlayerId) S += " player " + std::to_string(PlayerId);
  return S + " (" + (RemoteAddress.empty() ? "?" : RemoteAddress) + ")";
}

void FNetConnection::HandleTransportConnected() {
  if (bServerSide || State != ENetConnectionState::Pending) return;
  // Set before anything can fail, because CloseSaying sends no Goodbye while the state is Pending.
  State = ENetConnectionState::Handshaking;
  HandshakeAge = 0;
  FNetHello Hello;
  Hello.Options = HelloOptions;
  std::vector<uint8> Payload;
  if (!EncodeNetPayload(Hello, Payload)) {
    QB_LOG(Net, Warning, "{}: options of {} bytes do not fit a Hello (limit {})", Describe(), HelloOptions.size(),
           NetWire::MaxOptionsBytes);
    Close("bad options");
    return;
  }
  QueueRaw(FNetHello::Kind, Payload, EChannel::Reliable);
  FlushChannel(EChannel::Reliable);
}

void FNetConnection::HandlePacket(EChannel Channel, std::span<const uint8> Packet) {
  if (State == ENetConnectionState::Closed) {
    ++Counters.MessagesDropped;
    return;
  }
  // Any packet proves the peer is alive, even one that fails to decode below.
  SinceReceived = 0;
  std::vector<FNetMessageView> Messages;
  FNetDecodeError Error;
  // The whole packet is decoded before any message is handled, so a malformed one has no partial
  // effect.
  if (!DecodeNetPacket(Packet, LimitFor(Channel), Messages, Error)) {
    ++Counters.PacketsMalformed;
    CloseForFault(std::string("malformed ") + LexToString(Channel) + " packet: " + Error.ToString());
    return;
  }
  for (size_t i = 0; i < Messages.size(); ++i) {
    // Handling a message can close the connection. If the second of five does so, the check at i =
    // 2 counts the remaining three as dropped.
    if (State == ENetConnectionState::Closed) {
      Counters.MessagesDropped += Messages.size() - i;
      return;
    }
    ++Counters.MessagesReceived;
    if (bTraceMessages)
      QB_LOG(Net, Display, "{} <- {} {} bytes {}", Describe(), LexToString(Messages[i].Kind),
             Messages[i].Payload.size(), LexToString(Channel));
    HandleMessage(Messages[i], Channel);
  }
}

// The checks run from general to specific: may this peer send the kind at all, is it one the
// connection handles itself, and does it fit the current state. Only a message that passes them
// all reaches OnMessage.
void FNetConnection::HandleMessage(const FNetMessageView& Msg, EChannel Channel) {
  if (!IsNetKindAllowed(Msg.Kind, bServerSide)) {
    CloseForFault(std::string(LexToString(Msg.Kind)) + " is not accepted from a " + (bServerSide ? "client" : "server"));
    return;
  }
  // Handled ahead of the other connection kinds because it travels on the unreliable channel,
  // which those may not use.
  if (Msg.Kind == ENetMessageKind::KeepAlive) {
    if (State != ENetConnectionState::Open) return CloseForFault("KeepAlive before the handshake finished");
    if (!Msg.Payload.empty()) return CloseForFault("KeepAlive with a payload");
    return;
  }
  if (IsConnectionKind(Msg.Kind)) {
    if (Channel != EChannel::Reliable) {
      CloseForFault(std::string(LexToString(Msg.Kind)) + " on the unreliable channel");
      return;
    }
    // A bye is accepted during the handshake as well, since that is how a refusal reaches the
    // client.
    if (Msg.Kind == ENetMessageKind::Goodbye || Msg.Kind == ENetMessageKind::Fault) return HandleBye(Msg);
    const ENetMessageKind Expected = bServerSide ? ENetMessageKind::Hello : ENetMessageKind::Welcome;
    // A second Hello or Welcome after the handshake lands here too and closes the connection.
    if (Msg.Kind != Expected || State != ENetConnectionState::Handshaking) {
      CloseForFault(std::string("unexpected ") + LexToString(Msg.Kind) + " while " + LexToString(State));
      return;
    }
    if (bServerSide)
      HandleHello(Msg);
    else
      HandleWelcome(Msg);
    return;
  }
  if (State != ENetConnectionState::Open) {
    CloseForFault(std::string(LexToString(Msg.Kind)) + " before the handshake finished");
    return;
  }
  if (OnMessage) OnMessage(*this, Msg, Channel);
}

void FNetConnection::HandleBye(const FNetMessageView& Msg) {
  // Both kinds carry just a reason.
  std::string Reason;
  FNetDecodeError Error;
  bool bDecoded = false;
  if (Msg.Kind == ENetMessageKind::Goodbye) {
    FNetGoodbye Bye;
    bDecoded = DecodeNetPayload(Msg, Bye, Error);
    Reason = std::move(Bye.Reason);
  } else {
    FNetFault Fault;
    bDecoded = DecodeNetPayload(Msg, Fault, Error);
    Reason = std::move(Fault.Reason);
  }
  if (!bDecoded) return CloseForFault(Error.ToString());
  const bool bFault = Msg.Kind == ENetMessageKind::Fault;
  QB_LOG(Net, Log, "{}: peer {}: {}", Describe(), bFault ? "closed the connection for a fault of ours" : "said goodbye",
         Reason);
  // Goes straight to Finish, so a bye is never answered with another bye.
  Finish(Reason, true, bFault ? ENetCloseCause::PeerFault : ENetCloseCause::PeerGoodbye);
}

// Reason is sent to the peer, while Detail appears only in the local log.
void FNetConnection::Refuse(const std::string& Reason, const std::string& Detail) {
  QB_LOG(Net, Warning, "refusing {}: {}{}", Describe(), Reason, Detail.empty() ? "" : " (" + Detail + ")");
  CloseSaying(ENetMessageKind::Goodbye, Reason, ENetCloseCause::LocalFault);
}

void FNetConnection::HandleHello(const FNetMessageView& Msg) {
  FNetHello Hello;
  FNetDecodeError Error;
  const bool bDecoded = DecodeNetPayload(Msg, Hello, Error);
  // Magic and version lead the payload, so a newer client whose Hello no
  // longer decodes is still told the real reason.
  if (!Hello.HasGoodMagic()) return Refuse("bad magic", "not a Quarbelt client");
  if (Hello.ProtocolVersion != NetWire::ProtocolVersion)
    return Refuse("version mismatch", "client " + std::to_string(Hello.ProtocolVersion) + ", server " +
                                          std::to_string(NetWire::ProtocolVersion));
  if (!bDecoded) return CloseForFault(Error.ToString());
  // Stored before OnLogin so the callback can read the options from the connection as well as from
  // Hello.
  PeerOptions = Hello.Options;
  FNetWelcome Welcome;
  // This text is what the client reads if OnLogin rejects it without setting its own. With no
  // OnLogin set, the login goes through with the default Welcome.
  std::string Refusal = "login refused";
  if (OnLogin && !OnLogin(*this, Hello, Welcome, Refusal)) return Refuse(Refusal, {});
  std::vector<uint8> Payload;
  if (!EncodeNetPayload(Welcome, Payload)) return Refuse("server error", "map name too long for a Welcome");
  PlayerId = Welcome.PlayerId;
  Map = Welcome.Map;
  QueueRaw(FNetWelcome::Kind, Payload, EChannel::Reliable);
  // Sent before OnOpened runs, so reliable messages from that callback follow the Welcome. A
  // client still in its handshake would treat them as a fault.
  FlushChannel(EChannel::Reliable);
  State = ENetConnectionState::Open;
  QB_LOG(Net, Log, "{}: logged in, options '{}'", Describe(), PeerOptions);
  if (OnOpened) OnOpened(*this);
}

void FNetConnection::HandleWelcome(const FNetMessageView& Msg) {
  FNetWelcome Welcome;
  FNetDecodeError Error;
  if (!DecodeNetPayload(Msg, Welcome, Error)) return CloseForFault(Error.ToString());
  if (Welcome.ProtocolVersion != NetWire::ProtocolVersion)
    return Refuse("version mismatch", "server " + std::to_string(Welcome.ProtocolVersion) + ", client " +
                                          std::to_string(NetWire::ProtocolVersion));
  // Both are set before OnOpened, so the callback sees the player and map the server assigned.
  PlayerId = Welcome.PlayerId;
  Map = Welcome.Map;
  State = ENetConnectionState::Open;
  QB_LOG(Net, Log, "{}: welcomed, map '{}'", Describe(), Map);
  if (OnOpened) OnOpened(*this);
}

void FNetConnection::HandleTransportDisconnected(const std::string& Reason) {
  if (State == ENetConnectionState::Closed) return;
  QB_LOG(Net, Log, "{}: link ended: {}", Describe(), Reason);
  // The transport reported the end itself, so it is not told to disconnect again.
  Finish(Reason, false, ENetCloseCause::LinkLost);
}

void FNetConnection::Tick(float DeltaSeconds) {
  if (State == ENetConnectionState::Handshaking) {
    HandshakeAge += DeltaSeconds;
    // HandshakeAge counts only while Handshaking; a Pending client waits on its transport without
    // a limit here.
    if (HandshakeAge > HandshakeTimeoutSeconds) CloseForFault("handshake timed out");
    return;
  }
  if (State != ENetConnectionState::Open) return;
  // Judged before this frame's time is added, so one long frame (a stall, a
  // big test step) never condemns a peer that had no chance to speak in it.
  if (SinceReceived > IdleTimeoutSeconds) return CloseForFault("silent for " + Seconds(SinceReceived));
  SinceReceived += DeltaSeconds;
  SinceSent += DeltaSeconds;
  // Messages already waiting will show life when they are flushed, so a KeepAlive is added only
  // when both writers are empty. It leaves with the next Flush.
  if (SinceSent >= KeepAliveSeconds && Outgoing[0].IsEmpty() && Outgoing[1].IsEmpty())
    QueueRaw(ENetMessageKind::KeepAlive, {}, EChannel::Unreliable);
}

bool FNetConnection::SendMessage(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel) {
  if (State != ENetConnectionState::Open || IsConnectionKind(Kind)) return false;
  // The flag names the receiving side, as in HandleMessage, so it is inverted to ask whether the
  // peer would accept this kind.
  if (!IsNetKindAllowed(Kind, !bServerSide)) {
    QB_LOG(Net, Warning, "{}: a {} may not send {}", Describe(), bServerSide ? "server" : "client", LexToString(Kind));
    return false;
  }
  return QueueRaw(Kind, Payload, Channel);
}

bool FNetConnection::QueueRaw(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel) {
  FNetPacketWriter& W = Outgoing[size_t(Channel)];
  // A message that does not fit beside the waiting ones sends those first and then starts a new
  // packet. One too large for even an empty packet is refused by Add below.
  if (!W.Fits(Payload.size()) && !W.IsEmpty()) FlushChannel(Channel);
  // The flush may have failed and closed the connection.
  if (State == ENetConnectionState::Closed) return false;
  if (!W.Add(Kind, Payload)) {
    QB_LOG(Net, Warning, "{}: {} message of {} bytes cannot fit a {} packet", Describe(), LexToString(Kind),
           Payload.size(), LexToString(Channel));
    return false;
  }
  ++Counters.MessagesSent;
  if (bTraceMessages)
    QB_LOG(Net, Display, "{} -> {} {} bytes {}", Describe(), LexToString(Kind), Payload.size(), LexToString(Channel));
  // True means the message is in the writer; it leaves with a later flush.
  return true;
}

void FNetConnection::FlushChannel(EChannel Channel) {
  FNetPacketWriter& W = Outgoing[size_t(Channel)];
  if (W.IsEmpty()) return;
  std::vector<uint8> Packet = W.Take();
  if (Transport.Send(Id, Channel, Packet)) {
    // Reset only on success. A failed unreliable packet is dropped without closing, since that
    // channel promises no delivery.
    SinceSent = 0;
    return;
  }
  // A reliable packet that cannot go out breaks the ordered stream for good.
  if (Channel == EChannel::Reliable && State != ENetConnectionState::Closed)
    Finish("send failed", true, ENetCloseCause::LinkLost);
}

void FNetConnection::Flush() {
  if (State == ENetConnectionState::Closed) return;
  // If this send fails and closes the connection, Finish has emptied both writers and the next
  // call finds nothing to send.
  FlushChannel(EChannel::Reliable);
  FlushChannel(EChannel::Unreliable);
}

void FNetConnection::Close(const std::string& Reason) {
  CloseSaying(ENetMessageKind::Goodbye, Reason, ENetCloseCause::Local);
}

void FNetConnection::CloseForFault(const std::string& Reason) {
  // Checked here as well as in CloseSaying so that a closed connection logs no second warning.
  if (State == ENetConnectionState::Closed) return;
  QB_LOG(Net, Warning, "closing {}: {}", Describe(), Reason);
  // Until the handshake is done the peer's version is unknown: only a Goodbye is sure to be read.
  CloseSaying(State == ENetConnectionState::Open ? ENetMessageKind::Fault : ENetMessageKind::Goodbye, Reason,
              ENetCloseCause::LocalFault);
}

void FNetConnection::CloseSaying(ENetMessageKind ByeKind, const std::string& Reason, ENetCloseCause Cause) {
  if (State == ENetConnectionState::Closed) return;
  // While Pending the link is not up yet, so there is nobody to say goodbye to.
  if (State != ENetConnectionState::Pending) {
    // Sends what was queued earlier, so the bye comes after it and has an empty packet to itself.
    FlushChannel(EChannel::Reliable);
    std::vector<uint8> Payload;
    bool bEncoded = false;
    if (ByeKind == ENetMessageKind::Fault) {
      // Cut to the limit so that a long reason still encodes; CloseReason keeps the full text.
      FNetFault Fault{Reason.substr(0, NetWire::MaxReasonBytes)};
      bEncoded = EncodeNetPayload(Fault, Payload);
    } else {
      FNetGoodbye Bye{Reason.substr(0, NetWire::MaxReasonBytes)};
      bEncoded = EncodeNetPayload(Bye, Payload);
    }
    // The flush above may already have ended the connection as LinkLost. That cause then stands,
    // because the Finish below returns at once.
    if (State != ENetConnectionState::Closed && bEncoded) {
      Outgoing[0].Add(ByeKind, Payload);
      FlushChannel(EChannel::Reliable);
    }
  }
  Finish(Reason, true, Cause);
}

void FNetConnection::NoteRefused(const std::string& What) {
  if (++Counters.MessagesRefused <= LoggedRefusals) QB_LOG(Net, Warning, "refused from {}: {}", Describe(), What);
}

void FNetConnection::Finish(const std::string& Reason, bool bNotifyTransport, ENetCloseCause Cause) {
  if (State == ENetConnectionState::Closed) return;
  // Set before the transport and OnClosed are called, so a close attempted from inside either
  // returns at once and OnClosed runs only once.
  State = ENetConnectionState::Closed;
  CloseReason = Reason;
  CloseCause = Cause;
  // Whatever was still queued is discarded; a caller that wants it sent must flush before this
  // point.
  Outgoing[0].Take();
  Outgoing[1].Take();
  if (bNotifyTransport) Transport.Disconnect(Id, Reason);
  if (OnClosed) OnClosed(*this, Reason);
}
