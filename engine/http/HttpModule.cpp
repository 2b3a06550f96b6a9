#include "engine/http/HttpModule.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "engine/core/GameThread.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtil.h"
#include "engine/core/Teardown.h"

namespace {
// One request as the worker runs it. Everything is copied from the request on
// the game thread when it starts, so the worker never reads an object the
// game may be changing.
struct FTransfer {
  std::shared_ptr<FHttpRequest> Request;
  std::string Verb, URL, Body;
  std::vector<std::string> HeaderLines;
  long TimeoutMs = 0;
  std::shared_ptr<FHttpResponse> Response = std::make_shared<FHttpResponse>();
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;

  // Only once the handle has left the multi handle (or never joined it).
  ~FTransfer() {
    if (Easy) curl_easy_cleanup(Easy);
    if (Headers) curl_slist_free_all(Headers);
  }
};

size_t Collect(char* Data, size_t Size, size_t N, void* User) {
  auto* Out = static_cast<std::string*>(User);
  // Bounded: a report service answers briefly.
  if (Out->size() + Size * N > 1 << 20) return 0;
  Out->append(Data, Size * N);
  return Size * N;
}

bool Prepare(FTransfer& T) {
  T.Easy = curl_easy_init();
  if (!T.Easy) return false;
  for (const std::string& Line : T.HeaderLines) T.Headers = curl_slist_append(T.Headers, Line.c_str());
  CURL* C = T.Easy;
  curl_easy_setopt(C, CURLOPT_URL, T.URL.c_str());
  curl_easy_setopt(C, CURLOPT_CUSTOMREQUEST, T.Verb.c_str());
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, T.Headers);
  if (!T.Body.empty() || T.Verb == "POST") {
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, T.Body.c_str());
    curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE, long(T.Body.size()));
  }
  // The request's own timeout covers connecting too; no shorter limit of ours.
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, T.TimeoutMs);
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  // Requests are rare and short; an idle connection kept open only ties up the service.
  curl_easy_setopt(C, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &T.Response->Body);
  return true;
}
}  // namespace

struct FHttpModule::FImpl {
  // One run of the worker thread, from the first request to a shutdown.
  struct FWorker {
    std::thread Thread;
    CURLM* Multi = nullptr;
    bool bStop = false;                             // under Lock
    std::deque<std::unique_ptr<FTransfer>> Queued;  // under Lock: started, not yet picked up
  };

  mutable std::mutex Lock;
  std::condition_variable Done;
  int32 InFlight = 0;  // started and not yet handed to the game thread
  std::unique_ptr<FWorker> Current;

  void Run(FWorker& W);
  void Complete(std::unique_ptr<FTransfer> T, bool bOk, const char* Why);
};

void FHttpModule::FImpl::Complete(std::unique_ptr<FTransfer> T, bool bOk, const char* Why) {
  if (!bOk) QB_LOG(Http, Log, "{} {} failed: {}", T->Verb, T->URL, Why ? Why : "unknown");
  std::shared_ptr<FHttpRequest> R = std::move(T->Request);
  std::shared_ptr<FHttpResponse> Response = bOk ? T->Response : nullptr;
  T.reset();
  FGameThread::Enqueue([R, Response, bOk] {
    if (R->OnProcessRequestComplete) R->OnProcessRequestComplete(R, Response, bOk);
  });
  std::lock_guard<std::mutex> L(Lock);
  --InFlight;
  Done.notify_all();
}

void FHttpModule::FImpl::Run(FWorker& W) {
  std::map<CURL*, std::unique_ptr<FTransfer>> Running;
  for (;;) {
    std::deque<std::unique_ptr<FTransfer>> New;
    bool bStopping;
    {
      std::lock_guard<std::mutex> L(Lock);
      New.swap(W.Queued);
      bStopping = W.bStop;
    }
    if (bStopping) {
      for (auto& T : New) Complete(std::move(T), false, "shut down before it started");
      for (auto& [Easy, T] : Running) {
        curl_multi_remove_handle(W.Multi, Easy);
        Complete(std::move(T), false, "cut off by shutdown");
      }
      return;
    }
    for (auto& T : New) {
      if (!Prepare(*T) || curl_multi_add_handle(W.Multi, T->Easy) != CURLM_OK) {
        Complete(std::move(T), false, "could not start");
        continue;
      }
      CURL* Easy = T->Easy;
      Running.emplace(Easy, std::move(T));
    }
    int StillRunning = 0;
    curl_multi_perform(W.Multi, &StillRunning);
    int Left = 0;
    while (CURLMsg* M = curl_multi_info_read(W.Multi, &Left)) {
      if (M->msg != CURLMSG_DONE) continue;
      auto It = Running.find(M->easy_handle);
      if (It == Running.end()) continue;
      const CURLcode Rc = M->data.result;  // M is gone once the handle leaves
      std::unique_ptr<FTransfer> T = std::move(It->second);
      Running.erase(It);
      long Status = 0;
      curl_easy_getinfo(T->Easy, CURLINFO_RESPONSE_CODE, &Status);
      T->Response->StatusCode = int32(Status);
      curl_multi_remove_handle(W.Multi, T->Easy);
      Complete(std::move(T), Rc == CURLE_OK, Rc == CURLE_OK ? nullptr : curl_easy_strerror(Rc));
    }
    // Sleeps until a transfer can move on, a timeout falls due, or a new
    // request or the shutdown wakes it.
    curl_multi_poll(W.Multi, nullptr, 0, 1000, nullptr);
  }
}

namespace {
// Set while the module exists, so that teardown waits for it without making one.
std::atomic<FHttpModule*> GModule{nullptr};

// Requests still running are cut off before the objects they answer to go;
// their failures are delivered by the teardown.
FTeardown::FStep GFinishRequests(FTeardown::EStage::FinishWork, [] {
  if (FHttpModule* M = GModule.load()) M->Shutdown();
});
}  // namespace

FHttpModule& FHttpModule::Get() {
  static FHttpModule M;
  return M;
}

FHttpModule::FHttpModule() : Impl(std::make_unique<FImpl>()) {
  // Workers log; the logger must outlive the module, so it is made first.
  QB_LOG(Http, Verbose, "http module starting");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  GModule = this;
}

FHttpModule::~FHttpModule() {
  GModule = nullptr;
  Shutdown();
  curl_global_cleanup();
}

void FHttpModule::WaitForAll() {
  std::unique_lock<std::mutex> L(Impl->Lock);
  Impl->Done.wait(L, [&] { return Impl->InFlight == 0; });
}

int32 FHttpModule::NumInFlight() const {
  std::lock_guard<std::mutex> L(Impl->Lock);
  return Impl->InFlight;
}

void FHttpModule::Shutdown() {
  std::unique_ptr<FImpl::FWorker> W;
  {
    std::lock_guard<std::mutex> L(Impl->Lock);
    if (!Impl->Current) return;
    W = std::move(Impl->Current);
    W->bStop = true;
    curl_multi_wakeup(W->Multi);
  }
  // The worker hands every request it still holds to the game thread as a failure.
  W->Thread.join();
  curl_multi_cleanup(W->Multi);
}

float FHttpRequest::GetTimeoutSeconds() const {
  if (!(TimeoutSeconds > 0.f)) return DefaultTimeoutSeconds;
  return std::min(TimeoutSeconds, MaxTimeoutSeconds);
}

bool FHttpRequest::ProcessRequest() {
  if (!qb::StartsWithIgnoreCase(URL, "http://") && !qb::StartsWithIgnoreCase(URL, "https://")) {
    QB_LOG(Http, Warning, "refusing to request '{}': only http and https addresses", URL);
    return false;
  }
  return FHttpModule::Get().Start(shared_from_this());
}

bool FHttpModule::Start(std::shared_ptr<FHttpRequest> R) {
  auto T = std::make_unique<FTransfer>();
  T->Verb = R->GetVerb();
  T->URL = R->GetURL();
  T->Body = R->GetContent();
  for (const auto& [K, V] : R->GetHeaders())
    // An empty value needs the ';' form to be sent at all.
    T->HeaderLines.push_back(V.empty() ? K + ";" : K + ": " + V);
  T->TimeoutMs = std::max(1L, long(std::ceil(double(R->GetTimeoutSeconds()) * 1000.0)));
  T->Request = std::move(R);

  std::lock_guard<std::mutex> L(Impl->Lock);
  if (!Impl->Current) {
    auto W = std::make_unique<FImpl::FWorker>();
    W->Multi = curl_multi_init();
    if (!W->Multi) {
      QB_LOG(Http, Warning, "cannot start HTTP requests: libcurl gave no multi handle");
      return false;
    }
    FImpl::FWorker* Raw = W.get();
    W->Thread = std::thread([this, Raw] { Impl->Run(*Raw); });
    Impl->Current = std::move(W);
  }
  ++Impl->InFlight;
  Impl->Current->Queued.push_back(std::move(T));
  curl_multi_wakeup(Impl->Current->Multi);
  return true;
}
