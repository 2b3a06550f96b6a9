// The game module as the engine knows it, and the delegate signatures its
// package declares.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/ModuleManager.h"
#include "quarbelt/framework/QuarbeltModule.h"
#include "support/GameTestEnv.h"
#include "support/SignatureChecks.h"

namespace {
// Sets an environment variable (or clears it, for null) for one scope.
class FScopedEnv {
 public:
  // The old value is copied into a string before the change, because a later setenv or unsetenv
  // may invalidate the pointer getenv returned.
  FScopedEnv(const char* InName, const char* Value) : Name(InName) {
    if (const char* Old = std::getenv(Name)) Previous = Old;
    Value ? ::setenv(Name, Value, 1) : ::unsetenv(Name);
  }
  // A variable that was not set before is removed again rather than left as an empty string, since
  // code reading it can tell the two apart.
  ~FScopedEnv() { Previous ? ::setenv(Name, Previous->c_str(), 1) : ::unsetenv(Name); }

 private:
  // Only the pointer is kept and the destructor uses it again, so the name must outlive the scope;
  // string literals do.
  const char* Name;
  // Empty when the variable did not exist at construction.
  std::optional<std::string> Previous;
};
}  // namespace

// Looks the module up by name, by package and in the registry's JSON dump, and expects all three
// to agree on what it is.
TEST(QuarbeltModule, IsThePrimaryGameModuleLoadedAtStartUp) {
  qbtest::BootEngine();
  FModuleManager& M = FModuleManager::Get();
  auto S = M.QueryModule("Quarbelt");
  ASSERT_TRUE(S);
  EXPECT_EQ(S->Name, Quarbelt::ModuleName);
  EXPECT_EQ(S->ScriptPackage, "/Script/Quarbelt");
  EXPECT_TRUE(S->bPrimaryGameModule);
  EXPECT_TRUE(S->bLoaded);
  EXPECT_TRUE(S->bIsGameModule);
  EXPECT_TRUE(S->bSupportsDynamicReloading);
  EXPECT_TRUE(S->bSupportsAutomaticShutdown);
  EXPECT_NE(M.GetModule("Quarbelt"), nullptr);
  EXPECT_EQ(M.FindModuleForPackage(QB_PACKAGE_GAME)->Name, "Quarbelt");
  // Summing the flag over all modules catches a second module that also claims to be primary,
  // which the check on this module alone would miss.
  int32 Primary = 0;
  for (const FModuleStatus& Each : M.QueryModules()) Primary += Each.bPrimaryGameModule;
  EXPECT_EQ(Primary, 1);

  nlohmann::json Dump = FTypeRegistry::Get().DumpJson(QB_PACKAGE_GAME)["module"];
  EXPECT_EQ(Dump["name"], "Quarbelt");
  EXPECT_EQ(Dump["loaded"], true);
  EXPECT_EQ(Dump["primary_game_module"], true);
}

TEST(QuarbeltModule, NamesTheProjectAndSoItsUserFolder) {
  EXPECT_EQ(FApp::GetProjectName(), Quarbelt::ProjectName);
  EXPECT_EQ(FApp::GetProjectName(), "Quarbelt");
  // The override is cleared first so that a value set on the machine running the test cannot
  // decide the path. The user folder then comes out as XDG_DATA_HOME followed by the project name.
  // Both variables return to their old state when the test ends, in reverse order.
  FScopedEnv NoUserDir("QUARBELT_USER_DIR", nullptr);
  FScopedEnv Xdg("XDG_DATA_HOME", "/tmp/quarbelt-xdg");
  EXPECT_EQ(FPaths::UserDir(), std::filesystem::path("/tmp/quarbelt-xdg/Quarbelt"));
}

// Table-driven: each path is looked up in the type registry, and the signature found is compared
// with the expected outer class and parameters. Paths read package.Name at file scope and
// package.Class:Name inside a class, which lets CinematicIntroWidget and CinematicHUD each have
// their own OnVideoStarted.
TEST(QuarbeltModule, DeclaresItsSignaturesWithTheNamesContentUses) {
  struct FCase {
    const char* Path;
    const char* OuterClass;  // null at file scope
    // In declaration order; an empty list stands for a signature without parameters.
    std::vector<qbtest::FExpectedParam> Params;
  };
  const FCase Cases[] = {
      {"/Script/Quarbelt.OnTimerEnd", nullptr, {{"IsTimerStop", "bool", false, false}}},
      {"/Script/Quarbelt.OnMatchState", nullptr, {{"MatchState", "name", true, true}}},
      {"/Script/Quarbelt.OnPlayerState", nullptr, {{"PlayerState", "object<APlayerState>", true, false}}},
      {"/Script/Quarbelt.OnDinosUpdated", nullptr, {{"Dinos", "array<object<AQuarbeltCharacter>>", true, true}}},
      {"/Script/Quarbelt.TestDelegate", nullptr, {}},
      {"/Script/Quarbelt.OnQTEStep", nullptr, {}},
      {"/Script/Quarbelt.OnQTEFinish", nullptr, {{"QTEResult", "EQTEResult", false, false}}},
      {"/Script/Quarbelt.IslandPlayerState:InventorySizeChanged", "IslandPlayerState", {{"Size", "int32", false, false}}},
      {"/Script/Quarbelt.IslandGameState:TaskClaimedDelegate", "IslandGameState",
       {{"TaskId", "FGuid", true, true}, {"PlayerId", "string", true, true}}},
      {"/Script/Quarbelt.QuarbeltGameInstance:OnSessionListUpdate", "QuarbeltGameInstance",
       {{"SessionResults", "array<FBlueprintSessionResult>", true, true}}},
      {"/Script/Quarbelt.SelectableWidget:SelectableActivate", "SelectableWidget",
       {{"SelectableWidget", "object<USelectableWidget>", false, false}}},
      {"/Script/Quarbelt.DinoStatManagerComponent:OnDynamicStatsUpdated", "DinoStatManagerComponent", {}},
      {"/Script/Quarbelt.OnLocalPlayerIsInRangeChanged", nullptr, {{"Value", "bool", false, false}}},
      {"/Script/Quarbelt.IslandInteractible:InteractedEvent", "IslandInteractible",
       {{"Interactor", "object<AActor>", false, false}}},
      {"/Script/Quarbelt.DinoBumped", nullptr, {}},
      {"/Script/Quarbelt.DinoStuned", nullptr, {}},
      {"/Script/Quarbelt.OnPlayerStateRemove", nullptr, {{"OldPlayerState", "object<APlayerState>", false, false}}},
      {"/Script/Quarbelt.IslandTaskWidget:ClaimButtonPressed", "IslandTaskWidget", {{"TaskId", "FGuid", true, true}}},
      {"/Script/Quarbelt.IslandDeliveryTasksWidget:TaskWidgetClosed", "IslandDeliveryTasksWidget", {}},
      {"/Script/Quarbelt.TutorialWidget:OnClosed", "TutorialWidget", {}},
      {"/Script/Quarbelt.OnStepCinematic", nullptr, {{"ActualStep", "ECinematicEndStep", false, false}}},
      {"/Script/Quarbelt.SliderSettingsWidget:OnValueChanged", "SliderSettingsWidget", {{"Value", "float", false, false}}},
      {"/Script/Quarbelt.VideoSettingsWidget:OnValueChanged", "VideoSettingsWidget", {{"Value", "text", true, true}}},
      {"/Script/Quarbelt.CinematicIntroWidget:OnVideoStarted", "CinematicIntroWidget", {}},
      {"/Script/Quarbelt.CinematicHUD:OnVideoStarted", "CinematicHUD", {}},
  };
  for (const FCase& C : Cases) {
    // Adds the path to every failure message in this pass, as the checks below do not name the
    // case themselves.
    SCOPED_TRACE(C.Path);
    const UDelegateSignature* S = FTypeRegistry::Get().FindDelegate(C.Path);
    // The pointer is used right after, so a missing signature ends the whole test and the later
    // rows go unchecked.
    ASSERT_NE(S, nullptr);
    EXPECT_TRUE(S->IsDynamic());
    EXPECT_TRUE(S->IsMulticast());
    // Compares presence only: both sides have an outer class or neither has. Being fatal, it also
    // guards the GetName call below against null.
    ASSERT_EQ(S->GetOuterClass() != nullptr, C.OuterClass != nullptr);
    if (C.OuterClass) {
      EXPECT_EQ(S->GetOuterClass()->GetName(), C.OuterClass);
    }
    qbtest::ExpectParams(*S, C.Params);
  }
  // Only code binds the stat manager's delegate: it is no reflected member.
  EXPECT_EQ(FTypeRegistry::Get().FindClass("DinoStatManagerComponent")->FindProperty("OnDynamicStatsUpdated"),
            nullptr);
}

// Sweeps the registry instead of a fixed list, so new delegate members and signatures of the
// package are covered without editing this test.
TEST(QuarbeltModule, EveryDelegateMemberPointsAtASignatureOfThePackage) {
  int32 Members = 0;
  for (const UClass* C : FTypeRegistry::Get().GetClasses()) {
    if (C->GetPackage() != QB_PACKAGE_GAME) continue;
    for (const auto& P : C->GetOwnProperties()) {
      // Signature is a callable that is empty for properties other than delegates, so it must be
      // tested before it is called.
      if (!P->Signature) continue;
      ++Members;
      const UDelegateSignature* S = P->Signature();
      ASSERT_NE(S, nullptr) << C->GetName() << "." << P->Name;
      EXPECT_EQ(S->GetPackage(), QB_PACKAGE_GAME) << S->GetPathName();
      // A round trip: the path a signature reports has to lead back to the very same object, which
      // fails if two signatures share a path.
      EXPECT_EQ(FTypeRegistry::Get().FindDelegate(S->GetPathName()), S) << S->GetPathName();
      EXPECT_TRUE(P->HasFlag(CPF_BlueprintAssignable)) << C->GetName() << "." << P->Name;
    }
  }
  // Without this the test would pass when the filters above skipped everything.
  EXPECT_GT(Members, 0);
  // Goes over the signatures themselves, because some belong to no reflected member, such as the
  // stat manager's OnDynamicStatsUpdated, and the first loop never reaches those.
  for (const UDelegateSignature* S : FTypeRegistry::Get().GetDelegates()) {
    if (S->GetPackage() != QB_PACKAGE_GAME) continue;
    for (const auto& P : S->GetParams()) {
      EXPECT_FALSE(P.Name.empty()) << S->GetPathName();
      EXPECT_EQ(P.TypeName().find('?'), std::string::npos) << S->GetPathName();
    }
  }
}
