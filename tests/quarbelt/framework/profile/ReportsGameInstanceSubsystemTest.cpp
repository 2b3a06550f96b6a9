/*
 * Sends reports over real HTTP to a small loopback server and checks the request, the result and
 * the one-at-a-time rule. A test points BaseUrl at the server and calls QueryCreateReport, whose
 * return value says only whether a request was started. The outcome arrives later through
 * ResultQuery, which the fixture collects in Results while WaitForResult pumps the game thread.
 * The last test checks the key spelling used for the JSON on its own.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/core/GameThread.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "engine/assets/JsonObjectConverter.h"
#include "quarbelt/framework/profile/ReportsGameInstanceSubsystem.h"
#include "support/GameTestEnv.h"
#include "support/LoopbackHttpServer.h"

namespace {
// A report service on loopback that records the raw requests it was sent,
// headers and all, and answers each with 200.
struct FReportService {
  // Guards Received, which the server's threads fill while the test thread counts. Requests are
  // stored as copies because the handler's reference does not outlive the call.
  std::mutex Lock;
  std::vector<httplib::Request> Received;
  qbtest::FLoopbackHttpServer Http;  // last: stops serving before the rest goes
  int Port = 0;
  FReportService() {
    Http.Server.Post("/Report", [this](const httplib::Request& Req, httplib::Response& Res) {
      std::lock_guard<std::mutex> L(Lock);
      Received.push_back(Req);
      Res.set_content("ok", "text/plain");
    });
    // The route is registered before serving starts, so no early request can miss it, and the port
    // is read only afterwards.
    Http.Start();
    Port = Http.Port;
  }
  size_t Count() {
    std::lock_guard<std::mutex> L(Lock);
    return Received.size();
  }
};

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qbtest::BootEngine();
    GI = qbtest::MakeGameInstance<UQuarbeltGameInstance>();
    Reports = GI->GetSubsystem<UReportsGameInstanceSubsystem>();
    ASSERT_NE(Reports, nullptr);
    Reports->ResultQuery.AddLambda([this](bool b) { Results.push_back(b); });
  }
  void TearDown() override { qbtest::DestroyGameInstance(GI); }
  // N is the total number of results since SetUp, not the number still to come. Each round lets
  // the HTTP work finish and then pumps the game thread, where the result is delivered. The limit
  // of 500 rounds turns a lost result into a failed check instead of a hang.
  void WaitForResult(size_t N) {
    for (int i = 0; i < 500 && Results.size() < N; ++i) {
      FHttpModule::Get().WaitForAll();
      FGameThread::Pump();
    }
  }
  UQuarbeltGameInstance* GI = nullptr;
  UReportsGameInstanceSubsystem* Reports = nullptr;
  std::vector<bool> Results;
};
}  // namespace

TEST_F(ReportsTest, AReportIsPostedAsJsonToTheServiceAddress) {
  FReportService Service;
  ASSERT_GT(Service.Port, 0);
  Reports->BaseUrl = "http://127.0.0.1:" + std::to_string(Service.Port) + "/";
  FReport R;
  R.ID = 7;
  R.Pseudo = "Rex";
  R.DateTime = FDateTime(2021, 6, 30, 14, 5, 9);
  R.Title = "Stuck";
  R.Resume = "in a wall";
  R.SceneName = "MainIsland_Lvl";
  R.PosX = 0.1f;
  R.IsTask = true;
  EXPECT_TRUE(Reports->QueryCreateReport(R));
  EXPECT_TRUE(Reports->bRequestPending);
  WaitForResult(1);
  ASSERT_EQ(Results, std::vector<bool>{true});
  EXPECT_FALSE(Reports->bRequestPending);
  ASSERT_EQ(Service.Count(), 1u);
  const httplib::Request& Got = Service.Received[0];
  EXPECT_EQ(Got.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(Got.get_header_value("Authorization"), "");  // sent empty
  // An ordered parse keeps the keys as they were sent. The plain json type sorts them, which would
  // make the order check below meaningless.
  auto J = nlohmann::ordered_json::parse(Got.body);
  std::vector<std::string> Keys;
  for (auto it = J.begin(); it != J.end(); ++it) Keys.push_back(it.key());
  EXPECT_EQ(Keys, (std::vector<std::string>{"iD", "pseudo", "dateTime", "title", "resume", "sceneName", "posX", "posY",
                                            "posZ", "rotX", "rotY", "rotZ", "isTask"}));
  EXPECT_EQ(J["iD"], 7);
  EXPECT_EQ(J["isTask"], true);
  EXPECT_EQ(J["dateTime"], "2021.06.30-14.05.09");
  // The float 0.1f is not exactly 0.1. Widened to double and written in full it reads
  // 0.10000000149011612, so the body must carry that text and not a rounded 0.1.
  EXPECT_NE(Got.body.find("0.10000000149011612"), std::string::npos);
  EXPECT_NE(Got.body.find("\n\t\"iD\""), std::string::npos);  // pretty, with tabs
}

TEST_F(ReportsTest, ASecondReportWhileOneIsInFlightIsRefused) {
  FReportService Service;
  Reports->BaseUrl = "http://127.0.0.1:" + std::to_string(Service.Port) + "/";
  EXPECT_TRUE(Reports->QueryCreateReport({}));
  EXPECT_FALSE(Reports->QueryCreateReport({}));
  WaitForResult(1);
  // The refused call must not broadcast a result either, so one result and one received request
  // are expected from two calls.
  EXPECT_EQ(Results.size(), 1u);
  EXPECT_EQ(Service.Count(), 1u);
  EXPECT_TRUE(Reports->QueryCreateReport({}));  // idle again
  WaitForResult(2);
}

TEST_F(ReportsTest, NoServiceListeningReportsFailureAndGoesIdle) {
  int Port;
  {
    // Starting and then destroying a server yields a port that was just released, so the
    // connection should find no listener.
    FReportService Gone;
    Port = Gone.Port;
  }
  Reports->BaseUrl = "http://127.0.0.1:" + std::to_string(Port) + "/";
  // Still true, because the request did start; the failure shows only in the broadcast result.
  EXPECT_TRUE(Reports->QueryCreateReport({}));
  WaitForResult(1);
  EXPECT_EQ(Results, std::vector<bool>{false});
  EXPECT_FALSE(Reports->bRequestPending);
}

TEST(JsonObjectConverter, KeysFollowTheServiceCase) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // The first letter is always lowered, but the D only where ID ends a longer name: PlayerID gives
  // playerId, while ID and IDCard keep their capital D.
  for (Case C : {Case{"ID", "iD"}, {"PlayerID", "playerId"}, {"IDCard", "iDCard"}, {"Pseudo", "pseudo"}, {"", ""}})
    EXPECT_EQ(FJsonObjectConverter::StandardizeCase(C.In), C.Out) << C.In;
}
