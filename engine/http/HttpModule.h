#pragma once
// HTTP requests over libcurl. Every request of the process runs on one worker
// thread that drives them all at once; its completion comes back on the game
// thread (FGameThread), so handlers never race the game. Only http and https
// addresses are followed.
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
  static constexpr float DefaultTimeoutSeconds = 10.f;
  // Longer than this is taken as this: a request is never left to hang for days.
  static constexpr float MaxTimeoutSeconds = 24.f * 3600.f;

  void SetVerb(std::string V) { Verb = std::move(V); }
  void SetURL(std::string U) { URL = std::move(U); }
  void SetHeader(const std::string& Name, const std::string& Value) { Headers[Name] = Value; }
  void SetContentAsString(std::string Body) { Content = std::move(Body); }
  // The whole request, connecting included, must finish within this; zero,
  // negative or not a number means the default.
  void SetTimeoutSeconds(float S) { TimeoutSeconds = S; }
  FCompletion OnProcessRequestComplete;
  // Starts the request; false when it could not start (a bad address).
  bool ProcessRequest();

  const std::string& GetVerb() const { return Verb; }
  const std::string& GetURL() const { return URL; }
  const std::map<std::string, std::string>& GetHeaders() const { return Headers; }
  const std::string& GetContent() const { return Content; }
  // The timeout the request runs with, after the rules above.
  float GetTimeoutSeconds() const;

 private:
  std::string Verb = "GET", URL, Content;
  std::map<std::string, std::string> Headers;
  float TimeoutSeconds = DefaultTimeoutSeconds;
};

class FHttpModule {
 public:
  static FHttpModule& Get();
  std::shared_ptr<FHttpRequest> CreateRequest() { return std::make_shared<FHttpRequest>(); }
  // Blocks until every running request has finished (tests).
  void WaitForAll();
  int32 NumInFlight() const;
  // Stops the worker: requests still running are cut off and complete as
  // failures (delivered by the next pump of the game-thread queue). A later
  // request starts the worker again. Also done at exit.
  void Shutdown();

 private:
  friend class FHttpRequest;
  FHttpModule();
  ~FHttpModule();
  bool Start(std::shared_ptr<FHttpRequest> R);
  struct FImpl;
  std::unique_ptr<FImpl> Impl;
};
