/*
 * Connects to a host, plays until the link closes or the run ends, and turns the way it ended into
 * an exit code. A handler hooked onto the endpoint records the close and its cause in local
 * variables, which the loop and the checks after it read. Those checks run in order: a machine
 * error, then never having connected, then the cause of the close. From the connection attempt on,
 * each way out passes through one helper that shuts down and then flushes the saves.
 */
#include "app/JoinCommand.h"

#include <ostream>

#include "app/FixedStepLoop.h"
#include "app/SessionReport.h"
#include "app/TerminalPlay.h"
#include "engine/core/StringUtil.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/save/SaveGameSystem.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

int RunJoin(const FJoinOptions& O, std::ostream& Out, std::ostream& Err, FTerminalFds Fds) {
  FStopSignals Signals;
  FGameMachine M;
  UGameInstance* GI = M.GetGameInstance();
  if (!GI) {
    Err << "quarbelt join: the game instance could not start" << std::endl;
    return 1;
  }
  auto* Profiles = GI->GetSubsystem<UPlayerProfilSubSystem>();
  if (Profiles && !O.Name.empty()) Profiles->SetPseudo(O.Name);
  // Read back from the profile, so a name stored there is used when none was given on the command
  // line.
  const std::string Name = Profiles ? Profiles->GetPseudo() : O.Name;
  M.OnEvent = [&Out](const std::string& Line) { Out << qb::EscapeControls(Line) << std::endl; };
  auto Finish = [&](int Code) {
    M.Shutdown("left the game");
    FSaveGameSystem::Flush();
    return Code;
  };
  const std::string Options = Name.empty() ? std::string() : FLoginOptions::With("", "Name", Name);
  if (!M.Join(O.Address, std::make_unique<FEnetTransport>(), Options)) {
    Err << "quarbelt join: cannot connect to " << O.Address << " (" << qb::EscapeControls(M.GetError()) << ")"
        << std::endl;
    return Finish(1);
  }
  // Why and how the link to the host ended, on top of what the machine says about it.
  bool bClosed = false;
  std::string CloseReason;
  ENetCloseCause Cause = ENetCloseCause::None;
  FNetEndpoint* Endpoint = M.GetEndpoint();
  // The earlier handler is kept and called last, so whatever was already hooked up still runs. The
  // new one writes to locals by reference, so the link must not outlive this call.
  Endpoint->OnClosed = [Prev = Endpoint->OnClosed, &bClosed, &CloseReason, &Cause](FNetConnection& C,
                                                                                  const std::string& Why) {
    bClosed = true;
    CloseReason = Why;
    Cause = C.GetCloseCause();
    if (Prev) Prev(C, Why);
  };

  FSessionReport Report(M, Out);
  FTerminalPlay Terminal(M, Out, Err, Fds);
  bool bWasConnected = false;
  FFixedStepLoop Loop(O.Frames);
  Loop.Run([&](float Dt) {
    M.Tick(Dt);
    // Latched, because the link may be down again by the time the loop ends. It separates a lost
    // game from one that was never joined.
    bWasConnected = bWasConnected || M.IsConnected();
    Report.Update();
    Terminal.Frame(Dt, Loop.GetSeconds());
    // A close noticed during the tick still gets its report and terminal pass before the loop
    // stops.
    return !bClosed;
  });
  Terminal.End();
  const std::string Reason = qb::EscapeControls(CloseReason);
  if (!M.GetError().empty()) {
    Err << "quarbelt join: " << qb::EscapeControls(M.GetError()) << std::endl;
    return Finish(1);
  }
  // Checked before the close cause, so a goodbye received before connecting still exits with 1. A
  // signal or frame limit that comes before the connection also lands here, with the "no answer"
  // text.
  if (!bWasConnected) {
    Err << "quarbelt join: could not join " << O.Address << ": "
        << (bClosed ? Reason : std::string("no answer before the end of the run")) << std::endl;
    return Finish(1);
  }
  if (bClosed) {
    // Only a host that says goodbye ends the game; a fault, a silence or a lost link is an error.
    switch (Cause) {
      case ENetCloseCause::PeerGoodbye:
        Out << "the host ended the game: " << Reason << std::endl;
        return Finish(0);
      case ENetCloseCause::PeerFault:
        Err << "quarbelt join: the host closed the connection: " << Reason << std::endl;
        break;
      case ENetCloseCause::LinkLost:
        Err << "quarbelt join: lost the host: " << Reason << std::endl;
        break;
      default:
        Err << "quarbelt join: closed the connection to the host: " << Reason << std::endl;
        break;
    }
    return Finish(1);
  }
  if (Loop.WasStoppedBySignal()) Out << "stopping" << std::endl;
  // The code is not needed here; the call is made first so that the last line appears only after
  // the shutdown.
  Finish(0);
  Out << "client stopped" << std::endl;
  return 0;
}
