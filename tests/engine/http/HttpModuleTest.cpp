/*
 * Runs the HTTP module against real loopback sockets: one service accepts connections and never
 * replies, the other echoes bodies but can hold them at a gate. Send starts a request and returns
 * a shared outcome, which the completion callback fills in when the game-thread queue is pumped.
 * The tests run that pump on their own thread, so they decide when a result becomes visible and
 * can read it without a lock. The module is a single shared instance, so the fixture shuts it down
 * after each test that uses it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/GameThread.h"
#include "engine/http/HttpModule.h"
#include "support/LoopbackHttpServer.h"

using namespace std::chrono_literals;

namespace {
// A loopback port whose connections are taken and never answered.
class FSilentService {
 public:
  // The zeroed address leaves the port at 0, so the system picks a free one and getsockname reads
  // it back. Port stays 0 if any step fails, which a test can check. Clients can connect without
  // accept being called, since the kernel completes connections into the listen backlog.
  FSilentService() {
    Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (Listener >= 0 && bind(Listener, reinterpret_cast<sockaddr*>(&A), Len) == 0 && listen(Listener, 16) == 0 &&
        getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Len) == 0)
      Port = ntohs(A.sin_port);
  }
  ~FSilentService() {
    for (int Fd : Accepted) close(Fd);
    if (Listener >= 0) close(Listener);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(Port) + "/silent"; }
  // True once a client has connected (and is left waiting).
  bool AcceptOne() {
    // The 20-second poll bounds the wait; a bare accept would block forever if no client came.
    pollfd P{Listener, POLLIN, 0};
    if (poll(&P, 1, 20000) != 1) return false;
    int Fd = accept(Listener, nullptr, nullptr);
    if (Fd < 0) return false;
    // Kept open until destruction, because closing it would end the client's request early instead
    // of leaving it waiting.
    Accepted.push_back(Fd);
    return true;
  }
  int Port = 0;

 private:
  int Listener = -1;
  std::vector<int> Accepted;
};

// Echoes each body back, holding every request until the gate opens.
class FGatedEcho {
 public:
  explicit FGatedEcho(bool bStartOpen) : bOpen(bStartOpen) {
    // One request per connection, so an idle kept-alive connection doesn't tie up a server thread.
    Http.Server.set_keep_alive_max_count(1);
    Http.Server.Post("/echo", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::unique_lock<std::mutex> L(Lock);
      ++Held;
      Changed.notify_all();
      // Waiting releases the lock, which lets further handlers enter and raise Held. After 20
      // seconds the handler answers anyway, so a gate left shut can't hang the run.
      Changed.wait_for(L, 20s, [&] { return bOpen; });
      --Held;
      ++Served;
      Res.set_content(Req.body, "text/plain");
    });
    Http.Start();
  }
  // Runs before the members are destroyed, so handlers still at the gate are released before the
  // server stops.
  ~FGatedEcho() { Open(); }
  bool WaitUntilHeld(int N) {
    std::unique_lock<std::mutex> L(Lock);
    return Changed.wait_for(L, 20s, [&] { return Held >= N; });
  }
  void Open() {
    std::lock_guard<std::mutex> L(Lock);
    bOpen = true;
    Changed.notify_all();
  }
  int NumServed() {
    std::lock_guard<std::mutex> L(Lock);
    return Served;
  }
  std::string Url() const { return Http.Url("echo"); }

 private:
  std::mutex Lock;
  std::condition_variable Changed;
  bool bOpen;
  int Held = 0, Served = 0;
  qbtest::FLoopbackHttpServer Http;  // last: stops serving before the rest goes
};

struct FOutcome {
  bool bDone = false, bOk = false;
  std::shared_ptr<FHttpResponse> Response;
  std::thread::id Thread;
};

// The callback shares ownership of the outcome, so a completion delivered during TearDown, after
// the test's own pointer is gone, still writes to live memory.
std::shared_ptr<FOutcome> Send(const std::string& Url, float TimeoutSeconds, const std::string& Body = {}) {
  auto Out = std::make_shared<FOutcome>();
  auto R = FHttpModule::Get().CreateRequest();
  R->SetVerb("POST");
  R->SetURL(Url);
  R->SetContentAsString(Body);
  R->SetTimeoutSeconds(TimeoutSeconds);
  R->OnProcessRequestComplete = [Out](std::shared_ptr<FHttpRequest>, std::shared_ptr<FHttpResponse> Resp, bool bOk) {
    Out->bDone = true;
    Out->bOk = bOk;
    Out->Response = std::move(Resp);
    Out->Thread = std::this_thread::get_id();
  };
  EXPECT_TRUE(R->ProcessRequest());
  return Out;
}

// Waits (pumping the game-thread queue when asked) until Done holds; false
// when a limit well beyond anything the test expects passes first.
bool WaitUntil(const std::function<bool()>& Done, bool bPump, std::chrono::seconds Limit = 20s) {
  const auto End = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > End) return false;
    if (bPump) FGameThread::Pump();
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class HttpModuleTest : public ::testing::Test {
 protected:
  // Shutdown comes first so that the pump can deliver the completions of requests it cut off,
  // rather than leaving them queued for the next test.
  void TearDown() override {
    FHttpModule::Get().Shutdown();
    FGameThread::Pump();
  }
};
}  // namespace

TEST_F(HttpModuleTest, ARequestNobodyAnswersFailsAtItsOwnTimeoutOnTheGameThread) {
  FSilentService Silent;
  ASSERT_GT(Silent.Port, 0);
  auto Short = Send(Silent.Url(), 0.25f);
  auto Long = Send(Silent.Url(), 60.f);
  // The quarter-second request gives up long before the 10 s default would,
  // and its answer waits for the game thread.
  ASSERT_TRUE(WaitUntil([] { return FHttpModule::Get().NumInFlight() == 1; }, false, 8s));
  // The request has left the in-flight count, yet its callback hasn't run because nothing has
  // pumped so far.
  EXPECT_FALSE(Short->bDone);
  FGameThread::Pump();
  ASSERT_TRUE(Short->bDone);
  EXPECT_FALSE(Short->bOk);
  EXPECT_EQ(Short->Response, nullptr);
  EXPECT_EQ(Short->Thread, std::this_thread::get_id());
  EXPECT_FALSE(Long->bDone);  // still within its own minute
}

TEST_F(HttpModuleTest, ManyRequestsAreInFlightTogetherAndAllComplete) {
  FGatedEcho Echo(false);
  constexpr int Together = 6, Total = 24;
  std::vector<std::shared_ptr<FOutcome>> Out;
  for (int i = 0; i < Together; ++i) Out.push_back(Send(Echo.Url(), 30.f, "body " + std::to_string(i)));
  // Every one of them reaches the service before any is answered.
  ASSERT_TRUE(Echo.WaitUntilHeld(Together));
  Echo.Open();
  // The gate stays open, so requests 6 to 23 pass straight through.
  for (int i = Together; i < Total; ++i) Out.push_back(Send(Echo.Url(), 30.f, "body " + std::to_string(i)));
  ASSERT_TRUE(WaitUntil([&] { return std::all_of(Out.begin(), Out.end(), [](auto& O) { return O->bDone; }); }, true));
  // Outcomes sit in sending order, so comparing each body with its index catches answers delivered
  // to the wrong request.
  for (int i = 0; i < Total; ++i) {
    ASSERT_TRUE(Out[i]->bOk) << i;
    ASSERT_NE(Out[i]->Response, nullptr);
    EXPECT_EQ(Out[i]->Response->StatusCode, 200) << i;
    EXPECT_EQ(Out[i]->Response->Body, "body " + std::to_string(i));
  }
  EXPECT_EQ(Echo.NumServed(), Total);
  EXPECT_EQ(FHttpModule::Get().NumInFlight(), 0);
}

TEST_F(HttpModuleTest, ShuttingDownCutsOffARequestInFlightAndALaterOneStartsAgain) {
  FSilentService Silent;
  auto Stuck = Send(Silent.Url(), 60.f);
  // Waiting for the connection ensures that Shutdown interrupts a request already on the wire, not
  // one yet to start.
  ASSERT_TRUE(Silent.AcceptOne());  // connected, waiting for an answer that never comes
  FHttpModule::Get().Shutdown();
  EXPECT_EQ(FHttpModule::Get().NumInFlight(), 0);
  FGameThread::Pump();
  EXPECT_TRUE(Stuck->bDone);
  EXPECT_FALSE(Stuck->bOk);

  FGatedEcho Echo(true);
  auto After = Send(Echo.Url(), 30.f, "again");
  ASSERT_TRUE(WaitUntil([&] { return After->bDone; }, true));
  EXPECT_TRUE(After->bOk);
  ASSERT_NE(After->Response, nullptr);
  EXPECT_EQ(After->Response->Body, "again");
}

TEST(HttpRequestTimeout, OddValuesFallBackToSafeOnes) {
  struct Case {
    float Set, Runs;
  };
  const float Max = FHttpRequest::MaxTimeoutSeconds, Def = FHttpRequest::DefaultTimeoutSeconds;
  // Zero, negative and NaN become the default, while 1e30 and infinity are capped at the maximum.
  // NaN needs its own case because it compares false with everything, so a plain "not above zero"
  // and a "below zero" test treat it differently.
  for (Case C : {Case{0.25f, 0.25f}, {0.f, Def}, {-3.f, Def}, {std::nanf(""), Def}, {1e30f, Max},
                 {std::numeric_limits<float>::infinity(), Max}}) {
    FHttpRequest R;
    R.SetTimeoutSeconds(C.Set);
    EXPECT_EQ(R.GetTimeoutSeconds(), C.Runs) << C.Set;
  }
}
