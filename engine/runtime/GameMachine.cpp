#include "engine/runtime/GameMachine.h"

#include "engine/runtime/EngineBoot.h"
#include "engine/audio/AudioDevice.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/ui/UserWidget.h"

FGameMachine::FGameMachine(UClass* GameInstanceClass) {
  FEngineBoot::Start();
  GameInstance = FEngineBoot::CreateGameInstance(GameInstanceClass);
}

FGameMachine::~FGameMachine() { Shutdown(); }

UWorld* FGameMachine::GetWorld() const { return GameInstance ? GameInstance->GetWorld() : nullptr; }

bool FGameMachine::IsServer() const { return !Driver || Driver->IsServer(); }

bool FGameMachine::IsConnected() const {
  FNetConnection* C = Endpoint ? Endpoint->GetServerConnection() : nullptr;
  return C && C->IsOpen();
}

void FGameMachine::Say(const std::string& Line) {
  QB_LOG(Game, Log, "{}", Line);
  if (OnEvent) OnEvent(Line);
}

FTravelHooks FGameMachine::MakeHooks() {
  FTravelHooks H;
  H.OnWorldChanged = [this](UGameInstance*, UWorld* W) {
    if (Driver) Driver->SetWorld(W);
  };
  H.OnServerTravelStarting = [this](UGameInstance*, const std::string& Map) {
    Say("travelling to " + Map);
    if (Endpoint) Endpoint->SetMap(Map);
    if (Driver) Driver->ServerNotifyTravel(Map, true);
    if (Endpoint) Endpoint->Flush();
  };
  H.OnControllerSwapped = [this](UGameInstance*, APlayerController* Old, APlayerController* New) {
    if (!Driver) return;
    for (UNetConnection* C : Driver->GetClientConnections())
      if (C->PlayerController.Get() == Old) C->PlayerController = New;
  };
  return H;
}

bool FGameMachine::OpenStandalone(const std::string& MapURL) {
  if (!GameInstance) return false;
  return FGameTravel::LoadMapAsServer(GameInstance.Get(), MapURL, ENetMode::Standalone, MakeHooks()) != nullptr;
}

void FGameMachine::WireDriver() {
  Driver->SendHook = [this](int32 ConnId, ENetMessageKind Kind, std::vector<uint8> Payload, bool bReliable) {
    FNetConnection* C = Endpoint ? Endpoint->FindConnection(FConnId(ConnId)) : nullptr;
    if (!C || !C->IsOpen()) return;
    EChannel Ch = bReliable ? EChannel::Reliable : EChannel::Unreliable;
    // An unreliable message too big for one datagram goes reliably instead of not at all.
    if (Ch == EChannel::Unreliable && !INetTransport::FitsChannel(Ch, Payload.size() + NetWire::MaxHeaderBytes))
      Ch = EChannel::Reliable;
    C->SendMessage(Kind, Payload, Ch);
  };
  Driver->CloseHook = [this](int32 ConnId, const std::string& Reason) {
    if (FNetConnection* C = Endpoint ? Endpoint->FindConnection(FConnId(ConnId)) : nullptr) C->Close(Reason);
  };
  Endpoint->OnMessage = [this](FNetConnection& C, const FNetMessageView& M, EChannel Ch) { OnNetMessage(C, M, Ch); };
}

bool FGameMachine::Host(const std::string& MapURL, std::unique_ptr<INetTransport> Transport, const std::string& Address) {
  if (!GameInstance || !Transport) return false;
  std::string Map = FLoginOptions::MapOf(MapURL);
  Endpoint = std::make_unique<FNetEndpoint>(std::move(Transport));
  if (!Endpoint->Listen(Address, Map)) {
    Say("could not listen on " + Address);
    Endpoint.reset();
    return false;
  }
  Driver = NewObject<UNetDriver>(GameInstance.Get());
  Driver->InitAsServer();
  WireDriver();
  Endpoint->OnOpened = [this](FNetConnection& C) {
    Say("player " + std::to_string(C.GetPlayerId()) + " connected from " + C.GetRemoteAddress());
    Driver->AddClientConnection(int32(C.GetId()), C.GetRemoteAddress(), C.GetOptions());
  };
  Endpoint->OnClosed = [this](FNetConnection& C, const std::string& Reason) {
    Say("player " + std::to_string(C.GetPlayerId()) + " left (" + Reason + ")");
    if (Driver) Driver->RemoveClientConnection(int32(C.GetId()));
  };
  std::string URL = FLoginOptions::With(FLoginOptions::OptionsOf(MapURL), "listen", "");
  UWorld* W = FGameTravel::LoadMapAsServer(GameInstance.Get(), Map + URL, ENetMode::ListenServer, MakeHooks());
  if (!W) return false;
  Say("hosting " + Map + " on " + Endpoint->GetTransport().GetLocalAddress());
  return true;
}

bool FGameMachine::Join(const std::string& Address, std::unique_ptr<INetTransport> Transport, const std::string& Options) {
  if (!GameInstance || !Transport) return false;
  Endpoint = std::make_unique<FNetEndpoint>(std::move(Transport));
  FNetConnection* C = Endpoint->Connect(Address, Options);
  if (!C) {
    Say("could not connect to " + Address);
    Endpoint.reset();
    return false;
  }
  Driver = NewObject<UNetDriver>(GameInstance.Get());
  Driver->InitAsClient(int32(C->GetId()));
  WireDriver();
  Endpoint->OnOpened = [this](FNetConnection& Conn) {
    Say("connected to " + Conn.GetRemoteAddress() + ", loading " + Conn.GetMap());
    PendingClientMap = Conn.GetMap();
  };
  Endpoint->OnClosed = [this](FNetConnection&, const std::string& Reason) { Say("disconnected: " + Reason); };
  Driver->OnTravelRequested = [this](const FTravelMessage& M) {
    Say("the host travels to " + M.MapName);
    PendingClientMap = M.MapName;
  };
  return true;
}

void FGameMachine::OnNetMessage(FNetConnection& C, const FNetMessageView& M, EChannel) {
  if (!Driver) return;
  if (!Driver->ReceiveMessage(int32(C.GetId()), M.Kind, M.Payload))
    C.CloseForFault(std::string("malformed ") + LexToString(M.Kind) + " message");
}

void FGameMachine::ProcessTravel() {
  UGameInstance* GI = GameInstance.Get();
  if (!GI) return;
  if (!PendingClientMap.empty() && Driver && !Driver->IsServer()) {
    std::string Map = std::move(PendingClientMap);
    PendingClientMap.clear();
    if (FGameTravel::LoadMapAsClient(GI, Map, true, MakeHooks())) {
      Say("loaded " + Map);
      Driver->ClientSendJoin(Map);
      if (Endpoint) Endpoint->Flush();
    }
  }
  FPendingTravel P = FGameTravel::TakePending(GI);
  if (P.Kind == FPendingTravel::EKind::ServerTravel) {
    FGameTravel::DoServerTravel(GI, P.URL, MakeHooks());
    if (UWorld* W = GetWorld()) Say("now on " + W->GetMapName().ToString());
  } else if (P.Kind == FPendingTravel::EKind::OpenLevel) {
    ENetMode Mode = Driver && Driver->IsServer() ? ENetMode::ListenServer : ENetMode::Standalone;
    FGameTravel::LoadMapAsServer(GI, P.URL, Mode, MakeHooks());
  }
}

void FGameMachine::Tick(float DeltaSeconds, uint32 MaxNetWaitMs) {
  if (bShutDown || !GameInstance) return;
  if (Endpoint) Endpoint->Tick(DeltaSeconds, MaxNetWaitMs);
  if (UWorld* W = GetWorld()) {
    W->Tick(DeltaSeconds);
    FViewport::For(W).Tick(DeltaSeconds);
  }
  // Fades and sounds move with this machine's clock; only its own, since
  // several machines may share the process and its one device.
  FAudioDevice::Get().Tick(DeltaSeconds, GameInstance.Get());
  if (Endpoint) Endpoint->Flush();
  ProcessTravel();
  FGameThread::Pump();
  FUObjectArray::Get().CollectGarbage();
}

void FGameMachine::Shutdown(const std::string& Reason) {
  if (bShutDown) return;
  bShutDown = true;
  if (Endpoint) {
    Endpoint->Shutdown(Reason);
    Endpoint.reset();
  }
  if (Driver) Driver->SetWorld(nullptr);
  if (GameInstance) FEngineBoot::DestroyGameInstance(GameInstance.Get());
  GameInstance = nullptr;
}
