#pragma once
// Posts a player's report (title, text, name, time, map, position and
// rotation) as JSON to the report service, one report at a time, and says
// whether the request went through.
#include "engine/core/DateTime.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/http/HttpModule.h"
#include "quarbelt/framework/QuarbeltModule.h"

struct FReport {
  QB_STRUCT(FReport)
  int32 ID = 0;
  std::string Pseudo;
  FDateTime DateTime;
  std::string Title;
  std::string Resume;
  std::string SceneName;
  float PosX = 0, PosY = 0, PosZ = 0;
  float RotX = 0, RotY = 0, RotZ = 0;
  bool IsTask = false;
};

QB_DYNAMIC_MULTICAST_DELEGATE(FResultQuery, bool);

class UReportsGameInstanceSubsystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(UReportsGameInstanceSubsystem, UGameInstanceSubsystem)
  // The report service on this machine; requests go to BaseUrl + "Report".
  static constexpr const char* DefaultBaseUrl = "http://127.0.0.1:8080/";

  FResultQuery ResultQuery;

  // True when a request was started; false while one is in flight (nothing is sent).
  bool QueryCreateReport(FReport _reports);
  void OnReportRequestComplete(std::shared_ptr<FHttpRequest> Request, std::shared_ptr<FHttpResponse> Response,
                               bool bWasSuccessful);

  bool bRequestPending = false;
  std::string BaseUrl = DefaultBaseUrl;
};
