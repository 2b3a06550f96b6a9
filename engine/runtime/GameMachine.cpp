/*
 * Runs one machine's frame loop and moves it between playing alone, hosting and being a client.
 * Host and Join build an endpoint and a driver and tie them together with callbacks: messages from
 * the endpoint go to the driver through OnNetMessage, and the driver's sends come back through
 * SendHook. Callbacks and game code only note that a travel is wanted; ProcessTravel carries it
 * out near the end of Tick, once the world has finished its frame. Most methods test Driver,
 * Endpoint and GameInstance first, because the first two are absent when offline and the last is
 * null after Shutdown.
 */
#include "engine/runtime/GameMachine.h"

#include <algorithm>

#include "engine/runtime/EngineBoot.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/media/MediaPlayer.h"
#include "engine/ui/UserWidget.h"

FGameMachine::FGameMachine(UClass* GameInstanceClass) {
  FEngineBoot::Start();
  // May leave GameInstance null; OpenStandalone, Host, Join and Tick each check for that and do
  // nothing.
  GameInstance = FEngineBoot::CreateGameInstance(GameInstanceClass);
}

FGameMachine::~FGameMachine() { Shutdown(); }

UWorld* FGameMachine::GetWorld() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }

// A machine without a driver counts as a server, since it has authority over its own world.
bool FGameMachine::IsServer() const { return !Driver || Driver->IsServer(); }

bool FGameMachine::IsConnected() const {
  FNetConnection* C = Endpoint ? Endpoint->GetServerConnection() : nullptr;
  return C && C->IsOpen();
}

void FGameMachine::Say(const std::string& Line) {
  QB_LOG(Game, Log, "{}", Line);
  if (OnEvent) OnEvent(Line);
}

// The hooks capture this and look at Driver and Endpoint when they run, so one set serves a
// standalone machine and a networked one. They are made afresh for each load.
FTravelHooks FGameMachine::MakeHooks() {
  FTravelHooks H;
  H.OnWorldChanged = [this](UGameInstance*, UWorld* W) {
    if (Driver) Driver->SetWorld(W);
  };
  H.OnServerTravelStarting = [this](UGameInstance*, const std::string& Map) {
    Say("travelling to " + Map);
    // The endpoint learns the new map before the clients are told, so a player who connects during
    // the travel is given the map being travelled to. The flush sends the notice now, because
    // DoServerTravel builds the new world right after this hook returns and nothing would go out
    // meanwhile.
    if (Endpoint) Endpoint->SetMap(Map);
    if (Driver) Driver->ServerNotifyTravel(Map, true);
    if (Endpoint) Endpoint->Flush();
  };
  H.OnControllerSwapped = [this](UGameInstance*, APlayerController* Old, APlayerController* New) {
    if (!Driver) return;
    // The connection outlives the travel but its controller does not, so the connection that owned
    // the old one is pointed at its replacement.
    for (UNetConnection* C : Driver->GetClientConnections())
      if (C->PlayerController.Get() == Old) C->PlayerController = New;
  };
  return H;
}

void FGameMachine::SetNetwork(std::function<std::unique_ptr<INetTransport>()> Make, std::string ListenAddress) {
  MakeTransport = std::move(Make);
  NetworkListenAddress = std::move(ListenAddress);
}

namespace {
// The port at the end of "host:port" (memory networks may name hosts so too), or 0.
uint16 PortOf(const std::string& Address) {
  const size_t Colon = Address.rfind(':');
  // Limits the part after the colon to one to five digits. For "host:7777" the size is 9 and the
  // colon is at 4, so the difference is 5 and passes; a sixth digit would make it 7 and return 0.
  // Five digits also keep Port within uint32.
  if (Colon == std::string::npos || Colon + 1 >= Address.size() || Address.size() - Colon > 6) return 0;
  uint32 Port = 0;
  for (size_t i = Colon + 1; i < Address.size(); ++i) {
    if (Address[i] < '0' || Address[i] > '9') return 0;
    Port = Port * 10 + uint32(Address[i] - '0');
  }
  // Five digits can still exceed the range: "host:70000" gives 0 instead of a truncated number.
  return Port <= 65535 ? uint16(Port) : 0;
}
}  // namespace

void FGameMachine::DropNetwork(const std::string& Reason) {
  if (Endpoint) {
    Endpoint->OnClosed = nullptr;  // leaving on purpose is no failure to report
    Endpoint->Shutdown(Reason);
    Endpoint.reset();
  }
  if (UNetDriver* D = Driver.Get()) {
    // The driver lets go of the world before it is marked, as the world itself stays loaded and
    // goes on without a network.
    D->SetWorld(nullptr);
    D->MarkAsGarbage();
  }
  Driver = nullptr;
  PendingClientMap.clear();
  bClientJoined = false;
  if (GameInstance) GameInstance->SetListenPort(0);
}

void FGameMachine::TravelFailed(const std::string& Why) {
  if (UGameInstance* GI = GameInstance.Get()) GI->OnTravelFailure.Broadcast(Why);
}

bool FGameMachine::OpenStandalone(const std::string& MapURL) {
  if (!GameInstance) return false;
  return FGameTravel::LoadMapAsServer(GameInstance.Get(), MapURL, ENetMode::Standalone, MakeHooks()) != nullptr;
}

void FGameMachine::WireDriver() {
  Driver->SendHook = [this](int32 ConnId, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    // The connection is looked up by id for each send, since it may have closed since the driver
    // last heard of it; the message is then dropped quietly.
    FNetConnection* C = Endpoint ? Endpoint->FindConnection(FConnId(ConnId)) : nullptr;
    if (!C || !C->IsOpen()) return;
    EChannel Ch = bReliable ? EChannel::Reliable : EChannel::Unreliable;
    // An unreliable message too big for one datagram goes reliably instead of not at all.
    if (Ch == EChannel::Unreliable && !INetTransport::FitsChannel(Ch, Payload.size() + NetWire::MaxHeaderBytes))
      Ch = EChannel::Reliable;
    C->SendMessage(Kind, Payload, Ch);
  };
  // The driver turns a connection away (a refused login): the peer is told it was no ordinary end.
  Driver->CloseHook = [this](int32 ConnId, const std::string& Reason) {
    if (FNetConnection* C = Endpoint ? Endpoint->FindConnection(FConnId(ConnId)) : nullptr) C->CloseForFault(Reason);
  };
  Endpoint->OnMessage = [this](FNetConnection& C, const FNetMessageView& M, EChannel Ch) { OnNetMessage(C, M, Ch); };
}

// Why is kept short for GetError, while Line can carry the address or other context for the
// terminal.
void FGameMachine::Fail(const std::string& Why, const std::string& Line) {
  Error = Why;
  Say(Line.empty() ? Why : Line);
}

int32 FGameMachine::MaxPlayers() {
  UWorld* W = GetWorld();
  // Refreshes the remembered limit whenever a game mode exists, so a login that arrives while
  // there is none is still judged by the last known limit.
  if (AGameModeBase* GM = W ? W->GetAuthGameMode() : nullptr) KnownMaxPlayers = GM->GetMaxPlayers();
  return KnownMaxPlayers;
}

size_t FGameMachine::NumLocalPlayers() const {
  size_t n = 0;
  if (UWorld* W = GetWorld())
    for (const auto& P : W->GetPlayerControllers())
      if (APlayerController* PC = P.Get(); PC && PC->IsLocalController()) ++n;
  return n;
}

std::string FGameMachine::AdmitPlayer(FNetConnection& Conn) {
  // Everyone with an open connection counts, whether or not they have the map yet.
  const int32 Max = MaxPlayers();
  // With a limit of 4, one local player and three open connections add up to 4, so the next login
  // is refused. A limit of 0 skips the test.
  if (Max > 0 && NumLocalPlayers() + Endpoint->NumOpenConnections() >= size_t(Max)) return AGameModeBase::FullRefusal;
  UWorld* W = GetWorld();
  AGameModeBase* GM = W ? W->GetAuthGameMode() : nullptr;
  // The game mode has its say only after the head count passes; without a game mode the result is
  // empty, meaning no reason to refuse.
  return GM ? GM->PreLogin(Conn.GetOptions(), Conn.GetRemoteAddress()) : std::string();
}

bool FGameMachine::Host(const std::string& MapURL, std::unique_ptr<INetTransport> Transport, const std::string& Address) {
  if (!GameInstance || !Transport) return false;
  Error.clear();
  std::string Map = FLoginOptions::MapOf(MapURL);
  Endpoint = std::make_unique<FNetEndpoint>(std::move(Transport));
  // The driver exists before the map loads, because OnWorldChanged hands it the new world during
  // the load.
  Driver = NewObject<UNetDriver>(GameInstance.Get());
  Driver->InitAsServer();
  WireDriver();
  Endpoint->OnLogin = [this](FNetConnection& C, const FNetHello&) { return AdmitPlayer(C); };
  Endpoint->OnOpened = [this](FNetConnection& C) {
    Say("player " + std::to_string(C.GetPlayerId()) + " connected from " + C.GetRemoteAddress());
    Driver->AddClientConnection(int32(C.GetId()), C.GetRemoteAddress(), C.GetOptions());
  };
  Endpoint->OnClosed = [this](FNetConnection& C, const std::string& Reason) {
    // Only a player who got in is news; refusals and unfinished handshakes are in the log.
    if (C.GetPlayerId()) Say("player " + std::to_string(C.GetPlayerId()) + " left (" + Reason + ")");
    if (Driver) Driver->RemoveClientConnection(int32(C.GetId()));
  };
  // The map first: its rules say how many connections to make room for.
  std::string URL = FLoginOptions::With(FLoginOptions::OptionsOf(MapURL), "listen", "");
  UWorld* W = FGameTravel::LoadMapAsServer(GameInstance.Get(), Map + URL, ENetMode::ListenServer, MakeHooks());
  if (!W) {
    Fail("could not load " + Map);
    return false;
  }
  const int32 Max = MaxPlayers();
  // Room for remote players is the limit less the local ones: 4 with one local player leaves 3,
  // and JoinMargin makes it 7 for Listen. The inner min stops the unsigned subtraction wrapping
  // when there are more local players than the limit, and the outer max keeps at least one place.
  // No limit passes 0.
  const size_t Remote = Max > 0 ? std::max<size_t>(1, size_t(Max) - std::min<size_t>(size_t(Max), NumLocalPlayers())) : 0;
  if (!Endpoint->Listen(Address, Map, Remote ? uint32(Remote) + JoinMargin : 0)) {
    std::string Why = Endpoint->GetTransport().GetLastError();
    if (Why.empty()) Why = "the address cannot be listened on";
    Fail(Why, "could not listen on " + Address + ": " + Why);
    Endpoint.reset();
    return false;
  }
  const std::string Local = Endpoint->GetTransport().GetLocalAddress();
  // Read from the transport's own local address after listening, not from the requested Address,
  // so the port recorded is the one in use.
  GameInstance->SetListenPort(PortOf(Local));
  Say("hosting " + Map + " on " + Local);
  return true;
}

bool FGameMachine::Join(const std::string& Address, std::unique_ptr<INetTransport> Transport, const std::string& Options) {
  if (!GameInstance || !Transport) return false;
  Error.clear();
  Endpoint = std::make_unique<FNetEndpoint>(std::move(Transport));
  // Connecting comes before the driver is made because InitAsClient needs the id of the server
  // connection.
  FNetConnection* C = Endpoint->Connect(Address, Options);
  if (!C) {
    std::string Why = Endpoint->GetTransport().GetLastError();
    if (Why.empty()) Why = "bad or unknown address";
    Fail(Why, "could not connect to " + Address + ": " + Why);
    Endpoint.reset();
    return false;
  }
  Driver = NewObject<UNetDriver>(GameInstance.Get());
  Driver->InitAsClient(int32(C->GetId()));
  WireDriver();
  bClientJoined = false;
  Endpoint->OnOpened = [this](FNetConnection& Conn) {
    Say("connected to " + Conn.GetRemoteAddress() + ", loading " + Conn.GetMap());
    // Only noted here: replacing the world inside a network callback would pull it from under the
    // code that is running, so ProcessTravel loads it later.
    PendingClientMap = Conn.GetMap();
  };
  Endpoint->OnClosed = [this](FNetConnection&, const std::string& Reason) {
    // Once the host's map has loaded, a lost connection is announced but is not reported as a
    // failed travel.
    Say("disconnected: " + Reason);
    // Before the host's map arrived, the join itself failed: whoever asked is still here to hear it.
    if (!bClientJoined) TravelFailed(Reason.empty() ? std::string("the host did not answer") : Reason);
  };
  Driver->OnTravelRequested = [this](const FTravelMessage& M) {
    Say("the host travels to " + M.MapName);
    // Overwrites a map still waiting, so only the host's latest choice gets loaded.
    PendingClientMap = M.MapName;
  };
  return true;
}

void FGameMachine::OnNetMessage(FNetConnection& C, const FNetMessageView& M, EChannel) {
  if (!Driver) return;
  // A message the driver cannot take in ends the connection as a fault, with the message kind
  // named in the reason.
  if (!Driver->ReceiveMessage(int32(C.GetId()), M.Kind, M.Payload))
    C.CloseForFault(std::string("malformed ") + LexToString(M.Kind) + " message");
}

// The host's map is dealt with first, then the request made by this machine's own game code, so
// both can run in one frame.
void FGameMachine::ProcessTravel() {
  UGameInstance* GI = GameInstance.Get();
  if (!GI) return;
  if (!PendingClientMap.empty() && Driver && !Driver->IsServer()) {
    std::string Map = std::move(PendingClientMap);
    // A moved-from string has no guaranteed content, so it is cleared explicitly; otherwise the
    // same map might be loaded again next frame.
    PendingClientMap.clear();
    if (FGameTravel::LoadMapAsClient(GI, Map, true, MakeHooks())) {
      bClientJoined = true;
      Say("loaded " + Map);
      // Sent only after the load has succeeded, since it tells the host that this machine has the
      // map. The flush saves waiting for the next frame.
      Driver->ClientSendJoin(Map);
      if (Endpoint) Endpoint->Flush();
    } else {
      // Staying connected without the map would only hold a place in the party.
      Fail("could not load the host's map " + Map);
      TravelFailed("could not load the host's map " + Map);
      bClientJoined = true;  // reported here already, not again when the link closes
      if (FNetConnection* C = Endpoint ? Endpoint->GetServerConnection() : nullptr)
        C->Close("could not load the map " + Map);
    }
  }
  // Taking the request removes it, so it is carried out once even if the load fails.
  FPendingTravel P = FGameTravel::TakePending(GI);
  if (P.Kind == FPendingTravel::EKind::ServerTravel) {
    FGameTravel::DoServerTravel(GI, P.URL, MakeHooks());
    if (UWorld* W = GetWorld()) Say("now on " + W->GetMapName().ToString());
  } else if (P.Kind == FPendingTravel::EKind::OpenLevel) {
    // Hosting starts only when there is no driver yet. A machine that is already a listen server
    // falls through and opens the map on the network it has.
    if (!Driver && MakeTransport && FLoginOptions::Has(FLoginOptions::OptionsOf(P.URL), "listen")) {
      // Going online: this machine becomes the host of the map it opens.
      if (!Host(P.URL, MakeTransport(), NetworkListenAddress)) {
        TravelFailed(Error);
        // When listening fails, Host has dropped the endpoint but the driver remains; this clears
        // it, and the loaded map plays on alone.
        if (!Endpoint) DropNetwork("could not host");
      }
      return;
    }
    ENetMode Mode = Driver && Driver->IsServer() ? ENetMode::ListenServer : ENetMode::Standalone;
    FGameTravel::LoadMapAsServer(GI, P.URL, Mode, MakeHooks());
  } else if (P.Kind == FPendingTravel::EKind::ClientTravel) {
    ProcessClientTravel(P.URL);
  }
}

void FGameMachine::ProcessClientTravel(const std::string& Address) {
  if (!MakeTransport) {
    Fail("this machine has no network to travel over", "cannot travel to " + Address + ": no network");
    TravelFailed(Error);
    return;
  }
  // Whatever this machine was part of, it leaves for the new host.
  if (Endpoint || Driver) DropNetwork("left for another game");
  // Asked for after the old game is left and just before connecting, so the hello carries the
  // current values.
  const std::string Options = ClientTravelOptions ? ClientTravelOptions() : std::string();
  Say("joining " + Address);
  if (!Join(Address, MakeTransport(), Options)) {
    TravelFailed(Error);
    // Join has already dropped the endpoint; this resets what else belongs to a network game, such
    // as the pending map and the listen port.
    DropNetwork("could not connect");
  }
}

void FGameMachine::Tick(float DeltaSeconds, uint32 MaxNetWaitMs) {
  if (bShutDown || !GameInstance) return;
  if (Endpoint) Endpoint->Tick(DeltaSeconds, MaxNetWaitMs);
  GameInstance->TickSubsystems(DeltaSeconds);
  if (UWorld* W = GetWorld()) {
    W->Tick(DeltaSeconds);
    FViewport::For(W).Tick(DeltaSeconds);
  }
  // Fades and sounds move with this machine's clock; only its own, since
  // several machines may share the process and its one device.
  FAudioDevice::Get().Tick(DeltaSeconds, GameInstance.Get());
  FMediaPlayers::Tick(DeltaSeconds, GameInstance.Get());
  // What the world sent during its tick goes out before ProcessTravel can replace that world.
  if (Endpoint) Endpoint->Flush();
  // Kept only to be compared below: a different world pointer means a travel took place, and the
  // old world's objects are worth a full pass at once.
  UWorld* Before = GetWorld();
  ProcessTravel();
  FGameThread::Pump();
  // The pass looks at every machine's objects; the others' are between frames too.
  SinceReachabilityPass += DeltaSeconds;
  // Frame times add up until the interval is reached: with frames of 0.25 s the fourth brings the
  // sum to 1 and runs the pass. The sum then restarts at zero, dropping any excess. Other frames
  // free only what was explicitly destroyed.
  if (SinceReachabilityPass >= GarbageCollectionInterval || GetWorld() != Before) {
    SinceReachabilityPass = 0.f;
    ++ReachabilityPasses;
    FUObjectArray::Get().CollectUnreachable();
  } else {
    FUObjectArray::Get().CollectGarbage();
  }
}

void FGameMachine::Shutdown(const std::string& Reason) {
  if (bShutDown) return;
  // Set first, so that the destructor's call after an explicit Shutdown does nothing and Tick
  // stops working.
  bShutDown = true;
  if (Endpoint) {
    // The network goes before the game instance, so no message can arrive for a world that is
    // being taken down.
    Endpoint->Shutdown(Reason);
    Endpoint.reset();
  }
  if (Driver) Driver->SetWorld(nullptr);
  if (GameInstance) GameInstance->SetListenPort(0);
  if (GameInstance) FEngineBoot::DestroyGameInstance(GameInstance.Get());
  GameInstance = nullptr;
}
