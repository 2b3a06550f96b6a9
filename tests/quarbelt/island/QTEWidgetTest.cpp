// The harvesting quick-time events, played the way the island controller
// plays them: made, bound and initialised, started after a delay, fed keys by
// a scripted player through the QTE input bindings, ticked by the machine at
// a fixed step, and heard through their step and finish.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "content/Blueprints/QTEContentClasses.h"
#include "engine/assets/SoundWave.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Random.h"
#include "engine/runtime/GameMachine.h"

namespace {
constexpr float Dt = 0.0625f;  // exact in binary, so sums stay exact
constexpr int32 StartFrames = 4;

// Stands in for the island controller: on a finish it drops the widget it
// holds now and keeps the result, as the controller sends it on.
class UQTEOwnerProbe : public UObject {
 public:
  QB_CLASS(UQTEOwnerProbe, UObject)
  TObjectPtr<UQTEWidget> Current;
  std::vector<EQTEResult> Results;
  int32 Steps = 0;
  void OnStep() { ++Steps; }
  void OnFinish(EQTEResult R) {
    if (UQTEWidget* W = Current.Get()) W->RemoveFromParent();
    Current = nullptr;
    Results.push_back(R);
  }
};

// Shows the order of native operations and content events.
class UTestQTE : public UQTEWidget {
 public:
  QB_CLASS(UTestQTE, UQTEWidget)
  using UQTEWidget::TerminateQTE;
  std::vector<std::string> Log;
  void HandleMainActionInput(EInputEvent E) override { Log.push_back(E == IE_Pressed ? "main+" : "main-"); }
  void HandleHorizontalAxisInput(float V) override {
    if (V != 0.f) Log.push_back("axis");
  }
  void HandleSecondaryAction1Input() override { Log.push_back("mash1"); }
  void HandleSecondaryAction2Input() override { Log.push_back("mash2"); }
  void OnStart() override { Log.push_back("OnStart"); }
  void OnStartEnding() override { Log.push_back("OnStartEnding"); }
  void OnEnd() override { Log.push_back("OnEnd"); }
  void OnMainActionInput(EInputEvent E) override { Log.push_back(E == IE_Pressed ? "OnMain+" : "OnMain-"); }
  void OnHorizontalAxisInput(float V) override {
    if (V != 0.f) Log.push_back("OnAxis");
  }
  void OnVerticalAxisInput(float) override { Log.push_back("OnVertical"); }
  void OnSecondaryAction1Input() override { Log.push_back("OnMash1"); }
  void OnSecondaryAction2Input() override { Log.push_back("OnMash2"); }
};
}  // namespace

QB_IMPLEMENT_CLASS(UQTEOwnerProbe, "/Script/QuarbeltTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestQTE, "/Script/QuarbeltTest", CLASS_None) {}

namespace {
class QTE : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(M.OpenStandalone("DevIsland_Lvl"));
    PC = M.GetWorld()->GetFirstPlayerController();
    ASSERT_TRUE(PC && PC->IsLocalController());
    PC->SetInputSource(Src);
    Owner = NewObject<UQTEOwnerProbe>(PC);
    BindQTEInput(*PC->GetInputComponent(), Owner, [this] { return Owner->Current.Get(); });
  }

  // The owner's road: create, bind, tune, InitQTE; after StartFrames on screen and started.
  template <class T>
  T* Begin(UClass* Class, const std::function<void(T&)>& Tune = {}) {
    auto* W = Cast<T>(UUserWidget::CreateWidgetInstance(*PC, Class));
    if (!W) return nullptr;
    // The test reads it after it has finished, when nothing else holds it.
    W->AddToRoot();
    Held.emplace_back(W);
    W->OnQTEFinish.AddUniqueDynamic(Owner, &UQTEOwnerProbe::OnFinish);
    W->OnQTEStep.AddUniqueDynamic(Owner, &UQTEOwnerProbe::OnStep);
    if (Tune) Tune(*W);
    W->InitQTE();
    Owner->Current = W;
    FTimerHandle Start;
    M.GetWorld()->GetTimerManager().SetTimer(Start, Owner, [this, Weak = TWeakObjectPtr<UQTEWidget>(W)] {
      UQTEWidget* X = Weak.Get();
      if (!X || Owner->Current.Get() != X) return;
      X->AddToViewport(0);
      X->StartQTE();
    }, StartFrames * Dt, false);
    return W;
  }

  // One frame per character: '1' and '2' the mashing buttons, 'P' the
  // pressure button, 'R' and 'L' the gauge axis, '.' nothing held.
  void Play(const std::string& Keys) {
    for (char K : Keys) {
      Src->ReleaseAll();
      if (K == '1') Src->Press("J");
      if (K == '2') Src->Press("K");
      if (K == 'P') Src->Press("SpaceBar");
      if (K == 'R') Src->Press("Right");
      if (K == 'L') Src->Press("Left");
      M.Tick(Dt);
    }
  }
  void Idle(float Seconds) { Play(std::string(size_t(std::lround(Seconds / Dt)), '.')); }

  void TearDown() override {
    for (auto& W : Held)
      if (UQTEWidget* X = W.Get()) X->RemoveFromRoot();
  }

  FGameMachine M;
  std::vector<TWeakObjectPtr<UQTEWidget>> Held;
  APlayerController* PC = nullptr;
  std::shared_ptr<FScriptedInputSource> Src = std::make_shared<FScriptedInputSource>();
  UQTEOwnerProbe* Owner = nullptr;
  FScriptedRandom Draws;  // every draw 0: targets at their lowest place
  FScopedRandomSource UseDraws{Draws};
};

// One scripted harvest and what it must come to.
template <class T>
struct FQTECase {
  const char* Name;
  std::function<void(T&)> Tune;
  std::string Early;  // keys while the widget waits to start (StartFrames of them)
  std::string Keys;   // keys once it runs; then idle until the result
  std::optional<EQTEResult> Result;  // none: still running
  int32 Steps;
  float Bar;  // the bar's percent at the end
};
}  // namespace

// Reaches the fixture's helpers from the table runner.
class QTETable : public QTE {
 public:
  template <class T>
  void Run(UClass* Class, const FQTECase<T>& C, UProgressBar* (*BarOf)(T&)) {
    SCOPED_TRACE(C.Name);
    Owner->Results.clear();
    Owner->Steps = 0;
    T* W = Begin<T>(Class, C.Tune);
    ASSERT_NE(W, nullptr);
    TWeakObjectPtr<T> Weak(W);
    ASSERT_EQ(C.Early.size(), size_t(StartFrames));
    Play(C.Early);
    ASSERT_TRUE(W->IsStarted);
    EXPECT_EQ(Owner->Steps, 0);  // nothing before the start
    Play(C.Keys);
    Idle(3.f);
    ASSERT_TRUE(Weak.Get());
    EXPECT_EQ(Owner->Steps, C.Steps);
    if (C.Result) {
      EXPECT_EQ(Owner->Results, std::vector<EQTEResult>{*C.Result});
      EXPECT_FALSE(W->IsInViewport());
    } else {
      EXPECT_TRUE(Owner->Results.empty());
      EXPECT_TRUE(W->IsRunning());
    }
    UProgressBar* Bar = BarOf(*W);
    ASSERT_NE(Bar, nullptr);
    EXPECT_NEAR(Bar->GetPercent(), C.Bar, 1e-4f);
    if (UQTEWidget* Cur = Owner->Current.Get()) Cur->RemoveFromParent();
    Owner->Current = nullptr;
    Src->ReleaseAll();
    M.Tick(Dt);
  }
};

TEST_F(QTETable, ButtonMashingAlternatesTheButtonsToFillADrainingBar) {
  auto Quick = [](float Press, float Drain, float Limit) {
    return [=](UWBP_ButtonMashingQTE& W) {
      W.ProgressPercentByAction = Press;
      W.ProgressReductionSpeed = Drain;
      W.TimeLimit = Limit;
      W.EndingTime = 0.5f;
    };
  };
  using FCase = FQTECase<UWBP_ButtonMashingQTE>;
  const FCase Cases[] = {
      {"alternating presses fill the bar", Quick(0.25f, 0.f, 0.f), "....", "1.2.1.2.", EQTEResult::qteSuccess, 4, 1.f},
      // Presses at frames 1, 3, 5, 7 with a sixteenth drained per frame: the
      // fourth takes it past full and success comes before any drain.
      {"a press past full succeeds before the drain", Quick(0.3f, 0.5f, 0.f), "....", "1.2.1.2.",
       EQTEResult::qteSuccess, 4, 1.0125f},
      {"the second button first or a button twice adds nothing", Quick(0.25f, 0.f, 0.f), "....", "2.2.1.1.2.2.",
       std::nullopt, 2, 0.5f},
      {"the drain stops at empty", Quick(0.25f, 1.f, 0.f), "....", "1.", std::nullopt, 1, 0.f},
      {"presses before the start are dropped", Quick(0.25f, 0.f, 0.f), "1.2.", "", std::nullopt, 0, 0.f},
      {"too slow runs out of time", Quick(0.25f, 0.f, 1.f), "....", "1.2.", EQTEResult::qteFailed, 2, 0.5f},
  };
  for (const FCase& C : Cases)
    Run<UWBP_ButtonMashingQTE>(UWBP_ButtonMashingQTE::StaticClass(), C,
                               [](UWBP_ButtonMashingQTE& W) { return W.MashingProgressBar.Get(); });
}

TEST_F(QTETable, MovingGaugeFillsWhileTheCursorStaysOnTheTarget) {
  // A still target at 460..580 (where InitQTE puts it on an 800 track); the
  // cursor jumps to its goal, which moves 100 a frame at full axis. The start
  // frame's tick uses the initial axis of 0.5: the goal is 50.5 when input begins.
  auto Still = [](float Limit) {
    return [=](UWBP_MovingGaugeQTE& W) {
      W.MinimumSpeed = W.MaximumSpeed = 0.f;
      W.PlayerSliderLerpSpeed = 0.f;
      W.PlayerSliderMoveSpeed = 1600.f;
      W.PlayerScoreIncrementSpeed = 1.f;
      W.TimeLimit = Limit;
      W.EndingTime = 0.5f;
    };
  };
  using FCase = FQTECase<UWBP_MovingGaugeQTE>;
  const FCase Cases[] = {
      // At 550.5 after five frames right; sixteen frames on target fill it.
      {"staying on the target fills the bar", Still(0.f), "....", "RRRRR", EQTEResult::qteSuccess, 16, 1.f},
      {"overshooting the target fills nothing", Still(0.f), "....", "RRRRRRRRRR", std::nullopt, 1, 0.0625f},
      {"steering away runs out of time", Still(2.f), "....", "LLLL", EQTEResult::qteFailed, 0, 0.f},
      // The limit comes at the 16th tick (the start frame's included), the
      // 11th on target: that frame still counts, then the event fails.
      {"time runs out before the bar is full", Still(1.f), "....", "RRRRR", EQTEResult::qteFailed, 11, 0.6875f},
      {"steering before the start is dropped", Still(0.f), "RRRR", "", std::nullopt, 0, 0.f},
  };
  for (const FCase& C : Cases)
    Run<UWBP_MovingGaugeQTE>(UWBP_MovingGaugeQTE::StaticClass(), C,
                             [](UWBP_MovingGaugeQTE& W) { return W.GasCollectProgressBar.Get(); });
}

TEST_F(QTETable, PressureGaugeScoresReleasesInsideTheTarget) {
  // The gauge grows 20 a frame while held; every target sits at 100..160 of a
  // 600 area (all draws 0). Five frames held then a release is a hit at
  // exactly the target's left edge; eight frames end at its right edge, a miss.
  auto Tuned = [](float Limit, int32 Misses) {
    return [=](UWBP_PressureGaugeQTE& W) {
      W.PressureSpeed = 320.f;
      W.TimeLimit = Limit;
      W.MissesAllowed = Misses;
      W.EndingTime = 0.5f;
    };
  };
  const std::string Hit = "PPPPP.";
  using FCase = FQTECase<UWBP_PressureGaugeQTE>;
  const FCase Cases[] = {
      {"three hits fill the bar", Tuned(0.f, 3), "....", Hit + Hit + Hit, EQTEResult::qteSuccess, 3, 1.02f},
      {"a release at the target's right edge misses", Tuned(0.f, 3), "....", "PPPPPPPP.", std::nullopt, 0, 0.f},
      {"three misses fail", Tuned(0.f, 3), "....", "PPP.PPP.PPPPPPPP.", EQTEResult::qteFailed, 0, 0.f},
      {"misses between hits do not cost progress", Tuned(0.f, 3), "....", Hit + "PP." + Hit, std::nullopt, 2, 0.68f},
      // Thirty frames reach the area's width and wrap to empty; five more come round to the target.
      {"holding past the area wraps the gauge", Tuned(0.f, 3), "....", std::string(35, 'P') + ".", std::nullopt, 1,
       0.34f},
      {"holding on runs out of time", Tuned(1.f, 3), "....", std::string(20, 'P'), EQTEResult::qteFailed, 0, 0.f},
      {"a press and release before the start are dropped", Tuned(0.f, 3), "PP..", "", std::nullopt, 0, 0.f},
  };
  for (const FCase& C : Cases)
    Run<UWBP_PressureGaugeQTE>(UWBP_PressureGaugeQTE::StaticClass(), C,
                               [](UWBP_PressureGaugeQTE& W) { return W.QTEProgressBar.Get(); });
}

TEST_F(QTE, ContentLayoutsHoldEveryPieceTheirKindMeasures) {
  qb::log::FCapture Log;
  auto* Mash = Begin<UWBP_ButtonMashingQTE>(UWBP_ButtonMashingQTE::StaticClass());
  auto* Gauge = Begin<UWBP_MovingGaugeQTE>(UWBP_MovingGaugeQTE::StaticClass());
  auto* Press = Begin<UWBP_PressureGaugeQTE>(UWBP_PressureGaugeQTE::StaticClass());
  ASSERT_TRUE(Mash && Gauge && Press);
  EXPECT_EQ(Log.Count(), 0u);
  EXPECT_NE(Mash->MashingProgressBar, nullptr);
  EXPECT_TRUE(Gauge->PlayerCursorImage && Gauge->TargetImage && Gauge->GasCollectProgressBar);
  EXPECT_FLOAT_EQ(Gauge->GaugeWidth, 800.f);
  // Placed at (target width + track width) / 2.
  EXPECT_FLOAT_EQ(Gauge->TargetImage->GetRect().X, 460.f);
  EXPECT_TRUE(Press->TargetImageSlot && Press->PressureGaugeImageSlot && Press->PressureBorderSlot);
  EXPECT_FLOAT_EQ(Press->QTEAreaWidth, 600.f);
  EXPECT_EQ(Press->PressureGaugeImageBaseSize, FVector2D(0.f, 50.f));
  EXPECT_EQ(Press->TargetImageBazePosition, FVector2D(100.f, 0.f));
}

TEST_F(QTE, AKindWithoutItsLayoutPiecesRunsSafelyAndNeverSucceeds) {
  for (UClass* Class : {UButtonMashingQTEWidget::StaticClass(), UMovingGaugeQTEWidget::StaticClass(),
                        UPressureGaugeQTEWidget::StaticClass()}) {
    SCOPED_TRACE(Class->GetName());
    Owner->Results.clear();
    UQTEWidget* W = Begin<UQTEWidget>(Class);
    ASSERT_NE(W, nullptr);
    Play("....1.2.PPPPP.RRRR");
    EXPECT_TRUE(W->IsRunning());
    EXPECT_TRUE(Owner->Results.empty());
    W->RemoveFromParent();
  }
}

TEST_F(QTE, MovingTargetTurnsAtTheEndsAndTossesACoinBetween) {
  struct FCase {
    const char* Name;
    float StartX;
    std::vector<float> Fractions;  // the speed's draw, then the coin's
    float Moved;                   // after the first tick, at one unit per frame
    int32 Draws;
  };
  const FCase Cases[] = {
      {"at the left end it turns right without a coin", 0.f, {0.f}, 1.f, 1},
      {"at the right end it turns left even on heads", 680.f, {0.f, 0.9f}, -1.f, 2},
      {"between, tails goes left", 300.f, {0.f, 0.f}, -1.f, 2},
      {"between, heads goes right", 300.f, {0.f, 0.9f}, 1.f, 2},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    FScriptedRandom R;
    for (float F : C.Fractions) R.Push(FScriptedRandom::ForFraction(F));
    FScopedRandomSource Use(R);
    auto* W = Begin<UWBP_MovingGaugeQTE>(UWBP_MovingGaugeQTE::StaticClass(), [](UWBP_MovingGaugeQTE& G) {
      G.MinimumSpeed = G.MaximumSpeed = 16.f;
    });
    ASSERT_NE(W, nullptr);
    Cast<UCanvasPanelSlot>(W->TargetImage->GetSlot())->SetPosition({C.StartX, 0.f});
    Play(std::string(StartFrames, '.'));  // the start frame ticks once
    EXPECT_FLOAT_EQ(W->TargetImage->GetRect().X, C.StartX + C.Moved);
    EXPECT_EQ(R.Drawn(), C.Draws);
    EXPECT_EQ(R.Overruns(), 0);
    W->RemoveFromParent();
  }
}

TEST_F(QTE, InputReachesTheWidgetOnlyWhileItRunsNativeFirst) {
  auto* W = Begin<UTestQTE>(UTestQTE::StaticClass());
  ASSERT_NE(W, nullptr);
  Play("1P2.");  // waiting to start: dropped
  EXPECT_TRUE(W->Log.empty());
  Play("1.2.P.R");
  EXPECT_EQ(W->Log, (std::vector<std::string>{"mash1", "OnMash1", "mash2", "OnMash2", "main+", "OnMain+", "main-",
                                              "OnMain-", "axis", "OnAxis"}));
  W->Log.clear();
  W->EndingTime = 1.f;
  W->TerminateQTE(EQTEResult::qteFailed);
  Play("1.2.P.R");  // ending: dropped
  EXPECT_EQ(W->Log, std::vector<std::string>{"OnStartEnding"});
  Idle(1.f);
  EXPECT_EQ(W->Log, (std::vector<std::string>{"OnStartEnding", "OnEnd"}));
  EXPECT_EQ(Owner->Results, std::vector<EQTEResult>{EQTEResult::qteFailed});
}

TEST_F(QTE, ASecondTerminateRestartsTheEndingAndItsResultIsTheOneReported) {
  auto* Sound = NewObject<USoundWave>(GetTransientPackage(), nullptr, "S_QTETestSuccess");
  auto* W = Begin<UTestQTE>(UTestQTE::StaticClass(), [&](UTestQTE& Q) { Q.SuccessEndSound = Sound; });
  Play("....");
  ASSERT_TRUE(W->IsStarted);
  FAudioDevice::Get().ClearEvents();
  W->TerminateQTE(EQTEResult::qteSuccess);
  Idle(0.5f);
  W->TerminateQTE(EQTEResult::qteFailed);
  Idle(0.75f);  // 1.25 s after the first call, 0.75 after the second
  EXPECT_TRUE(Owner->Results.empty());
  Idle(0.25f);
  EXPECT_EQ(Owner->Results, std::vector<EQTEResult>{EQTEResult::qteFailed});
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "S_QTETestSuccess"), 1u);  // the success only
  EXPECT_EQ(std::count(W->Log.begin(), W->Log.end(), "OnStartEnding"), 2);
  EXPECT_EQ(std::count(W->Log.begin(), W->Log.end(), "OnEnd"), 1);
  // Neither content event that the native code never raises.
  EXPECT_EQ(std::count(W->Log.begin(), W->Log.end(), "OnStart"), 0);
  EXPECT_EQ(std::count(W->Log.begin(), W->Log.end(), "OnVertical"), 0);
  // Finished: later calls report nothing more.
  W->TerminateQTE(EQTEResult::qteSuccess);
  W->EndQTE();
  Idle(2.f);
  EXPECT_EQ(Owner->Results.size(), 1u);
}

TEST_F(QTE, AnEndingTimeOfZeroOrLessFinishesAtOnce) {
  for (float Ending : {0.f, -1.f, std::nanf("")}) {
    SCOPED_TRACE(Ending);
    Owner->Results.clear();
    auto* W = Begin<UWBP_ButtonMashingQTE>(UWBP_ButtonMashingQTE::StaticClass(), [=](UWBP_ButtonMashingQTE& Q) {
      Q.ProgressPercentByAction = 1.f;
      Q.EndingTime = Ending;
    });
    ASSERT_NE(W, nullptr);
    Play("....1");  // full on the press, success on that frame's tick
    EXPECT_EQ(Owner->Results, std::vector<EQTEResult>{EQTEResult::qteSuccess});
    EXPECT_FALSE(W->IsInViewport());
    Idle(2.f);
    EXPECT_EQ(Owner->Results.size(), 1u);
  }
}

// A cancel takes the widget away without a finish (the controller sends the
// failed result itself); the next harvest's widget must be the only one that
// can finish afterwards, whenever the old one was cancelled.
TEST_F(QTE, ACancelledEventNeverEndsTheNextHarvest) {
  enum class EWhen { Waiting, Running, Ending };
  struct FCase {
    const char* Name;
    EWhen When;
    bool bExplicit;  // CancelQTE, else only taken off the screen as the controller does
  };
  const FCase Cases[] = {
      {"removed while waiting to start", EWhen::Waiting, false},
      {"removed while running", EWhen::Running, false},
      {"removed while ending", EWhen::Ending, false},
      {"cancelled while ending", EWhen::Ending, true},
      {"cancelled while waiting to start", EWhen::Waiting, true},
  };
  auto Tune = [](UWBP_ButtonMashingQTE& Q) {
    Q.ProgressPercentByAction = 0.5f;
    Q.ProgressReductionSpeed = 0.f;
    Q.TimeLimit = 0.f;
    Q.EndingTime = 1.f;
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Owner->Results.clear();
    Owner->Steps = 0;
    auto* Old = Begin<UWBP_ButtonMashingQTE>(UWBP_ButtonMashingQTE::StaticClass(), Tune);
    ASSERT_NE(Old, nullptr);
    if (C.When != EWhen::Waiting) Play("....");
    if (C.When == EWhen::Ending) Play("1.2.");  // full: ending for a second
    ASSERT_EQ(Old->isEnding, C.When == EWhen::Ending);
    if (C.bExplicit) Old->CancelQTE();
    Old->RemoveFromParent();
    Owner->Current = nullptr;
    EXPECT_TRUE(Old->IsCancelled());
    const int32 OldSteps = Owner->Steps;

    auto* New = Begin<UWBP_ButtonMashingQTE>(UWBP_ButtonMashingQTE::StaticClass(), Tune);
    Play("....");
    ASSERT_TRUE(New->IsRunning());
    Idle(1.5f);  // the old ending would have run out here
    EXPECT_TRUE(Owner->Results.empty());
    EXPECT_EQ(Owner->Current.Get(), New);
    EXPECT_TRUE(New->IsInViewport());
    // A late start of the old one changes nothing either.
    Old->StartQTE();
    EXPECT_FALSE(Old->IsRunning());

    Play("1.2.");
    Idle(1.f);
    EXPECT_EQ(Owner->Results, std::vector<EQTEResult>{EQTEResult::qteSuccess});
    EXPECT_EQ(Owner->Steps, OldSteps + 2);
    EXPECT_FALSE(Old->IsFinished());
  }
}
