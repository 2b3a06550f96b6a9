#pragma once
// A host and clients in one process, talking over the in-memory network:
// real messages, real replication, stepped with a fixed delta.
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/GameMachine.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"

namespace qbtest {
// A link as bad as a player's may be: latency each way and, on both streams,
// a share of the packets lost, sent twice and reordered.
struct FLossyLink {
  static constexpr float Duplicate = 0.1f;
  static constexpr float Reorder = 0.1f;
  float Latency = 0.f;  // one way
  float Loss = 0.f;
  void Apply(FMemoryNetwork& Net) const {
    FLinkConditions C;
    C.Latency = Latency;
    C.Loss = Loss;
    C.Duplicate = Duplicate;
    C.Reorder = Reorder;
    Net.SetConditions(C);
  }
  std::string Name() const {
    return std::to_string(int(Latency * 1000 + 0.5f)) + " ms, " + std::to_string(int(Loss * 100 + 0.5f)) + "% loss";
  }
  float RoundTrip() const { return 2.f * Latency; }
  // What is waited before a lost packet goes again: a round trip, at least
  // 50 ms for the reliable stream and 0.1 s for property updates (given up
  // when their acknowledgement is late), doubled each time it is lost again.
  float ResendWait() const { return std::max(0.1f, RoundTrip()); }
  // How long an event may take to reach every client over this link: four
  // round trips, three resend waits (a packet lost twice running waits one,
  // then two) and a tenth of a second of frames and send rates.
  float EventBound() const { return 4.f * RoundTrip() + 3.f * ResendWait() + 0.1f; }
  // Latency 0, 50, 100 and 200 ms, each without loss and with 5%.
  static std::vector<FLossyLink> Table() {
    std::vector<FLossyLink> Out;
    for (float Loss : {0.f, 0.05f})
      for (float L : {0.f, 0.05f, 0.1f, 0.2f}) Out.push_back({L, Loss});
    return Out;
  }
};

class FNetHarness {
 public:
  static constexpr float Dt = 1.f / 60.f;
  FMemoryNetwork Net;
  std::unique_ptr<FGameMachine> Host;
  std::vector<std::unique_ptr<FGameMachine>> Clients;

  bool StartHost(const std::string& Map) {
    Host = std::make_unique<FGameMachine>();
    return Host->Host(Map, std::make_unique<FMemoryTransport>(Net), "mem:host");
  }
  FGameMachine* AddClient(const std::string& Options = {},
                          const std::function<void(FGameMachine&)>& BeforeJoin = nullptr) {
    auto M = std::make_unique<FGameMachine>();
    if (BeforeJoin) BeforeJoin(*M);
    if (!M->Join("mem:host", std::make_unique<FMemoryTransport>(Net), Options)) return nullptr;
    Clients.push_back(std::move(M));
    return Clients.back().get();
  }
  void RemoveClient(FGameMachine* C) {
    std::erase_if(Clients, [&](const std::unique_ptr<FGameMachine>& M) { return M.get() == C; });
  }
  void Step(int Frames = 1, float Delta = Dt) {
    for (int i = 0; i < Frames; ++i) {
      if (Host) Host->Tick(Delta);
      for (auto& C : Clients) C->Tick(Delta);
      Net.Pump(Delta);
    }
  }
  // Steps until Pred holds, at most MaxFrames; true when it held.
  bool StepUntil(const std::function<bool()>& Pred, int MaxFrames = 600) {
    for (int i = 0; i < MaxFrames; ++i) {
      if (Pred()) return true;
      Step();
    }
    return Pred();
  }
  ~FNetHarness() {
    Clients.clear();
    Host.reset();
  }
};
}  // namespace qbtest
