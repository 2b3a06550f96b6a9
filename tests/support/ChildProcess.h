#pragma once
// A child process for end-to-end tests: started with posix_spawn, its stdout
// and stderr captured through pipes, waited for with a deadline and killed
// when it runs past it, so a hung child never hangs the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qbtest {
class FChildProcess {
 public:
  using FClock = std::chrono::steady_clock;

  FChildProcess() = default;
  FChildProcess(const FChildProcess&) = delete;
  FChildProcess& operator=(const FChildProcess&) = delete;
  ~FChildProcess() {
    Kill();
    for (int& Fd : Fds)
      if (Fd >= 0) ::close(Fd), Fd = -1;
  }

  // Args[0] is the program path. Env entries ("KEY=value") replace or add to this process's environment.
  bool Start(const std::vector<std::string>& Args, const std::vector<std::string>& Env = {}) {
    int OutPipe[2], ErrPipe[2];
    if (::pipe(OutPipe) != 0) return false;
    if (::pipe(ErrPipe) != 0) {
      ::close(OutPipe[0]), ::close(OutPipe[1]);
      return false;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, OutPipe[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, ErrPipe[1], 2);
    for (int Fd : {OutPipe[0], OutPipe[1], ErrPipe[0], ErrPipe[1]}) posix_spawn_file_actions_addclose(&Actions, Fd);

    std::vector<std::string> EnvStrings = Env;
    for (char** E = environ; E && *E; ++E) {
      std::string Entry = *E;
      std::string Key = Entry.substr(0, Entry.find('='));
      bool bOverridden = false;
      for (const std::string& O : Env) bOverridden |= O.compare(0, Key.size() + 1, Key + "=") == 0;
      if (!bOverridden) EnvStrings.push_back(Entry);
    }
    std::vector<char*> Argv, Envp;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const std::string& E : EnvStrings) Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    const int Rc = posix_spawn(&Pid, Args[0].c_str(), &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    ::close(OutPipe[1]);
    ::close(ErrPipe[1]);
    Fds[0] = OutPipe[0];
    Fds[1] = ErrPipe[0];
    for (int Fd : Fds) ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
    if (Rc != 0) {
      Pid = -1;
      return false;
    }
    return true;
  }

  // Reads what the child wrote, waiting up to WaitMs for something; notes its exit.
  void Pump(int WaitMs) {
    pollfd P[2];
    int N = 0;
    for (int Fd : Fds)
      if (Fd >= 0) P[N++] = {Fd, POLLIN, 0};
    if (N > 0) ::poll(P, nfds_t(N), WaitMs);
    char Buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (Fds[i] < 0) continue;
      for (;;) {
        const ssize_t Got = ::read(Fds[i], Buf, sizeof(Buf));
        if (Got > 0) {
          (i == 0 ? Out : Err).append(Buf, size_t(Got));
          continue;
        }
        if (Got == 0) ::close(Fds[i]), Fds[i] = -1;  // the child closed it
        break;
      }
    }
    if (Pid > 0 && !bExited) {
      int Status = 0;
      if (::waitpid(Pid, &Status, WNOHANG) == Pid) {
        bExited = true;
        ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
      }
    }
  }

  // Pumps until Needle shows in stdout, the child ends or the deadline passes.
  bool WaitForOutput(const std::string& Needle, FClock::time_point Deadline) {
    while (Out.find(Needle) == std::string::npos && !IsDone() && FClock::now() < Deadline) Pump(20);
    return Out.find(Needle) != std::string::npos;
  }

  // Exited and both pipes drained.
  bool IsDone() const { return Pid <= 0 || (bExited && Fds[0] < 0 && Fds[1] < 0); }

  void Kill() {
    if (Pid > 0 && !bExited) {
      ::kill(Pid, SIGKILL);
      int Status = 0;
      ::waitpid(Pid, &Status, 0);
      bExited = true;
      bKilled = true;
      ExitCode = -1;
    }
  }

  void Signal(int Sig) {
    if (Pid > 0 && !bExited) ::kill(Pid, Sig);
  }

  bool WasKilled() const { return bKilled; }
  // -1 while running, when killed or ended by a signal.
  int GetExitCode() const { return ExitCode; }
  const std::string& GetOut() const { return Out; }
  const std::string& GetErr() const { return Err; }

  // Pumps every child until all are done; kills those still running at the deadline.
  static void WaitAll(const std::vector<FChildProcess*>& Children, FClock::time_point Deadline) {
    auto AllDone = [&] {
      for (auto* C : Children)
        if (!C->IsDone()) return false;
      return true;
    };
    while (!AllDone() && FClock::now() < Deadline)
      for (auto* C : Children) C->Pump(10);
    for (auto* C : Children) {
      C->Kill();
      C->Pump(0);
    }
  }

 private:
  pid_t Pid = -1;
  int Fds[2] = {-1, -1};
  bool bExited = false;
  bool bKilled = false;
  int ExitCode = -1;
  std::string Out, Err;
};
}  // namespace qbtest
