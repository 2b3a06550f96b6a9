/*
 * Puts one terminal into raw mode and gets it back out on every route it hooks. The constructor
 * fills the file-scope settings and installs the handlers, which work from those globals alone.
 * RestoreNow is the shared way back, used by the destructor, the handlers and exit; GActive makes
 * repeated calls harmless.
 */
#include "app/TerminalRawMode.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {
// One terminal at a time: the signal handlers can only reach globals.
volatile std::sig_atomic_t GActive = 0;
int GFd = -1;
termios GSaved{}, GRaw{};
bool GAtExitInstalled = false;

// Fatal signals restore the terminal, then die as they would have.
constexpr int FatalSignals[] = {SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE};
struct sigaction GOldFatal[sizeof(FatalSignals) / sizeof(int)];
struct sigaction GOldTstp, GOldCont;

void OnFatal(int Sig) {
  FTerminalRawMode::RestoreNow();
  signal(Sig, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered on return and meets the
  // default action set above.
  raise(Sig);
}

void OnStop(int) {
  FTerminalRawMode::RestoreNow();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) {
  if (GFd < 0) return;
  tcsetattr(GFd, TCSANOW, &GRaw);
  GActive = 1;
  struct sigaction Sa {};
  // OnStop gave SIGTSTP its default action in order to stop, so it must be hooked again for the
  // next Ctrl-Z.
  Sa.sa_handler = OnStop;
  sigemptyset(&Sa.sa_mask);
  sigaction(SIGTSTP, &Sa, nullptr);
}

void Install(int Sig, void (*Fn)(int), struct sigaction* Old) {
  struct sigaction Sa {};
  Sa.sa_handler = Fn;
  sigemptyset(&Sa.sa_mask);
  sigaction(Sig, &Sa, Old);
}
}  // namespace

void FTerminalRawMode::RestoreNow() {
  if (!GActive) return;
  GActive = 0;
  tcsetattr(GFd, TCSANOW, &GSaved);
}

FTerminalRawMode::FTerminalRawMode(int Fd) {
  // GFd is tested first, so a second instance stays inactive and can't overwrite GSaved with
  // settings that are already raw.
  if (GFd >= 0 || !isatty(Fd) || tcgetattr(Fd, &GSaved) != 0) return;
  GRaw = GSaved;
  // ISIG stays set, so Ctrl-C and Ctrl-Z still raise signals.
  GRaw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
  // Enter now arrives as 13, not 10, and Ctrl-S and Ctrl-Q come through as keys.
  GRaw.c_iflag &= ~tcflag_t(IXON | ICRNL);
  GRaw.c_cc[VMIN] = 1;
  GRaw.c_cc[VTIME] = 0;
  if (tcsetattr(Fd, TCSANOW, &GRaw) != 0) return;
  GFd = Fd;
  GActive = 1;
  bActive = true;
  for (size_t i = 0; i < sizeof(FatalSignals) / sizeof(int); ++i) Install(FatalSignals[i], OnFatal, &GOldFatal[i]);
  Install(SIGTSTP, OnStop, &GOldTstp);
  Install(SIGCONT, OnContinue, &GOldCont);
  // An atexit entry can't be withdrawn, so later instances share the first one.
  if (!GAtExitInstalled) {
    GAtExitInstalled = true;
    std::atexit(&FTerminalRawMode::RestoreNow);
  }
}

FTerminalRawMode::~FTerminalRawMode() {
  if (!bActive) return;
  RestoreNow();
  for (size_t i = 0; i < sizeof(FatalSignals) / sizeof(int); ++i) sigaction(FatalSignals[i], &GOldFatal[i], nullptr);
  sigaction(SIGTSTP, &GOldTstp, nullptr);
  sigaction(SIGCONT, &GOldCont, nullptr);
  GFd = -1;
}
