#include "engine/net/NetConnection.h"

#include "engine/core/Log.h"

namespace {
constexpr uint64 LoggedRefusals = 8;  // then only counted

uint32 LimitFor(EChannel C) {
  return C == EChannel::Reliable ? NetWire::MaxPacketBytes : NetWire::MaxUnreliablePacketBytes;
}
bool IsHandshakeKind(ENetMessageKind K) {
  return K == ENetMessageKind::Hello || K == ENetMessageKind::Welcome || K == ENetMessageKind::Goodbye;
}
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

FNetConnection::FNetConnection(INetTransport& InTransport, FConnId InId, bool bInServerSide)
    : Transport(InTransport),
      Id(InId),
      bServerSide(bInServerSide),
      State(bInServerSide ? ENetConnectionState::Handshaking : ENetConnectionState::Pending),
      RemoteAddress(InTransport.GetRemoteAddress(InId)),
      Outgoing{FNetPacketWriter(LimitFor(EChannel::Reliable)), FNetPacketWriter(LimitFor(EChannel::Unreliable))} {}

std::string FNetConnection::Describe() const {
  std::string S = "conn " + std::to_string(Id);
  if (PlayerId) S += " player " + std::to_string(PlayerId);
  return S + " (" + (RemoteAddress.empty() ? "?" : RemoteAddress) + ")";
}

void FNetConnection::HandleTransportConnected() {
  if (bServerSide || State != ENetConnectionState::Pending) return;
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
  std::vector<FNetMessageView> Messages;
  FNetDecodeError Error;
  if (!DecodeNetPacket(Packet, LimitFor(Channel), Messages, Error)) {
    ++Counters.PacketsMalformed;
    CloseForFault(std::string("malformed ") + LexToString(Channel) + " packet: " + Error.ToString());
    return;
  }
  for (size_t i = 0; i < Messages.size(); ++i) {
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

void FNetConnection::HandleMessage(const FNetMessageView& Msg, EChannel Channel) {
  if (!IsNetKindAllowed(Msg.Kind, bServerSide)) {
    CloseForFault(std::string(LexToString(Msg.Kind)) + " is not accepted from a " + (bServerSide ? "client" : "server"));
    return;
  }
  if (IsHandshakeKind(Msg.Kind)) {
    if (Channel != EChannel::Reliable) {
      CloseForFault(std::string(LexToString(Msg.Kind)) + " on the unreliable channel");
      return;
    }
    if (Msg.Kind == ENetMessageKind::Goodbye) {
      FNetGoodbye Bye;
      FNetDecodeError Error;
      if (!DecodeNetPayload(Msg, Bye, Error)) {
        CloseForFault(Error.ToString());
        return;
      }
      QB_LOG(Net, Log, "{}: peer said goodbye: {}", Describe(), Bye.Reason);
      Finish(Bye.Reason, true);
      return;
    }
    const ENetMessageKind Expected = bServerSide ? ENetMessageKind::Hello : ENetMessageKind::Welcome;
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

void FNetConnection::Refuse(const std::string& Reason, const std::string& Detail) {
  QB_LOG(Net, Warning, "refusing {}: {}{}", Describe(), Reason, Detail.empty() ? "" : " (" + Detail + ")");
  Close(Reason);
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
  PeerOptions = Hello.Options;
  FNetWelcome Welcome;
  std::string Refusal = "login refused";
  if (OnLogin && !OnLogin(*this, Hello, Welcome, Refusal)) return Refuse(Refusal, {});
  std::vector<uint8> Payload;
  if (!EncodeNetPayload(Welcome, Payload)) return Refuse("server error", "map name too long for a Welcome");
  PlayerId = Welcome.PlayerId;
  Map = Welcome.Map;
  QueueRaw(FNetWelcome::Kind, Payload, EChannel::Reliable);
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
  PlayerId = Welcome.PlayerId;
  Map = Welcome.Map;
  State = ENetConnectionState::Open;
  QB_LOG(Net, Log, "{}: welcomed, map '{}'", Describe(), Map);
  if (OnOpened) OnOpened(*this);
}

void FNetConnection::HandleTransportDisconnected(const std::string& Reason) {
  if (State == ENetConnectionState::Closed) return;
  QB_LOG(Net, Log, "{}: link ended: {}", Describe(), Reason);
  Finish(Reason, false);
}

void FNetConnection::Tick(float DeltaSeconds) {
  if (State != ENetConnectionState::Handshaking) return;
  HandshakeAge += DeltaSeconds;
  if (HandshakeAge > HandshakeTimeoutSeconds) CloseForFault("handshake timed out");
}

bool FNetConnection::SendMessage(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel) {
  if (State != ENetConnectionState::Open || IsHandshakeKind(Kind)) return false;
  if (!IsNetKindAllowed(Kind, !bServerSide)) {
    QB_LOG(Net, Warning, "{}: a {} may not send {}", Describe(), bServerSide ? "server" : "client", LexToString(Kind));
    return false;
  }
  return QueueRaw(Kind, Payload, Channel);
}

bool FNetConnection::QueueRaw(ENetMessageKind Kind, std::span<const uint8> Payload, EChannel Channel) {
  FNetPacketWriter& W = Outgoing[size_t(Channel)];
  if (!W.Fits(Payload.size()) && !W.IsEmpty()) FlushChannel(Channel);
  if (State == ENetConnectionState::Closed) return false;
  if (!W.Add(Kind, Payload)) {
    QB_LOG(Net, Warning, "{}: {} message of {} bytes cannot fit a {} packet", Describe(), LexToString(Kind),
           Payload.size(), LexToString(Channel));
    return false;
  }
  ++Counters.MessagesSent;
  if (bTraceMessages)
    QB_LOG(Net, Display, "{} -> {} {} bytes {}", Describe(), LexToString(Kind), Payload.size(), LexToString(Channel));
  return true;
}

void FNetConnection::FlushChannel(EChannel Channel) {
  FNetPacketWriter& W = Outgoing[size_t(Channel)];
  if (W.IsEmpty()) return;
  std::vector<uint8> Packet = W.Take();
  // A reliable packet that cannot go out breaks the ordered stream for good.
  if (!Transport.Send(Id, Channel, Packet) && Channel == EChannel::Reliable && State != ENetConnectionState::Closed)
    Finish("send failed", true);
}

void FNetConnection::Flush() {
  if (State == ENetConnectionState::Closed) return;
  FlushChannel(EChannel::Reliable);
  FlushChannel(EChannel::Unreliable);
}

void FNetConnection::Close(const std::string& Reason) {
  if (State == ENetConnectionState::Closed) return;
  if (State != ENetConnectionState::Pending) {
    FlushChannel(EChannel::Reliable);
    FNetGoodbye Bye;
    Bye.Reason = Reason.substr(0, NetWire::MaxReasonBytes);
    std::vector<uint8> Payload;
    if (State != ENetConnectionState::Closed && EncodeNetPayload(Bye, Payload)) {
      Outgoing[0].Add(FNetGoodbye::Kind, Payload);
      FlushChannel(EChannel::Reliable);
    }
  }
  Finish(Reason, true);
}

void FNetConnection::CloseForFault(const std::string& Reason) {
  if (State == ENetConnectionState::Closed) return;
  QB_LOG(Net, Warning, "closing {}: {}", Describe(), Reason);
  Close(Reason);
}

void FNetConnection::NoteRefused(const std::string& What) {
  if (++Counters.MessagesRefused <= LoggedRefusals) QB_LOG(Net, Warning, "refused from {}: {}", Describe(), What);
}

void FNetConnection::Finish(const std::string& Reason, bool bNotifyTransport) {
  if (State == ENetConnectionState::Closed) return;
  State = ENetConnectionState::Closed;
  CloseReason = Reason;
  Outgoing[0].Take();
  Outgoing[1].Take();
  if (bNotifyTransport) Transport.Disconnect(Id, Reason);
  if (OnClosed) OnClosed(*this, Reason);
}
