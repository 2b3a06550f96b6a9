#pragma once
// One machine of a game: a game instance with its world, and, when it plays
// over a network, its endpoint and net driver. A process may hold several
// (tests run a host and clients side by side over the in-memory network).
//
// A frame: receive from the network, tick the world (which sends what changed
// at its end), advance this machine's sounds, flush the network, then carry
// out a travel asked for during the frame, then free what was destroyed, and
// every GarbageCollectionInterval seconds (and after a travel) what nothing
// holds any more.
#include <functional>
#include <memory>
#include <string>

#include "engine/gameframework/GameInstance.h"
#include "engine/runtime/GameTravel.h"
#include "engine/replication/NetDriver.h"
#include "engine/net/NetEndpoint.h"

class FGameMachine {
 public:
  // Class null: the configured game instance class.
  explicit FGameMachine(UClass* GameInstanceClass = nullptr);
  ~FGameMachine();
  FGameMachine(const FGameMachine&) = delete;
  FGameMachine& operator=(const FGameMachine&) = delete;

  // Alone, no network.
  bool OpenStandalone(const std::string& MapURL);
  // A listen server on Address (for UDP "0.0.0.0:7777"; a name on the memory
  // network). The map's game mode says how many may play: the transport holds
  // that many peers and JoinMargin more for joins in progress, and a player
  // past it is refused at the handshake ("the party is full").
  static constexpr uint32 JoinMargin = 4;
  bool Host(const std::string& MapURL, std::unique_ptr<INetTransport> Transport, const std::string& Address);
  // A client of the server at Address; Options travel in the hello ("?Name=Rex").
  bool Join(const std::string& Address, std::unique_ptr<INetTransport> Transport, const std::string& Options = {});

  // How this machine goes online when game code asks for it: a map opened
  // with "listen" hosts on ListenAddress, a client travel joins the address
  // given. Without it both stay off the network (a listen map loads alone).
  void SetNetwork(std::function<std::unique_ptr<INetTransport>()> MakeTransport, std::string ListenAddress);
  // The options a client travel sends in its hello ("?Name=Rex"), asked at each travel.
  std::function<std::string()> ClientTravelOptions;

  void Tick(float DeltaSeconds, uint32 MaxNetWaitMs = 0);
  // Seconds of this machine's time between reachability passes.
  static constexpr float GarbageCollectionInterval = 1.f;
  // How many reachability passes this machine has run (benchmarks time its frames apart).
  uint64 GetReachabilityPasses() const { return ReachabilityPasses; }
  void Shutdown(const std::string& Reason = "shutting down");

  UGameInstance* GetGameInstance() const { return GameInstance.Get(); }
  UWorld* GetWorld() const;
  UNetDriver* GetNetDriver() const { return Driver.Get(); }
  FNetEndpoint* GetEndpoint() const { return Endpoint.get(); }
  bool IsServer() const;
  bool IsConnected() const;  // client: the server connection is open
  // Why hosting or joining failed, for a person ("the port is already in
  // use ...", "could not load the host's map X"). Empty when all is well.
  const std::string& GetError() const { return Error; }

  // What happens, for a person at a terminal: connections, travels.
  std::function<void(const std::string&)> OnEvent;

 private:
  void Say(const std::string& Line);
  FTravelHooks MakeHooks();
  void WireDriver();
  void OnNetMessage(FNetConnection& Conn, const FNetMessageView& Msg, EChannel Channel);
  void ProcessTravel();
  void ProcessClientTravel(const std::string& Address);
  // Closes the endpoint and forgets the driver: the machine is alone again.
  void DropNetwork(const std::string& Reason);
  // A travel of ours failed: the game instance hears why.
  void TravelFailed(const std::string& Why);
  // Keeps Why for GetError and tells the person Line (Why when empty).
  void Fail(const std::string& Why, const std::string& Line = {});
  // Server: the party size the map's rules allow (0: no limit), and whether one more may join.
  int32 MaxPlayers();
  size_t NumLocalPlayers() const;
  std::string AdmitPlayer(FNetConnection& Conn);

  TObjectPtr<UGameInstance> GameInstance;
  TObjectPtr<UNetDriver> Driver;
  std::unique_ptr<FNetEndpoint> Endpoint;
  std::string PendingClientMap;  // client: a map to load at the end of this frame
  bool bShutDown = false;
  float SinceReachabilityPass = 0.f;
  uint64 ReachabilityPasses = 0;
  int32 KnownMaxPlayers = 0;  // kept across a travel, while no game mode exists
  std::string Error;
  std::function<std::unique_ptr<INetTransport>()> MakeTransport;
  std::string NetworkListenAddress;
  bool bClientJoined = false;  // client: the host's map is loaded
};
