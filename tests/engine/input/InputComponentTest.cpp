// Input mappings, the input component's edges and axes, and the frame order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "engine/config/ConfigCache.h"
#include "engine/input/InputComponent.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/input/TerminalInputSource.h"
#include "engine/world/World.h"

namespace {
std::vector<std::string> Order;

class UInputListener : public UObject {
 public:
  QB_CLASS(UInputListener, UObject)
  std::vector<std::string> Got;
  void Pressed() { Got.push_back("pressed"); }
  void Released() { Got.push_back("released"); }
  void Axis(float V) { Got.push_back("axis " + std::to_string(int(V * 100))); }
};

class ATickRecorder : public AActor {
 public:
  QB_CLASS(ATickRecorder, AActor)
  ATickRecorder() { PrimaryActorTick.bCanEverTick = true; }
  void Tick(float Dt) override {
    Super::Tick(Dt);
    Order.push_back("tick");
  }
};

UInputSettings* MakeSettings() {
  auto* S = NewObject<UInputSettings>();
  S->ActionMappings = {{FName("Jump"), FName("SpaceBar")}, {FName("Jump"), FName("Gamepad_A")}};
  S->AxisMappings = {{FName("MoveRight"), FName("D"), 1.f}, {FName("MoveRight"), FName("A"), -1.f}};
  return S;
}
}  // namespace

QB_IMPLEMENT_CLASS(UInputListener, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(ATickRecorder, "/Script/EngineTest", CLASS_None) {}

TEST(InputSettings, MappingsParseAndBadOnesAreRefused) {
  struct Case {
    const char* Text;
    bool bAxis, bOk;
    const char* Name;
    const char* Key;
    float Scale;
  } Cases[] = {
      {R"((ActionName="MenuBack",Key=Escape))", false, true, "MenuBack", "Escape", 1.f},
      {R"((ActionName = "Menu Up" , Key = Up))", false, true, "Menu Up", "Up", 1.f},
      {R"((AxisName="MoveRight",Key=A,Scale=-1.0))", true, true, "MoveRight", "A", -1.f},
      {R"((AxisName="MoveRight",Key=A))", true, true, "MoveRight", "A", 1.f},
      {R"((AxisName="MoveRight",Key=A,Scale=fast))", true, false, "", "", 0.f},
      {R"((ActionName="MenuBack"))", false, false, "", "", 0.f},
      {R"(ActionName="MenuBack",Key=Escape)", false, false, "", "", 0.f},
      {R"((ActionName="MenuBack,Key=Escape))", false, false, "", "", 0.f},
  };
  for (const Case& C : Cases) {
    if (C.bAxis) {
      FInputAxisKeyMapping M;
      ASSERT_EQ(UInputSettings::ParseAxisMapping(C.Text, M), C.bOk) << C.Text;
      if (!C.bOk) continue;
      EXPECT_EQ(M.AxisName, FName(C.Name));
      EXPECT_EQ(M.Key, FName(C.Key));
      EXPECT_FLOAT_EQ(M.Scale, C.Scale);
    } else {
      FInputActionKeyMapping M;
      ASSERT_EQ(UInputSettings::ParseActionMapping(C.Text, M), C.bOk) << C.Text;
      if (!C.bOk) continue;
      EXPECT_EQ(M.ActionName, FName(C.Name));
      EXPECT_EQ(M.Key, FName(C.Key));
    }
  }
}

TEST(InputSettings, TheProjectsInputConfigMapsTheNamesTheGameBinds) {
  FConfigCache::Get().Reload();
  qb::log::FCapture Log;
  auto* S = NewObject<UInputSettings>();
  S->Reload();
  EXPECT_EQ(Log.Count(), 0u);
  for (const char* A : {"UINavigationUp", "UINavigationDown", "UINavigationLeft", "UINavigationRight",
                        "UINavigationValidate", "UINavigationCancel", "MenuUp", "MenuBack", "PrimaryAction"})
    EXPECT_FALSE(S->GetKeysForAction(FName(A)).empty()) << A;
  for (const char* A : {"UINavigationHorizontal", "UINavigationVertical", "MoveForward", "MoveRight"})
    EXPECT_FALSE(S->GetKeysForAxis(FName(A)).empty()) << A;
}

TEST(InputComponent, ActionsFireOnEdgesAxesEveryFrameAndDeadObjectsAreSkipped) {
  UInputSettings* S = MakeSettings();
  auto* IC = NewObject<UInputComponent>();
  auto* L = NewObject<UInputListener>();
  auto* Dead = NewObject<UInputListener>();
  IC->BindAction("Jump", IE_Pressed, L, &UInputListener::Pressed);
  IC->BindAction("Jump", IE_Released, L, &UInputListener::Released);
  IC->BindAxis("MoveRight", L, &UInputListener::Axis);
  IC->BindAction("Jump", IE_Pressed, Dead, &UInputListener::Pressed);
  Dead->MarkAsGarbage();
  FScriptedInputSource Src;
  IC->ProcessInput(Src, *S);  // at rest
  Src.Press("SpaceBar");
  IC->ProcessInput(Src, *S);
  Src.Press("Gamepad_A");  // a second key of the same action: still down
  IC->ProcessInput(Src, *S);
  Src.Release("SpaceBar");
  Src.Release("Gamepad_A");
  Src.SetKey("D", 1.f);
  Src.SetKey("A", 0.5f);
  IC->ProcessInput(Src, *S);
  EXPECT_EQ(L->Got, (std::vector<std::string>{"axis 0", "pressed", "axis 0", "axis 0", "released", "axis 50"}));
  EXPECT_TRUE(Dead->Got.empty());
  IC->RemoveBindingsFor(L);
  EXPECT_EQ(IC->NumActionBindings(), 1);
  EXPECT_EQ(IC->NumAxisBindings(), 0);
}

TEST(InputComponent, APlayersInputIsReadBeforeAnyActorTicks) {
  Order.clear();
  auto* World = NewObject<UWorld>();
  World->SpawnActor<ATickRecorder>();
  auto* PC = World->SpawnActor<APlayerController>();
  PC->SetAsLocalPlayerController(true);
  auto Src = std::make_shared<FScriptedInputSource>();
  PC->SetInputSource(Src);
  World->BeginPlay();
  // Lambda bindings with no object: the handler need not be the owner.
  PC->GetInputComponent()->BindActionLambda("UINavigationValidate", IE_Released, nullptr,
                                            [] { Order.push_back("validate"); });
  Src->Queue([](FScriptedInputSource& S) { S.Press("Enter"); });
  Src->Queue([](FScriptedInputSource& S) { S.Release("Enter"); });
  World->Tick(0.1f);
  World->Tick(0.1f);
  EXPECT_EQ(Order, (std::vector<std::string>{"tick", "validate", "tick"}));
  // A controller of another machine reads nothing.
  PC->SetAsLocalPlayerController(false);
  Src->Press("Enter");
  World->Tick(0.1f);
  Src->Release("Enter");
  World->Tick(0.1f);
  EXPECT_EQ(Order.size(), 5u);
  World->CleanupWorld();
}

TEST(TerminalInput, CharactersAndArrowSequencesHoldTheirKeysForOneFeed) {
  FTerminalInputSource T(-1);
  T.Feed("w\x1b[C\n");
  EXPECT_EQ(T.GetKeyValue("Up"), 1.f);
  EXPECT_EQ(T.GetKeyValue("Right"), 1.f);
  EXPECT_EQ(T.GetKeyValue("Enter"), 1.f);
  EXPECT_EQ(T.GetKeyValue("Escape"), 0.f);
  T.Poll(0.f);  // nothing to read: everything is up again
  EXPECT_EQ(T.GetKeyValue("Up"), 0.f);
  T.Feed("\x1b[");  // split sequence
  EXPECT_EQ(T.GetKeyValue("Escape"), 0.f);
  T.Feed("B");
  EXPECT_EQ(T.GetKeyValue("Down"), 1.f);
}

TEST(TerminalInput, TheConsoleKeyTypesACommandLineInsteadOfKeys) {
  FTerminalInputSource T(-1);
  T.Feed("`DebugAddResource wod\x7f\x7f" "ood 5");
  EXPECT_TRUE(T.IsTypingCommand());
  EXPECT_EQ(T.GetTypedCommand(), "DebugAddResource wood 5");
  EXPECT_EQ(T.GetKeyValue("W"), 0.f);  // typed letters hold no keys
  T.Feed("\x1b[A\x01\n`dropped\x1b");  // an arrow and a control byte are skipped; Escape drops a line
  EXPECT_EQ(T.TakeCommandLines(), std::vector<std::string>{"DebugAddResource wood 5"});
  EXPECT_FALSE(T.IsTypingCommand());
  EXPECT_TRUE(T.TakeCommandLines().empty());
  T.Feed("`" + std::string(1000, 'x') + "\nw");
  auto Lines = T.TakeCommandLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Lines[0].size(), FTerminalInputSource::MaxCommandLength);
  EXPECT_EQ(T.GetKeyValue("W"), 1.f);  // keys again once the line is done
}

// Terminals send a held key as a first press, a pause, then repeats: a held
// key stays down through all of it and goes up a little after the last one;
// keys not held this way (a mashing key) still last one frame per press.
TEST(TerminalInput, HeldKeysStayDownWhileTheTerminalRepeatsThem) {
  struct FFrame {
    const char* Typed;  // bytes arriving before this frame's read
    bool bW, bShift, bJ;
  };
  constexpr float Dt = 1.f / 60.f;
  // Hold 0.2 s after a fresh press, 0.06 s (3 frames) after a repeat.
  const std::vector<FFrame> Frames = {
      {"", false, false, false},
      {"w", true, false, false},   // fresh press
      {"", true, false, false},    // the terminal's wait before repeating
      {"", true, false, false},
      {"w", true, false, false},   // first repeat
      {"", true, false, false},
      {"w", true, false, false},   // repeats keep it down
      {"j", true, false, true},
      {"j", true, false, true},    // each press of a mashing key is its own frame...
      {"", true, false, false},    // ...and goes at once
      {"", false, false, false},   // three frames after the last repeat: up
      {"W", true, true, false},    // capital: shift too
      {"", true, true, false},
  };
  int Fds[2];
  ASSERT_EQ(pipe(Fds), 0);
  FTerminalInputSource T(Fds[0]);
  T.HoldWhileRepeating({FName("W"), FName("LeftShift")}, 0.2f, 0.06f);
  int N = 0;
  for (const FFrame& F : Frames) {
    SCOPED_TRACE("frame " + std::to_string(N++));
    if (*F.Typed) {
      ASSERT_EQ(write(Fds[1], F.Typed, strlen(F.Typed)), ssize_t(strlen(F.Typed)));
    }
    T.Poll(Dt);
    EXPECT_EQ(T.GetKeyValue("W") != 0.f, F.bW);
    EXPECT_EQ(T.GetKeyValue("LeftShift") != 0.f, F.bShift);
    EXPECT_EQ(T.GetKeyValue("J") != 0.f, F.bJ);
  }
  // A fresh press after it went up waits the long time again.
  for (int i = 0; i < 20; ++i) T.Poll(Dt);
  ASSERT_EQ(write(Fds[1], "w", 1), 1);
  T.Poll(Dt);
  for (int i = 0; i < 10; ++i) T.Poll(Dt);
  EXPECT_EQ(T.GetKeyValue("W"), 1.f);
  close(Fds[0]);
  close(Fds[1]);
}

TEST(TerminalInput, EdgesOfAPollAreWhatWentDownAndUp) {
  int Fds[2];
  ASSERT_EQ(pipe(Fds), 0);
  FTerminalInputSource T(Fds[0]);
  ASSERT_EQ(write(Fds[1], "\r", 1), 1);
  T.Poll(0.f);
  EXPECT_EQ(T.GetPressedThisFrame(), std::vector<FName>{FName("Enter")});
  EXPECT_TRUE(T.GetReleasedThisFrame().empty());
  T.Poll(0.f);
  EXPECT_TRUE(T.GetPressedThisFrame().empty());
  EXPECT_EQ(T.GetReleasedThisFrame(), std::vector<FName>{FName("Enter")});
  close(Fds[0]);
  close(Fds[1]);
}
