// `quarbelt types`, run as a program of its own, so that what it shows comes
// from a fresh start-up and not from what other tests left in this process.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"

namespace {
using qbtest::FChildProcess;
using nlohmann::json;

// Runs the program with "types" plus the given flags and returns what it printed. The checks are
// EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. So a
// failed start or a non-zero exit code is recorded, yet the caller still gets the text, which may
// be empty, and has to check it before use.
std::string RunTypes(const std::vector<std::string>& Flags) {
  FChildProcess P;
  std::vector<std::string> Args{QB_QUARBELT_EXE, "types"};
  Args.insert(Args.end(), Flags.begin(), Flags.end());
  EXPECT_TRUE(P.Start(Args));
  // The deadline is a point in time, not a length: now plus 20 seconds.
  FChildProcess::WaitAll({&P}, FChildProcess::FClock::now() + std::chrono::seconds(20));
  EXPECT_EQ(P.GetExitCode(), 0) << P.GetErr();
  return P.GetOut();
}

// Linear search; the first match wins and null means none. The result points into List, so List
// must outlive it. The elements are const, and the JSON library does not allow operator[] for a
// missing key on a const object, so every element searched needs Key.
const json* FindByKey(const json& List, const char* Key, const std::string& Value) {
  for (const json& E : List)
    if (E[Key] == Value) return &E;
  return nullptr;
}
}  // namespace

TEST(TypesReport, JsonListsTheSignaturesAndTheGameModule) {
  // With exceptions switched off by the last argument, bad text gives a discarded value instead of
  // a throw. Such a value is not an object, so the next line ends the test with a plain failure.
  json J = json::parse(RunTypes({"--json"}), nullptr, false);
  ASSERT_TRUE(J.is_object());
  // The keys readers already use are still there.
  for (const char* Key : {"package", "classes", "structs", "enums"}) EXPECT_TRUE(J.contains(Key)) << Key;
  EXPECT_EQ(J["package"], "/Script/Quarbelt");

  // The whole object is compared, so an extra field fails as much as a missing or changed one. The
  // order of the keys does not matter.
  EXPECT_EQ(J["module"], (json{{"name", "Quarbelt"},
                               {"script_package", "/Script/Quarbelt"},
                               {"primary_game_module", true},
                               {"loaded", true},
                               {"game_module", true},
                               {"supports_dynamic_reloading", true},
                               {"supports_automatic_shutdown", true}}));

  const json& Sigs = J["signatures"];
  ASSERT_TRUE(Sigs.is_array());
  // A set drops repeats, so its size matches the list's only when no two signatures share a path.
  // It also serves as the lookup for the delegate members further down.
  std::set<std::string> Paths;
  for (const json& S : Sigs) {
    Paths.insert(S["path"].get<std::string>());
    // Holds in both directions: a class-scoped signature names its class as a string, and one at
    // file scope has the key with something other than a string.
    EXPECT_EQ(S["scope"] == "class", S["class"].is_string()) << S.dump();
  }
  EXPECT_EQ(Paths.size(), Sigs.size());  // a class-scoped name that repeats still has its own path
  const json* PlayerName = FindByKey(Sigs, "cpp", "FOnPlayerName");
  ASSERT_NE(PlayerName, nullptr);
  EXPECT_EQ((*PlayerName)["scope"], "file");
  // The outer braces make an array and the inner pairs one object, so this expects exactly one
  // parameter.
  EXPECT_EQ((*PlayerName)["params"],
            (json{{{"name", "PlayerName"}, {"type", "string"}, {"const", false}, {"ref", false}}}));

  // Each delegate member names a signature that the dump lists.
  const json* State = FindByKey(J["classes"], "name", "CustomPlayerState");
  ASSERT_NE(State, nullptr);
  const json* Member = FindByKey((*State)["delegates"], "name", "OnPlayerName");
  ASSERT_NE(Member, nullptr);
  EXPECT_EQ((*Member)["signature"], (*PlayerName)["path"]);
  // A class without delegates may leave the key out; the empty array then stands in for it and the
  // inner loop does nothing.
  for (const json& C : J["classes"])
    for (const json& D : C.value("delegates", json::array()))
      EXPECT_TRUE(Paths.count(D["signature"].get<std::string>())) << C["name"] << "." << D["name"];

  // Every server call, and only a server call, carries its rule at the door.
  for (const json& C : J["classes"])
    for (const json& F : C["functions"]) {
      SCOPED_TRACE(C["name"].get<std::string>() + "." + F["name"].get<std::string>());
      EXPECT_EQ(F.contains("callRule"), F["kind"] == "server");
      // Functions that are no server calls have no rule, so the default "owner" lets them pass the
      // check of the three allowed words.
      const std::string Rule = F.value("callRule", "owner");
      EXPECT_TRUE(Rule == "owner" || Rule == "server" || Rule == "validated") << Rule;
    }
  struct FRuleCase {
    const char* Class;
    const char* Function;
    const char* Rule;
    bool bNote;
  };
  // The cases cover all three rules, and "server" both with and without a note, so a note cannot
  // be worked out from the rule alone.
  for (const FRuleCase& R : {FRuleCase{"CustomPlayerState", "ServerUpdateScore", "validated", true},
                             FRuleCase{"CustomPlayerState", "ServerSetCachedPlayerIndex", "server", false},
                             FRuleCase{"CustomPlayerState", "ServerSetIsReady", "owner", false},
                             FRuleCase{"QuarbeltCharacter", "SetActualStamina", "server", false},
                             FRuleCase{"IslandPlayerState", "ServerAddEnergy", "server", true},
                             FRuleCase{"DinoStatManagerComponent", "ServerAddTemporaryModifier", "server", true}}) {
    SCOPED_TRACE(std::string(R.Class) + "." + R.Function);
    const json* C = FindByKey(J["classes"], "name", R.Class);
    ASSERT_NE(C, nullptr);
    const json* F = FindByKey((*C)["functions"], "name", R.Function);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ((*F)["callRule"], R.Rule);
    EXPECT_EQ(F->contains("ruleNote"), R.bNote);
  }

  // Every package lists the modules too.
  json All = json::parse(RunTypes({"--json", "--all"}), nullptr, false);
  ASSERT_TRUE(All.is_object());
  ASSERT_TRUE(All.contains("packages"));
  // If "modules" were missing, operator[] on this non-const object would add a null. A loop over
  // null runs zero times, so the search gives nullptr and the test fails without crashing.
  EXPECT_NE(FindByKey(All["modules"], "name", "Quarbelt"), nullptr) << All["modules"].dump();
}

// Builds the expected text from the JSON report and compares it with the plain report of a second
// run. Both runs must therefore list classes and functions in the same order.
TEST(TypesReport, SummaryCountsTheSignaturesAndShowsTheModule) {
  json J = json::parse(RunTypes({"--json"}), nullptr, false);
  ASSERT_TRUE(J.is_object());
  size_t InClasses = 0;
  // The comparison adds 1 for a class-scoped signature and 0 for another. With 10 signatures and 4
  // in classes, the text below reads "10 delegate signatures (6 at file scope, 4 inside classes)".
  for (const json& S : J["signatures"]) InClasses += S["scope"] == "class";
  // Server calls by rule, then each one that is not the owner's to call.
  std::map<std::string, int> ByRule;
  std::string NotOwners;
  for (const json& C : J["classes"])
    for (const json& F : C["functions"]) {
      if (!F.contains("callRule")) continue;
      const std::string Rule = F["callRule"];
      ++ByRule[Rule];
      if (Rule == "owner") continue;
      NotOwners += "    " + C["name"].get<std::string>() + "." + F["name"].get<std::string>() + ": " + Rule;
      // The note is worded by rule: after "server" it is an exception and reads "(unless ...)",
      // after "validated" it stands alone in the brackets.
      if (F.contains("ruleNote")) NotOwners += (Rule == "server" ? " (unless " : " (") + F["ruleNote"].get<std::string>() + ")";
      NotOwners += "\n";
    }
  // operator[] creates a count of 0 for a rule that no function has, so these checks and the sums
  // below work without a lookup first.
  EXPECT_GT(ByRule["server"], 0);
  EXPECT_GT(ByRule["validated"], 0);
  const std::string Expected = "/Script/Quarbelt: " + std::to_string(J["classes"].size()) + " classes, " +
                               std::to_string(J["structs"].size()) + " structs, " + std::to_string(J["enums"].size()) +
                               " enums, " + std::to_string(J["signatures"].size()) + " delegate signatures (" +
                               std::to_string(J["signatures"].size() - InClasses) + " at file scope, " +
                               std::to_string(InClasses) + " inside classes)\n" +
                               "  module Quarbelt: primary game module, loaded, game module, supports dynamic "
                               "reloading, shut down automatically\n" +
                               "  server calls: " + std::to_string(ByRule["owner"] + ByRule["server"] + ByRule["validated"]) +
                               " (" + std::to_string(ByRule["owner"]) + " owner, " + std::to_string(ByRule["server"]) +
                               " server, " + std::to_string(ByRule["validated"]) + " validated)\n" + NotOwners;
  // These two lines are written out by hand. Expected is built from the JSON, so without them a
  // list that is wrong in both reports would still compare equal.
  EXPECT_NE(NotOwners.find("    CustomPlayerState.ServerUpdateScore: validated ("), std::string::npos) << NotOwners;
  EXPECT_NE(NotOwners.find("    IslandPlayerState.ServerAddEnergy: server (unless the host allows client debug commands)\n"),
            std::string::npos)
      << NotOwners;
  EXPECT_EQ(RunTypes({}), Expected);

  // Every package, the game's among them with its module; packages without
  // signatures say so without a breakdown.
  const std::string All = RunTypes({"--all"});
  EXPECT_NE(All.find(Expected), std::string::npos) << All;
  // The line has to end right after "0 delegate signatures", which rules out a breakdown in
  // brackets. The leading line break means that this package cannot be the first line of the
  // output.
  EXPECT_TRUE(std::regex_search(All, std::regex(R"(\n/Script/Engine: \d+ classes, \d+ structs, \d+ enums, 0 delegate signatures\n)")))
      << All;
}
