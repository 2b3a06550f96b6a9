#include "app/MenuCommand.h"

#include <ostream>
#include <sstream>

#include "app/FixedStepLoop.h"
#include "app/SessionReport.h"
#include "engine/core/PlatformMisc.h"
#include "engine/core/StringUtil.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/input/TerminalInputSource.h"
#include "engine/net/EnetTransport.h"
#include "engine/runtime/EngineBoot.h"
#include "engine/runtime/GameMachine.h"
#include "engine/save/SaveGameSystem.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/menus/MenuHUD.h"

namespace MenuKeys {
std::string Parse(const std::string& Script, std::vector<FMenuKeyStep>& Out) {
  Out.clear();
  std::string Text = Script;
  for (char& c : Text)
    if (c == ',') c = ' ';
  std::istringstream In(Text);
  for (std::string Tok; In >> Tok;) {
    FMenuKeyStep S;
    if (Tok.rfind("wait:", 0) == 0) {
      S.Kind = FMenuKeyStep::EKind::Wait;
      char* End = nullptr;
      S.Seconds = std::strtod(Tok.c_str() + 5, &End);
      if (End == Tok.c_str() + 5 || *End || !(S.Seconds >= 0) || S.Seconds > 1e5)
        return "'" + qb::EscapeControls(Tok) + "' is not wait:SECONDS";
    } else if (Tok == "until:listed") {
      S.Kind = FMenuKeyStep::EKind::UntilListed;
    } else if (Tok == "until:list") {
      S.Kind = FMenuKeyStep::EKind::UntilList;
    } else {
      for (char c : Tok)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
          return "'" + qb::EscapeControls(Tok) + "' is not a key name";
      S.Key = Tok;
    }
    Out.push_back(std::move(S));
  }
  return {};
}
}  // namespace MenuKeys

namespace {
// Plays the key script into a scripted source, one step after the other.
class FKeyScriptPlayer {
 public:
  FKeyScriptPlayer(std::vector<FMenuKeyStep> Steps, std::shared_ptr<FScriptedInputSource> Src)
      : Steps(std::move(Steps)), Src(std::move(Src)) {}
  void OnSessionList(size_t Count) {
    ++Lists;
    if (Count) bListed = true;
  }
  void Frame(float Dt) {
    if (!Held.empty()) {
      Src->Release(FName(Held));
      Held.clear();
      Rest = 0.1;  // a release a frame apart, then a breath before the next key
      return;
    }
    if (Rest > 0) {
      Rest -= Dt;
      return;
    }
    if (Next >= Steps.size()) return;
    const FMenuKeyStep& S = Steps[Next];
    switch (S.Kind) {
      case FMenuKeyStep::EKind::Key:
        Src->Press(FName(S.Key));
        Held = S.Key;
        ++Next;
        break;
      case FMenuKeyStep::EKind::Wait:
        Rest = S.Seconds;
        ++Next;
        break;
      case FMenuKeyStep::EKind::UntilListed:
        if (bListed) ++Next;
        break;
      case FMenuKeyStep::EKind::UntilList:
        if (ListsAtStep < 0) ListsAtStep = Lists;
        if (Lists > ListsAtStep) {
          ListsAtStep = -1;
          ++Next;
        }
        break;
    }
  }

 private:
  std::vector<FMenuKeyStep> Steps;
  std::shared_ptr<FScriptedInputSource> Src;
  size_t Next = 0;
  std::string Held;
  double Rest = 0;
  int Lists = 0;
  int ListsAtStep = -1;
  bool bListed = false;
};

// The menu on top of the first local player's menu HUD, by class.
std::string TopMenuName(FGameMachine& M) {
  UWorld* W = M.GetWorld();
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
  auto* H = PC ? Cast<AMenuHUD>(PC->GetHUD()) : nullptr;
  UMenuWidget* Top = H ? H->GetTopWidget() : nullptr;
  return IsValid(Top) ? Top->GetClass()->GetName() : std::string("none");
}
}  // namespace

int RunMenu(const FMenuOptions& O, std::ostream& Out, std::ostream& Err) {
  std::vector<FMenuKeyStep> Steps;
  if (std::string Why = MenuKeys::Parse(O.Keys, Steps); !Why.empty()) {
    Err << "quarbelt menu: --keys: " << Why << std::endl;
    return 2;
  }
  FStopSignals Signals;
  FGenericPlatformMisc::ClearExitRequest();
  FGameMachine M;
  auto* GI = Cast<UQuarbeltGameInstance>(M.GetGameInstance());
  if (!GI) {
    Err << "quarbelt menu: the game instance could not start" << std::endl;
    return 1;
  }
  auto* Profiles = GI->GetSubsystem<UPlayerProfilSubSystem>();
  if (Profiles && !O.Name.empty()) Profiles->SetPseudo(O.Name);
  M.OnEvent = [&Out](const std::string& Line) { Out << qb::EscapeControls(Line) << std::endl; };
  M.SetNetwork([] { return std::make_unique<FEnetTransport>(); }, "0.0.0.0:" + std::to_string(O.Port));
  M.ClientTravelOptions = [Profiles] {
    const std::string Name = Profiles ? Profiles->GetPseudo() : std::string();
    return Name.empty() ? std::string() : FLoginOptions::With("", "Name", Name);
  };

  auto Scripted = std::make_shared<FScriptedInputSource>();
  if (O.bTerminal)
    GI->SetLocalInputSource(std::make_shared<FTerminalInputSource>(0));
  else
    GI->SetLocalInputSource(Scripted);
  FKeyScriptPlayer Script(std::move(Steps), Scripted);

  GI->OnSessionListUpdate.AddLambda([&Out, &Script](const std::vector<FBlueprintSessionResult>& Found) {
    Out << "sessions: " << Found.size() << std::endl;
    for (const auto& S : Found)
      Out << "session \"" << qb::EscapeControls(S.HostName) << "\" on " << qb::EscapeControls(S.MapName) << ", "
          << S.CurrentPlayers << "/" << S.MaxPlayers << " players, at " << qb::EscapeControls(S.Address) << ", ping "
          << S.PingMs << " ms" << std::endl;
    Script.OnSessionList(Found.size());
  });
  GI->OnCreatingSessionFailed.AddLambda([&Out] { Out << "could not create a session" << std::endl; });
  GI->OnTravelFailure.AddLambda([&Out](const std::string& Why) {
    Out << "could not travel: " << qb::EscapeControls(Why) << std::endl;
  });

  const std::string Map = O.Map.empty() ? FEngineBoot::GetDefaultMapName() : O.Map;
  if (Map.empty() || !M.OpenStandalone(Map)) {
    Err << "quarbelt menu: could not open " << (Map.empty() ? std::string("the default map") : Map) << std::endl;
    M.Shutdown();
    FSaveGameSystem::Flush();
    return 1;
  }
  Out << "on " << Map << std::endl;
  FSessionReport Report(M, Out);
  std::string LastMenu;
  FFixedStepLoop Loop(O.Frames);
  Loop.Run([&](float Dt) {
    Script.Frame(Dt);
    M.Tick(Dt);
    Report.Update();
    if (std::string Top = TopMenuName(M); Top != LastMenu) {
      Out << "menu " << Top << std::endl;
      LastMenu = Top;
    }
    return !FGenericPlatformMisc::IsExitRequested();
  });
  if (FGenericPlatformMisc::IsExitRequested()) Out << "leaving the game" << std::endl;
  if (Loop.WasStoppedBySignal()) Out << "stopping" << std::endl;
  M.Shutdown("left the game");
  FSaveGameSystem::Flush();
  Out << "menu stopped" << std::endl;
  return 0;
}
