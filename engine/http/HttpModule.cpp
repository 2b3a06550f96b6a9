#include "engine/http/HttpModule.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "engine/core/GameThread.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtil.h"
#include "engine/core/Teardown.h"

struct FHttpModule::FImpl {
  std::mutex Lock;
  std::condition_variable Done;
  int32 InFlight = 0;
  struct FWorker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> bFinished;
  };
  std::vector<FWorker> Workers;
};

namespace {
size_t Collect(char* Data, size_t Size, size_t N, void* User) {
  auto* Out = static_cast<std::string*>(User);
  // Bounded: a report service answers briefly.
  if (Out->size() + Size * N > 1 << 20) return 0;
  Out->append(Data, Size * N);
  return Size * N;
}
}  // namespace

namespace {
// Set while the module exists, so that teardown waits for it without making one.
std::atomic<FHttpModule*> GModule{nullptr};

// Requests still running end before the objects they answer to go; their
// completions are delivered by the teardown.
FTeardown::FStep GFinishRequests(FTeardown::EStage::FinishWork, [] {
  if (FHttpModule* M = GModule.load()) M->WaitForAll();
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
  WaitForAll();
  for (auto& W : Impl->Workers)
    if (W.Thread.joinable()) W.Thread.join();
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

bool FHttpRequest::ProcessRequest() {
  if (!qb::StartsWithIgnoreCase(URL, "http://") && !qb::StartsWithIgnoreCase(URL, "https://")) {
    QB_LOG(Http, Warning, "refusing to request '{}': only http and https addresses", URL);
    return false;
  }
  FHttpModule::Get().Start(shared_from_this());
  return true;
}

void FHttpModule::Start(std::shared_ptr<FHttpRequest> R) {
  std::lock_guard<std::mutex> L(Impl->Lock);
  ++Impl->InFlight;
  // Finished workers are joined as new ones start, so the list stays short.
  std::erase_if(Impl->Workers, [](FImpl::FWorker& W) {
    if (!W.bFinished->load()) return false;
    W.Thread.join();
    return true;
  });
  auto Finished = std::make_shared<std::atomic<bool>>(false);
  Impl->Workers.push_back({std::thread([this, R, Finished] {
    auto Response = std::make_shared<FHttpResponse>();
    bool bOk = false;
    if (CURL* C = curl_easy_init()) {
      curl_slist* Headers = nullptr;
      for (const auto& [K, V] : R->GetHeaders()) {
        // An empty value needs the ';' form to be sent at all.
        std::string Line = V.empty() ? K + ";" : K + ": " + V;
        Headers = curl_slist_append(Headers, Line.c_str());
      }
      curl_easy_setopt(C, CURLOPT_URL, R->GetURL().c_str());
      curl_easy_setopt(C, CURLOPT_CUSTOMREQUEST, R->GetVerb().c_str());
      curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers);
      if (!R->GetContent().empty() || R->GetVerb() == "POST") {
        curl_easy_setopt(C, CURLOPT_POSTFIELDS, R->GetContent().c_str());
        curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE, long(R->GetContent().size()));
      }
      curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, 10000L);
      curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
      curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(C, CURLOPT_WRITEDATA, &Response->Body);
      CURLcode Rc = curl_easy_perform(C);
      long Status = 0;
      curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
      Response->StatusCode = int32(Status);
      bOk = Rc == CURLE_OK;
      if (!bOk) QB_LOG(Http, Log, "{} {} failed: {}", R->GetVerb(), R->GetURL(), curl_easy_strerror(Rc));
      curl_slist_free_all(Headers);
      curl_easy_cleanup(C);
    }
    FGameThread::Enqueue([R, Response, bOk] {
      if (R->OnProcessRequestComplete) R->OnProcessRequestComplete(R, bOk ? Response : nullptr, bOk);
    });
    std::lock_guard<std::mutex> L2(Impl->Lock);
    --Impl->InFlight;
    Finished->store(true);
    Impl->Done.notify_all();
  }), Finished});
}
