#pragma once
// A host and clients in one process, talking over the in-memory network:
// real messages, real replication, stepped with a fixed delta.
#include <functional>
#include <memory>
#include <vector>

#include "engine/runtime/GameMachine.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"

namespace qbtest {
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
