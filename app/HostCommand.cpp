/*
 * Hosts a map over UDP and drives it in real time until the run ends. Every pass ticks the machine
 * first, so the session report, the script and the terminal then work on that frame's result. The
 * script waits for a first joined client, then starts a countdown and travels to another map, each
 * at most once. A failed start of hosting and a normal end both shut the machine down before
 * flushing the saves.
 */
#include "app/HostCommand.h"

#include <cmath>
#include <ostream>

#include "app/FixedStepLoop.h"
#include "app/SessionReport.h"
#include "app/TerminalPlay.h"
#include "engine/core/StringUtil.h"
#include "engine/save/SaveGameSystem.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomGameMode.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

namespace {
// A client counts as joined once it has the map and its controller.
bool AnyClientJoined(FGameMachine& M) {
  UNetDriver* D = M.GetNetDriver();
  if (!D) return false;
  for (UNetConnection* C : D->GetClientConnections())
    if (C->bJoined && C->PlayerController.Get()) return true;
  return false;
}

// The scripted parts of a host's run, timed from the first join.
class FHostScript {
 public:
  FHostScript(const FHostOptions& O, FGameMachine& M, std::ostream& Out) : O(O), M(M), Out(Out) {}

  void Frame(double Now) {
    if (JoinedAt < 0) {
      if (!AnyClientJoined(M)) return;
      JoinedAt = Now;
    }
    if (O.Countdown > 0 && !bCountdownStarted) {
      // Set before the lookup, so a map without a countdown gets one message instead of one per
      // frame.
      bCountdownStarted = true;
      auto* GS = M.GetWorld() ? Cast<ACustomGameState>(M.GetWorld()->GetGameState()) : nullptr;
      if (GS)
        GS->ServerStartTimer(O.Countdown);
      else
        Out << "this map's game state has no countdown" << std::endl;
    }
    // With a join at 12 s and TravelAfter 30, this fires on the first frame at or past 42 s of
    // loop time.
    if (!O.TravelMap.empty() && !bTravelled && Now - JoinedAt >= O.TravelAfter) {
      bTravelled = true;
      auto* GM = M.GetWorld() ? Cast<ACustomGameMode>(M.GetWorld()->GetAuthGameMode()) : nullptr;
      if (GM)
        GM->TravelToMap(O.TravelMap);
      else
        Out << "this map's game mode cannot travel" << std::endl;
    }
  }

 private:
  const FHostOptions& O;
  FGameMachine& M;
  std::ostream& Out;
  // Negative until a client has joined. It is never reset, so the script's clock keeps running if
  // that client leaves.
  double JoinedAt = -1;
  bool bCountdownStarted = false;
  bool bTravelled = false;
};
}  // namespace

int RunHost(const FHostOptions& O, std::ostream& Out, std::ostream& Err, FTerminalFds Fds) {
  FStopSignals Signals;
  FGameMachine M;
  if (!M.GetGameInstance()) {
    Err << "quarbelt host: the game instance could not start" << std::endl;
    return 1;
  }
  // An empty name leaves the profile's own name in place.
  if (!O.Name.empty())
    if (auto* Profiles = M.GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()) Profiles->SetPseudo(O.Name);
  M.OnEvent = [&Out](const std::string& Line) { Out << qb::EscapeControls(Line) << std::endl; };
  const std::string Address = "0.0.0.0:" + std::to_string(O.Port);
  if (!M.Host(O.Map, std::make_unique<FEnetTransport>(), Address)) {
    Err << "quarbelt host: could not host " << O.Map << " on UDP port " << O.Port << ": "
        << qb::EscapeControls(M.GetError().empty() ? "the game did not start" : M.GetError()) << std::endl;
    M.Shutdown();
    FSaveGameSystem::Flush();
    return 1;
  }
  FSessionReport Report(M, Out);
  FHostScript Script(O, M, Out);
  FTerminalPlay Terminal(M, Out, Err, Fds);
  FFixedStepLoop Loop(O.Frames);
  // The frame function returns true on every pass, so only the frame limit or a signal ends a
  // host's run.
  Loop.Run([&](float Dt) {
    M.Tick(Dt);
    Report.Update();
    Script.Frame(Loop.GetSeconds());
    Terminal.Frame(Dt, Loop.GetSeconds());
    return true;
  });
  // Ended while the machine it plays on is still up, and before the closing lines are printed.
  Terminal.End();
  if (Loop.WasStoppedBySignal()) Out << "stopping" << std::endl;
  M.Shutdown("the host closed the game");
  FSaveGameSystem::Flush();
  Out << "host stopped" << std::endl;
  return 0;
}
