// Modules linked into the program: loaded once, refused on a clash, shut down
// at the end when they allow it. Each test has a manager of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/core/ModuleManager.h"

namespace {
// Shared by the probes and the tests. Factories take no arguments, so a probe has no other way to
// report what was done to it. Entries are appended as calls happen, so comparing the whole vector
// checks the order as well as the calls.
std::vector<std::string> GJournal;

// The template arguments fix what a probe answers when asked about itself, so one class covers the
// kinds of module tested here. Neither argument marks the primary game module: that is the last
// argument of RegisterStaticModule.
template <bool bGame, bool bAutoShutdown>
class TProbeModule : public IModuleInterface {
 public:
  // The body reads Name, not InName, which has already been moved from by then.
  explicit TProbeModule(std::string InName) : Name(std::move(InName)) { GJournal.push_back("create " + Name); }
  void StartupModule() override { GJournal.push_back("startup " + Name); }
  void ShutdownModule() override { GJournal.push_back("shutdown " + Name); }
  bool IsGameModule() const override { return bGame; }
  bool SupportsDynamicReloading() const override { return false; }
  bool SupportsAutomaticShutdown() const override { return bAutoShutdown; }
  std::string Name;
};

std::unique_ptr<IModuleInterface> MakeGame() { return std::make_unique<TProbeModule<true, true>>("Game"); }
std::unique_ptr<IModuleInterface> MakeTools() { return std::make_unique<TProbeModule<false, true>>("Tools"); }
std::unique_ptr<IModuleInterface> MakeSticky() { return std::make_unique<TProbeModule<false, false>>("Sticky"); }
std::unique_ptr<IModuleInterface> MakeImpostor() { return std::make_unique<TProbeModule<true, true>>("Impostor"); }
// Stands for a factory that runs but yields no module, as opposed to a registration with no
// factory at all.
std::unique_ptr<IModuleInterface> MakeNothing() { return nullptr; }

class ModuleManager : public ::testing::Test {
 protected:
  // The fixture, and M with it, is new for each test, but the journal is global and would still
  // hold the previous test's entries.
  void SetUp() override { GJournal.clear(); }
  FModuleManager M;
};
}  // namespace

TEST_F(ModuleManager, LoadsEachModuleOnceAndShutsDownThoseThatAllowIt) {
  M.RegisterStaticModule("Game", &MakeGame, "/Script/Game", true);
  M.RegisterStaticModule("Tools", &MakeTools, "/Script/Tools", false);
  M.RegisterStaticModule("Sticky", &MakeSticky, "", false);
  // Registering only records the module: it can be queried at once, but no object exists until a
  // load.
  EXPECT_FALSE(M.QueryModule("Game")->bLoaded);
  EXPECT_EQ(M.GetModule("Game"), nullptr);

  M.LoadStaticModules();
  IModuleInterface* Game = M.GetModule("game");
  ASSERT_NE(Game, nullptr);
  EXPECT_EQ(M.LoadModule("Game"), Game);  // already loaded: the same object, no second start-up
  // A second load adds nothing, so the journal still has one create and one startup per module, in
  // order of registration.
  M.LoadStaticModules();
  EXPECT_EQ(GJournal, (std::vector<std::string>{"create Game", "startup Game", "create Tools", "startup Tools",
                                                "create Sticky", "startup Sticky"}));

  auto S = M.QueryModule("Game");
  ASSERT_TRUE(S);
  EXPECT_EQ(S->Name, "Game");
  EXPECT_EQ(S->ScriptPackage, "/Script/Game");
  EXPECT_TRUE(S->bPrimaryGameModule);
  EXPECT_TRUE(S->bLoaded);
  EXPECT_TRUE(S->bIsGameModule);
  EXPECT_FALSE(S->bSupportsDynamicReloading);
  EXPECT_TRUE(S->bSupportsAutomaticShutdown);
  EXPECT_FALSE(M.QueryModule("Tools")->bIsGameModule);
  EXPECT_EQ(M.FindModuleForPackage("/script/tools")->Name, "Tools");
  EXPECT_FALSE(M.FindModuleForPackage("/Script/Nobody"));

  // Emptied so that the next comparison sees shutdown entries alone.
  GJournal.clear();
  M.ShutdownModules();
  // Load order was Game, Tools, Sticky. Reversed, and without Sticky, which answers false to
  // SupportsAutomaticShutdown, that leaves Tools and then Game.
  EXPECT_EQ(GJournal, (std::vector<std::string>{"shutdown Tools", "shutdown Game"}));  // newest first
  EXPECT_FALSE(M.QueryModule("Game")->bLoaded);
  EXPECT_EQ(M.GetModule("Game"), nullptr);
  EXPECT_NE(M.GetModule("Sticky"), nullptr);  // stays up until the process ends
}

TEST_F(ModuleManager, ClashesAndUnknownNamesAreRefusedWithAMessage) {
  M.RegisterStaticModule("Game", &MakeGame, "/Script/Game", true);
  // Names ignore case, so this clashes with "Game". The whole registration is dropped, package
  // included, which is why /Script/Other finds nothing further down.
  M.RegisterStaticModule("GAME", &MakeTools, "/Script/Other", false);
  // Name and package are its own. The clash lies in the last argument, since Game has already
  // claimed to be the primary game module.
  M.RegisterStaticModule("Impostor", &MakeImpostor, "/Script/Impostor", true);
  M.RegisterStaticModule("Hollow", &MakeNothing, "", false);
  M.RegisterStaticModule("NoFactory", nullptr, "", false);
  qb::log::FCapture Log;
  M.LoadStaticModules();
  EXPECT_EQ(GJournal, (std::vector<std::string>{"create Game", "startup Game"}));  // only the first of each clash
  EXPECT_TRUE(Log.Contains("registered twice", ELogVerbosity::Error));
  EXPECT_TRUE(Log.Contains("both claim to be the primary game module", ELogVerbosity::Error));
  EXPECT_TRUE(Log.Contains("'Hollow' could not be created", ELogVerbosity::Error));
  EXPECT_TRUE(Log.Contains("'NoFactory' has no factory", ELogVerbosity::Error));
  EXPECT_EQ(M.LoadModule("Impostor"), nullptr);
  EXPECT_FALSE(M.FindModuleForPackage("/Script/Other"));

  std::vector<std::string> Listed;
  for (const FModuleStatus& S : M.QueryModules()) Listed.push_back(S.Name);
  // Hollow stays listed because its registration was sound and only its creation failed. The
  // refused registrations, GAME, Impostor and NoFactory, leave no entry.
  EXPECT_EQ(Listed, (std::vector<std::string>{"Game", "Hollow"}));

  Log.Clear();
  EXPECT_EQ(M.LoadModule("Elsewhere"), nullptr);
  EXPECT_TRUE(Log.Contains("no module 'Elsewhere'"));
}
