#pragma once
// HTTP requests over libcurl. A request runs on a worker thread; its
// completion comes back on the game thread (FGameThread), so handlers never
// race the game. Only http and https addresses are followed.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/CoreTypes.h"

struct FHttpResponse {
  int32 StatusCode = 0;
  std::string Body;
};

class FHttpRequest : public std::enable_shared_from_this<FHttpRequest> {
 public:
  using FCompletion = std::function<void(std::shared_ptr<FHttpRequest> Request,
                                         std::shared_ptr<FHttpResponse> Response, bool bSucceeded)>;
  void SetVerb(std::string V) { Verb = std::move(V); }
  void SetURL(std::string U) { URL = std::move(U); }
  void SetHeader(const std::string& Name, const std::string& Value) { Headers[Name] = Value; }
  void SetContentAsString(std::string Body) { Content = std::move(Body); }
  void SetTimeoutSeconds(float S) { TimeoutSeconds = S; }
  FCompletion OnProcessRequestComplete;
  // Starts the request; false when it could not start (a bad address).
  bool ProcessRequest();

  const std::string& GetVerb() const { return Verb; }
  const std::string& GetURL() const { return URL; }
  const std::map<std::string, std::string>& GetHeaders() const { return Headers; }
  const std::string& GetContent() const { return Content; }

 private:
  std::string Verb = "GET", URL, Content;
  std::map<std::string, std::string> Headers;
  float TimeoutSeconds = 10.f;
};

class FHttpModule {
 public:
  static FHttpModule& Get();
  std::shared_ptr<FHttpRequest> CreateRequest() { return std::make_shared<FHttpRequest>(); }
  // Blocks until every running request has finished (shutdown and tests).
  void WaitForAll();
  int32 NumInFlight() const;

 private:
  friend class FHttpRequest;
  FHttpModule();
  ~FHttpModule();
  void Start(std::shared_ptr<FHttpRequest> R);
  struct FImpl;
  std::unique_ptr<FImpl> Impl;
};
