#include "app/JoinCommand.h"

#include <ostream>

#include "app/FixedStepLoop.h"
#include "app/SessionReport.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/save/SaveGameSystem.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

int RunJoin(const FJoinOptions& O, std::ostream& Out, std::ostream& Err) {
  FStopSignals Signals;
  FGameMachine M;
  UGameInstance* GI = M.GetGameInstance();
  if (!GI) {
    Err << "quarbelt join: the game instance could not start" << std::endl;
    return 1;
  }
  auto* Profiles = GI->GetSubsystem<UPlayerProfilSubSystem>();
  if (Profiles && !O.Name.empty()) Profiles->SetPseudo(O.Name);
  const std::string Name = Profiles ? Profiles->GetPseudo() : O.Name;
  M.OnEvent = [&Out](const std::string& Line) { Out << Line << std::endl; };
  auto Finish = [&](int Code) {
    M.Shutdown("left the game");
    FSaveGameSystem::Flush();
    return Code;
  };
  const std::string Options = Name.empty() ? std::string() : FLoginOptions::With("", "Name", Name);
  if (!M.Join(O.Address, std::make_unique<FEnetTransport>(), Options)) {
    Err << "quarbelt join: cannot connect to " << O.Address << " (bad or unknown address)" << std::endl;
    return Finish(1);
  }
  // Why the link to the host ended, on top of what the machine says about it.
  bool bClosed = false;
  std::string CloseReason;
  FNetEndpoint* Endpoint = M.GetEndpoint();
  Endpoint->OnClosed = [Prev = Endpoint->OnClosed, &bClosed, &CloseReason](FNetConnection& C, const std::string& Why) {
    bClosed = true;
    CloseReason = Why;
    if (Prev) Prev(C, Why);
  };

  FSessionReport Report(M, Out);
  bool bWasConnected = false;
  FFixedStepLoop Loop(O.Frames);
  Loop.Run([&](float Dt) {
    M.Tick(Dt);
    bWasConnected = bWasConnected || M.IsConnected();
    Report.Update();
    return !bClosed;
  });
  if (!bWasConnected) {
    Err << "quarbelt join: could not join " << O.Address << ": "
        << (bClosed ? CloseReason : std::string("no answer before the end of the run")) << std::endl;
    return Finish(1);
  }
  if (bClosed) {
    // A host that says goodbye ends the game; one that falls silent is lost.
    const bool bLost = CloseReason == "timed out" || CloseReason == "send failed";
    (bLost ? Err : Out) << (bLost ? "quarbelt join: lost the host: " : "the host ended the game: ") << CloseReason
                        << std::endl;
    return Finish(bLost ? 1 : 0);
  }
  if (Loop.WasStoppedBySignal()) Out << "stopping" << std::endl;
  Finish(0);
  Out << "client stopped" << std::endl;
  return 0;
}
