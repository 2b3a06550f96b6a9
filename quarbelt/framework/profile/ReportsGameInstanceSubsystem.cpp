/*
 * Sends an FReport as a JSON POST and broadcasts the outcome through ResultQuery. bRequestPending
 * allows one request at a time: QueryCreateReport sets it and OnReportRequestComplete clears it.
 * Both the normal completion and a request that fails to start end in that same handler, so a true
 * return is followed by a result as long as the subsystem lives.
 */
#include "quarbelt/framework/profile/ReportsGameInstanceSubsystem.h"

#include "engine/assets/JsonObjectConverter.h"

bool UReportsGameInstanceSubsystem::QueryCreateReport(FReport Report) {
  if (bRequestPending) return false;
  std::string Body = FJsonObjectConverter::UStructToJsonObjectString(Report, true);
  auto Request = FHttpModule::Get().CreateRequest();
  Request->SetVerb("POST");
  Request->SetHeader("Content-Type", "application/json");
  Request->SetHeader("Authorization", "");
  Request->SetURL(BaseUrl + "Report");
  Request->SetContentAsString(std::move(Body));
  // The request can outlive the subsystem, so the callbacks hold a weak pointer and drop the
  // result once the object is gone.
  TWeakObjectPtr<UReportsGameInstanceSubsystem> Self(this);
  Request->OnProcessRequestComplete = [Self](std::shared_ptr<FHttpRequest> R, std::shared_ptr<FHttpResponse> Resp,
                                             bool bOk) {
    if (auto* S = Self.Get()) S->OnReportRequestComplete(std::move(R), std::move(Resp), bOk);
  };
  // A request that cannot even start (a bad address) completes at once as a failure.
  if (!Request->ProcessRequest()) {
    bRequestPending = true;
    // Queued instead of called directly, so the caller has its return value before the failure is
    // broadcast.
    FGameThread::Enqueue([Self, Request] {
      if (auto* S = Self.Get()) S->OnReportRequestComplete(Request, nullptr, false);
    });
    return true;
  }
  bRequestPending = true;
  return true;
}

void UReportsGameInstanceSubsystem::OnReportRequestComplete(std::shared_ptr<FHttpRequest>, std::shared_ptr<FHttpResponse>,
                                                            bool bWasSuccessful) {
  // Cleared before the broadcast, so a listener may send the next report from inside its handler.
  bRequestPending = false;
  ResultQuery.Broadcast(bWasSuccessful);
}

QB_IMPLEMENT_STRUCT(FReport, QB_PACKAGE_GAME) {
  S.Property("ID", &FReport::ID);
  S.Property("Pseudo", &FReport::Pseudo);
  S.Property("DateTime", &FReport::DateTime);
  S.Property("Title", &FReport::Title);
  S.Property("Resume", &FReport::Resume);
  S.Property("SceneName", &FReport::SceneName);
  S.Property("PosX", &FReport::PosX);
  S.Property("PosY", &FReport::PosY);
  S.Property("PosZ", &FReport::PosZ);
  S.Property("RotX", &FReport::RotX);
  S.Property("RotY", &FReport::RotY);
  S.Property("RotZ", &FReport::RotZ);
  S.Property("IsTask", &FReport::IsTask);
}

QB_IMPLEMENT_DELEGATE(FResultQuery, QB_PACKAGE_GAME, "IsSucces")

QB_IMPLEMENT_CLASS(UReportsGameInstanceSubsystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("ResultQuery", &ThisClass::ResultQuery, CPF_BlueprintAssignable);
  C.Function("QueryCreateReport");
}
