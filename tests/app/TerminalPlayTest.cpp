// A person at the terminal of a host or client: the status line drawn from
// the player's widgets, keys from the terminal reaching the game, and the
// terminal given back as it was whichever way the run ends.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/HostCommand.h"
#include "app/PlayCommands.h"
#include "app/StatusLine.h"
#include "app/TerminalPlay.h"
#include "app/TerminalRawMode.h"
#include "content/Blueprints/IslandContentClasses.h"
#include "content/Blueprints/QTEContentClasses.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/island/DeliveryTaskWidgets.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "support/NetHarness.h"

namespace {
using qbtest::FNetHarness;

APlayerController* LocalPC(FGameMachine& M) { return M.GetWorld() ? StatusLine::LocalController(*M.GetWorld()) : nullptr; }
AIslandDinoCharacter* DinoOf(FGameMachine& M) {
  APlayerController* PC = LocalPC(M);
  return PC ? Cast<AIslandDinoCharacter>(PC->GetPawn()) : nullptr;
}

// A pseudo-terminal, closed at the end.
struct FPty {
  int Master = -1, Slave = -1;
  FPty() { EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0); }
  ~FPty() {
    if (Master >= 0) close(Master);
    if (Slave >= 0) close(Slave);
  }
  tcflag_t LocalFlags() const {
    termios T{};
    tcgetattr(Slave, &T);
    return T.c_lflag;
  }
};
bool Matches(const std::string& S, const char* Pattern) { return std::regex_match(S, std::regex(Pattern)); }
constexpr tcflag_t Cooked = ICANON | ECHO;
}  // namespace

TEST(TerminalStatusLine, ShowsWhatTheClientsWidgetsShowAsItWalksWithTerminalKeys) {
  FNetHarness H;
  H.Net.SetConditions([] {
    FLinkConditions C;
    C.Latency = 0.04f;
    C.Loss = 0.05f;
    C.Duplicate = 0.05f;
    C.Reorder = 0.05f;
    return C;
  }());
  H.Net.SetSeed(3);
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_NE(C, nullptr);
  ASSERT_TRUE(H.StepUntil([&] { return DinoOf(*C) && LocalPC(*C)->GetPlayerState<AIslandPlayerState>(); }));
  H.Step(30);
  // Keys typed into the terminal's descriptor, read by the local player's own read of its source.
  int Typed[2];
  ASSERT_EQ(pipe(Typed), 0);
  auto Type = [&](const std::string& Bytes) {
    ASSERT_EQ(write(Typed[1], Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
  };
  auto Keys = std::make_shared<FTerminalInputSource>(Typed[0]);
  Keys->HoldWhileRepeating(FTerminalPlay::HeldKeys(), FTerminalPlay::FirstHoldSeconds, FTerminalPlay::RepeatHoldSeconds);
  C->GetGameInstance()->SetLocalInputSource(Keys);
  AIslandDinoCharacter* Mine = DinoOf(*C);
  auto* PS = LocalPC(*C)->GetPlayerState<AIslandPlayerState>();
  auto* OnHost = Cast<AIslandPlayerState>(H.Host->GetNetDriver()->FindActorByGUID(C->GetNetDriver()->GetGUID(PS)));
  ASSERT_NE(OnHost, nullptr);
  EXPECT_TRUE(Matches(StatusLine::Describe(*C), R"(DevIsland_Lvl \| \d:\d\d \| energy 0 \| carrying nothing \(0/3\) \| stored nothing)"))
      << StatusLine::Describe(*C);

  // Walk to the bell typing as a terminal would: a key every other frame (its repeats).
  AActor* Bell = C->GetWorld()->FindActorByName(FName("Bell_Spawn"));
  ASSERT_NE(Bell, nullptr);
  int Frame = 0;
  ASSERT_TRUE(H.StepUntil([&] {
    const FVector D = Bell->GetActorLocation() - Mine->GetActorLocation();
    if (++Frame % 2 == 0) Type(std::string(D.X > 20.f ? "w" : D.X < -20.f ? "s" : "") + (D.Y > 20.f ? "d" : D.Y < -20.f ? "a" : ""));
    return StatusLine::Describe(*C).find("[E] Ring") != std::string::npos;
  }, 900));
  H.Step(60);
  EXPECT_TRUE(Matches(StatusLine::Describe(*C), R"(DevIsland_Lvl \| \d:\d\d \| energy 0 \| carrying nothing \(0/3\) \| stored nothing \| \[E\] Ring)"))
      << StatusLine::Describe(*C);
  // The interaction key rings it, on the host too.
  auto* BellOnHost = Cast<ABP_IslandBell>(H.Host->GetWorld()->FindActorByName(FName("Bell_Spawn")));
  ASSERT_NE(BellOnHost, nullptr);
  Type("e");
  ASSERT_TRUE(H.StepUntil([&] { return BellOnHost->GetTimesRung() == 1; }, 300));

  // The server's changes reach the line as they reach the widgets.
  OnHost->ServerAddEnergy(7);
  OnHost->ServerAddResourceById("wood_r", 3);
  OnHost->ServerTryAddResourceToCarry("iron_r");
  Cast<ACustomGameState>(H.Host->GetWorld()->GetGameState())->ServerStartTimer(75.f);
  H.Step(60);
  EXPECT_EQ(StatusLine::Describe(*C), "DevIsland_Lvl | 1:15 | energy 7 | carrying Iron (1/3) | stored Wood 3 | [E] Ring");

  // A quick-time event on the player's screen, as the controller shows it.
  auto* Q = Cast<UQTEWidget>(UUserWidget::CreateWidgetInstance(*LocalPC(*C), UWBP_ButtonMashingQTE::StaticClass()));
  ASSERT_NE(Q, nullptr);
  Q->InitQTE();
  Q->AddToViewport(0);
  Q->StartQTE();
  Q->ForwardSecondaryAction1();
  Q->ForwardSecondaryAction2();
  H.Step();
  EXPECT_TRUE(Matches(StatusLine::Describe(*C), R"(.* \| \[E\] Ring \| QTE mash J,K \[##--------\] 1\d%)"))
      << StatusLine::Describe(*C);
  Q->RemoveFromParent();
  H.Step();
  EXPECT_EQ(StatusLine::Describe(*C).find("QTE"), std::string::npos);
  C->GetGameInstance()->SetLocalInputSource(nullptr);
  close(Typed[0]);
  close(Typed[1]);
}

TEST(TerminalStatusLine, RedrawsInPlaceAtMostTenTimesASecondAndEventLinesPrintAboveIt) {
  std::ostringstream Out, Err;
  {
    FStatusLine Line(Out, &Err, /*bActive=*/true, /*Columns=*/12);
    Line.Update(0.0, "map | 0:10");
    EXPECT_EQ(Out.str(), "\rmap | 0:10\x1b[K");
    Line.Update(0.05, "map | 0:09");  // too soon
    Line.Update(0.3, "map | 0:09");
    EXPECT_EQ(Out.str(), "\rmap | 0:10\x1b[K\rmap | 0:09\x1b[K");
    Out.str("");
    Line.Update(0.5, "map | 0:09");  // unchanged: not drawn again
    EXPECT_EQ(Out.str(), "");
    Out << "Bob joined" << std::endl;  // wipes the line first
    Err << "a warning\n";              // already wiped
    EXPECT_EQ(Out.str(), "\r\x1b[KBob joined\n");
    EXPECT_EQ(Err.str(), "a warning\n");
    Line.Update(0.55, "map | 0:09");  // wiped: drawn again, cut short of the width
    Line.Update(0.7, "a very long line indeed");
    EXPECT_EQ(Out.str(), "\r\x1b[KBob joined\n\rmap | 0:09\x1b[K\ra very long\x1b[K");
    Out.str("");
    Err << "lost the host\n";  // the other stream wipes it too
    EXPECT_EQ(Out.str(), "\r\x1b[K");
    Line.Update(1.0, "\xc3\xa9t\xc3\xa9 | Ann \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");  // cut by characters, never inside one
    EXPECT_EQ(Out.str(), "\r\x1b[K\r\xc3\xa9t\xc3\xa9 | Ann \xc3\xa9\x1b[K");
    Out.str("");
  }
  EXPECT_EQ(Out.str(), "\r\x1b[K");  // gone at the end
  std::ostringstream Plain;
  {
    FStatusLine Off(Plain, nullptr, /*bActive=*/false, 12);
    Off.Update(1.0, "map");
    Plain << "line\n";
  }
  EXPECT_EQ(Plain.str(), "line\n");
  EXPECT_EQ(StatusLine::Bar(0.43f), "[####------] 43%");
  EXPECT_EQ(StatusLine::Bar(1.7f, 4), "[####] 100%");
  EXPECT_EQ(StatusLine::Bar(std::nanf(""), 2), "[--] 0%");
}

TEST(TerminalRawMode, RawWhileAliveAndGivenBackOnAFatalSignal) {
  FPty Pty;
  ASSERT_EQ(Pty.LocalFlags() & Cooked, Cooked);
  {
    FTerminalRawMode Raw(Pty.Slave);
    EXPECT_TRUE(Raw.IsActive());
    EXPECT_EQ(Pty.LocalFlags() & Cooked, 0u);
    EXPECT_NE(Pty.LocalFlags() & ISIG, 0u);  // Ctrl-C still stops the game
  }
  EXPECT_EQ(Pty.LocalFlags() & Cooked, Cooked);
  // A crash gives it back before the process dies of it.
  pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    FTerminalRawMode Raw(Pty.Slave);
    if (!Raw.IsActive()) _exit(3);
    std::abort();
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFSIGNALED(Status)) << Status;
  EXPECT_EQ(WTERMSIG(Status), SIGABRT);
  EXPECT_EQ(Pty.LocalFlags() & Cooked, Cooked);
  // Not a terminal: nothing changes.
  int Fds[2];
  ASSERT_EQ(pipe(Fds), 0);
  EXPECT_FALSE(FTerminalRawMode(Fds[0]).IsActive());
  close(Fds[0]);
  close(Fds[1]);
}

TEST(TerminalHost, ATerminalIsRawDuringTheRunShowsTheLineAndIsItselfAfterAnEndOrASignal) {
  FHostOptions O;
  O.Map = "DevArena_Lvl";
  O.Port = 0;
  O.Frames = 30;
  for (bool bSignal : {false, true}) {
    SCOPED_TRACE(bSignal ? "stopped by SIGTERM" : "frame limit");
    FPty Pty;
    // Typed before the run; only a raw terminal hands over a line without its newline being read as one.
    const std::string Typed = "`NoSuchCommand\r";
    ASSERT_EQ(write(Pty.Master, Typed.data(), Typed.size()), ssize_t(Typed.size()));
    std::ostringstream Out, Err;
    std::thread Stopper;
    if (bSignal) {
      O.Frames = 0;
      Stopper = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(getpid(), SIGTERM);
      });
    }
    EXPECT_EQ(RunHost(O, Out, Err, {Pty.Slave, Pty.Slave}), 0);
    if (Stopper.joinable()) Stopper.join();
    EXPECT_EQ(Pty.LocalFlags() & Cooked, Cooked);
    const std::string S = Out.str();
    EXPECT_NE(S.find("console: unknown command 'NoSuchCommand'"), std::string::npos) << S;
    EXPECT_NE(S.find("\rDevArena_Lvl"), std::string::npos) << S;
    // The line is wiped before the last words, which end the output whole.
    const std::string After = S.substr(S.rfind("\x1b[K") + 3);
    EXPECT_EQ(After, bSignal ? "stopping\nhost stopped\n" : "host stopped\n") << S;
    EXPECT_EQ(Err.str(), "");
  }
}

TEST(TerminalHost, WithoutATerminalTheOutputIsPlainLinesAsBefore) {
  FHostOptions O;
  O.Map = "DevArena_Lvl";
  O.Port = 0;
  O.Frames = 20;
  int In[2];
  ASSERT_EQ(pipe(In), 0);
  ASSERT_EQ(write(In[1], "w`NoSuchCommand\n", 16), 16);
  int Null = open("/dev/null", O_WRONLY);
  ASSERT_GE(Null, 0);
  std::ostringstream Out, Err;
  EXPECT_EQ(RunHost(O, Out, Err, {In[0], Null}), 0);
  const std::string S = Out.str();
  EXPECT_EQ(S.find('\r'), std::string::npos) << S;
  EXPECT_EQ(S.find('\x1b'), std::string::npos) << S;
  EXPECT_NE(S.find("\nconsole: unknown command 'NoSuchCommand'\n"), std::string::npos) << S;
  EXPECT_EQ(S.substr(S.size() - 13), "host stopped\n");
  close(In[0]);
  close(In[1]);
  close(Null);
}

TEST(TerminalHelp, HostAndJoinListTheKeys) {
  CLI::App App;
  FPlayCommands Play(App);
  for (const char* Cmd : {"host", "join"}) {
    const std::string Help = App.get_subcommand(Cmd)->help();
    for (const char* Line : {"w a s d, arrows", "W A S D           walk and roll", "e                 use the nearest",
                             "j k", "space", "Escape", "`", "Ctrl-C"})
      EXPECT_NE(Help.find(Line), std::string::npos) << Cmd << ": " << Line;
  }
}

// A window for the interface only (the task list) takes the terminal's keys
// at its focused entry: Enter there claims; in play the entry hears nothing.
TEST(TerminalClient, KeysReachTheFocusedEntryOnlyWhileTheInputIsForTheInterface) {
  FNetHarness H;
  H.Net.SetLatency(0.03f);
  ASSERT_TRUE(H.StartHost("DevIsland_Lvl"));
  FGameMachine* C = H.AddClient("?Name=Ann");
  ASSERT_TRUE(C && H.StepUntil([&] { return DinoOf(*C) != nullptr; }));
  FPty Pty;
  std::ostringstream Out, Err;
  FTerminalPlay Terminal(*C, Out, Err, {Pty.Slave, -1});
  ASSERT_TRUE(Terminal.IsRaw());
  APlayerController* PC = LocalPC(*C);
  auto* Entry = Cast<UIslandTaskWidget>(UUserWidget::CreateWidgetInstance(*PC, UIslandTaskWidget::StaticClass()));
  ASSERT_NE(Entry, nullptr);
  Entry->AddToViewport(0);
  Entry->SetIsFocusable(true);
  FViewport::For(C->GetWorld()).SetFocus(Entry);
  ASSERT_EQ(FViewport::For(C->GetWorld()).GetFocusedWidget(), Entry);
  int Claims = 0;
  Entry->OnClaimButtonPressed.AddLambda([&](const FGuid&) { ++Claims; });
  auto TypeAndRun = [&](const char* Bytes) {
    ASSERT_EQ(write(Pty.Master, Bytes, strlen(Bytes)), ssize_t(strlen(Bytes)));
    for (int i = 0; i < 30; ++i) {
      H.Step();
      Terminal.Frame(FNetHarness::Dt, 0.0);
    }
  };
  TypeAndRun("\r");
  EXPECT_EQ(Claims, 0);  // in play, Enter is the game's
  PC->SetInputMode(EInputMode::UIOnly);
  TypeAndRun("\r");
  EXPECT_EQ(Claims, 1);
  TypeAndRun("x");
  EXPECT_EQ(Claims, 1);
  Terminal.End();
}
