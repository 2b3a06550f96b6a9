#pragma once
// An HTTP service on a loopback port of its own, serving from its own thread
// until it is stopped or goes. Add routes to Server before Start.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace qbtest {
class FLoopbackHttpServer {
 public:
  httplib::Server Server;
  int Port = 0;

  bool Start() {
    Port = Server.bind_to_any_port("127.0.0.1");
    if (Port <= 0) return false;
    Thread = std::thread([this] { Server.listen_after_bind(); });
    // Stopping before the loop runs would leave it running for ever.
    for (int i = 0; i < 2000 && !Server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Server.is_running();
  }
  void Stop() {
    if (!Thread.joinable()) return;
    Server.stop();
    Thread.join();
  }
  ~FLoopbackHttpServer() { Stop(); }
  std::string Url(const std::string& Path = {}) const { return "http://127.0.0.1:" + std::to_string(Port) + "/" + Path; }

 private:
  std::thread Thread;
};
}  // namespace qbtest
