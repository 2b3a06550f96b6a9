/*
 * Runs the game headless from a start map, feeding it keys and printing each change it sees. The
 * script text becomes a list of steps first, so a malformed script ends the run with code 2 before
 * any machine is built. In the fixed-step loop the script player acts, the machine ticks, and then
 * the map and top menu are compared with those last printed. Session search answers reach the
 * player through a callback, and some of its steps wait on them. The machine is shut down before
 * saves are flushed, also when the start map cannot be opened.
 */
#include "app/MenuCommand.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "app/FixedStepLoop.h"
#include "app/SessionReport.h"
#include "engine/core/InputLimits.h"
#include "engine/core/PlatformMisc.h"
#include "engine/core/StringUtil.h"
#include "engine/gameframework/GameStateBase.h"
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
namespace {
// The cast matters because std::isalnum is undefined for negative char values. An empty name is
// refused, so "until:map:" with nothing after it fails.
bool IsName(const std::string& S) {
  if (S.empty()) return false;
  for (char c : S)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}
}  // namespace

// On refusal Out still holds the steps read before the bad token, so test the returned text before
// using it.
std::string Parse(const std::string& Script, std::vector<FMenuKeyStep>& Out) {
  Out.clear();
  std::string Text = Script;
  // With commas turned into spaces, stream extraction splits on both and skips runs of them:
  // "Enter,,Left" gives two steps.
  for (char& c : Text)
    if (c == ',') c = ' ';
  std::istringstream In(Text);
  for (std::string Tok; In >> Tok;) {
    FMenuKeyStep S;
    if (Tok.rfind("wait:", 0) == 0) {
      S.Kind = FMenuKeyStep::EKind::Wait;
      char* End = nullptr;
      S.Seconds = std::strtod(Tok.c_str() + 5, &End);
      // The first test catches "wait:" with no number and the second catches trailing text such as
      // "wait:2s". Writing !(x >= 0) also refuses NaN, which fails every comparison, and the upper
      // bound refuses infinity.
      if (End == Tok.c_str() + 5 || *End || !(S.Seconds >= 0) || S.Seconds > 1e5)
        return "'" + qb::Excerpt(Tok) + "' is not wait:SECONDS";
    } else if (Tok == "until:listed") {
      S.Kind = FMenuKeyStep::EKind::UntilListed;
    } else if (Tok == "until:list") {
      S.Kind = FMenuKeyStep::EKind::UntilList;
    } else if (Tok.rfind("until:map:", 0) == 0) {
      S.Kind = FMenuKeyStep::EKind::UntilMap;
      S.Key = Tok.substr(10);
      if (!IsName(S.Key)) return "'" + qb::Excerpt(Tok) + "' is not until:map:MAP";
    } else if (Tok.rfind("until:players:", 0) == 0) {
      S.Kind = FMenuKeyStep::EKind::UntilPlayers;
      const std::string N = Tok.substr(14);
      // The order counts: at most two characters, all digits, and only then stoi, which so can
      // neither throw nor overflow. "07" gives 7; "0" and "00" are refused by the last test.
      if (N.empty() || N.size() > 2 || !std::all_of(N.begin(), N.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          (S.Players = std::stoi(N)) < 1)
        return "'" + qb::Excerpt(Tok) + "' is not until:players:N (N from 1 to 99)";
    } else if (Tok.rfind("until:", 0) == 0 || (Tok.rfind("wait", 0) == 0 && Tok.find(':') != std::string::npos)) {
      // Must come after the known "until:" forms, since its prefix matches them too. A misspelling
      // such as "waits:3" also lands here, while a plain "wait" has no colon and is taken as a key
      // name.
      return "'" + qb::Excerpt(Tok) + "' is no step (until:listed, until:list, until:map:MAP, until:players:N, wait:SECONDS)";
    } else {
      if (!IsName(Tok)) return "'" + qb::Excerpt(Tok) + "' is not a key name";
      S.Key = Tok;
    }
    // Tested before the push, so exactly MaxSteps steps are accepted and the next one is refused.
    if (Out.size() >= MaxSteps) return "more than " + std::to_string(MaxSteps) + " steps";
    Out.push_back(std::move(S));
  }
  return {};
}

// Out is cleared only once the file has been read, so a failed read leaves the caller's text as it
// was.
std::string ReadFile(const std::string& File, std::string& Out) {
  // A script is a few lines; anything near this size is not one.
  static const FInputLimits ScriptLimits{64 * 1024, 1};
  std::string Text, Why;
  if (ScriptLimits.ReadFile(File, Text, Why) != EInputRead::Ok) return "'" + qb::Excerpt(File) + "': " + Why;
  Out.clear();
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    if (size_t Hash = Line.find('#'); Hash != std::string::npos) Line.resize(Hash);
    Out += Line;
    // Stands in for the line break; without it the last key of one line would fuse with the first
    // of the next.
    Out += ' ';
  }
  return {};
}
}  // namespace MenuKeys

namespace {
// The menu on top of the first local player's menu HUD, by class.
std::string TopMenuName(FGameMachine& M) {
  // A missing world, controller, menu HUD or widget all end in "none", so a closed menu shows up
  // as a change too.
  UWorld* W = M.GetWorld();
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
  auto* H = PC ? Cast<AMenuHUD>(PC->GetHUD()) : nullptr;
  UMenuWidget* Top = H ? H->GetTopWidget() : nullptr;
  return IsValid(Top) ? Top->GetClass()->GetName() : std::string("none");
}

// Plays the key script into a scripted source, one step after the other.
class FKeyScriptPlayer {
 public:
  // Holds the machine by reference, so M must outlive the player.
  FKeyScriptPlayer(std::vector<FMenuKeyStep> Steps, std::shared_ptr<FScriptedInputSource> Src, FGameMachine& M)
      : Steps(std::move(Steps)), Src(std::move(Src)), M(M) {}
  // An empty answer still counts in Lists, which lets "until:list" pass, but does not set bListed.
  // bListed is never cleared, so after one successful search every later "until:listed" passes at
  // once.
  void OnSessionList(size_t Count) {
    ++Lists;
    if (Count) bListed = true;
  }
  // Handles at most one thing per call: a release, a pause, or a step. For "Enter Left", one frame
  // presses Enter, the next releases it, about six more at 60 Hz use up the 0.1 s, and then Left
  // goes down.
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
    // Tested after the release above, so the script's last key is let go as well. A finished
    // script does not end the run.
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
        // The baseline is taken on the step's first frame, so earlier answers do not count: with
        // Lists at 3 on arrival, the step passes at 4. Going back to -1 lets a later "until:list"
        // take a fresh baseline.
        if (ListsAtStep < 0) ListsAtStep = Lists;
        if (Lists > ListsAtStep) {
          ListsAtStep = -1;
          ++Next;
        }
        break;
      case FMenuKeyStep::EKind::UntilMap: {
        UWorld* W = M.GetWorld();
        // PC stays null on any other map, so the one test below covers both the map and its
        // screen.
        APlayerController* PC = W && W->GetMapName() == FName(S.Key) ? W->GetFirstPlayerController() : nullptr;
        if (PC && IsValid(PC->GetHUD())) ++Next;
        break;
      }
      case FMenuKeyStep::EKind::UntilPlayers: {
        UWorld* W = M.GetWorld();
        AGameStateBase* GS = W ? W->GetGameState() : nullptr;
        if (IsValid(GS) && GS->PlayerArray.size() >= size_t(S.Players)) ++Next;
        break;
      }
    }
  }

 private:
  std::vector<FMenuKeyStep> Steps;
  std::shared_ptr<FScriptedInputSource> Src;
  FGameMachine& M;
  size_t Next = 0;
  std::string Held;
  // Seconds left before the next step may start, used both for the pause after a key and for
  // "wait:".
  double Rest = 0;
  int Lists = 0;
  int ListsAtStep = -1;
  bool bListed = false;
};

}  // namespace

// Returns 2 for a bad script, 1 when the game or its map cannot start, and 0 otherwise, also when
// stopped by a signal.
int RunMenu(const FMenuOptions& O, std::ostream& Out, std::ostream& Err) {
  std::vector<FMenuKeyStep> Steps;
  std::string ScriptText = O.Keys;
  if (!O.KeysFile.empty())
    if (std::string Why = MenuKeys::ReadFile(O.KeysFile, ScriptText); !Why.empty()) {
      Err << "quarbelt menu: --keys-file: " << Why << std::endl;
      return 2;
    }
  if (std::string Why = MenuKeys::Parse(ScriptText, Steps); !Why.empty()) {
    Err << "quarbelt menu: " << (O.KeysFile.empty() ? "--keys" : "--keys-file") << ": " << Why << std::endl;
    return 2;
  }
  FStopSignals Signals;
  // The loop ends on an exit request, so one left over from before must not be seen.
  FGenericPlatformMisc::ClearExitRequest();
  FGameMachine M;
  auto* GI = Cast<UQuarbeltGameInstance>(M.GetGameInstance());
  if (!GI) {
    Err << "quarbelt menu: the game instance could not start" << std::endl;
    return 1;
  }
  auto* Profiles = GI->GetSubsystem<UPlayerProfilSubSystem>();
  // Set before the first profile line is printed below, so that line already carries the new name.
  if (Profiles && !O.Name.empty()) Profiles->SetPseudo(O.Name);
  M.OnEvent = [&Out](const std::string& Line) { Out << qb::EscapeControls(Line) << std::endl; };
  M.SetNetwork([] { return std::make_unique<FEnetTransport>(); }, "0.0.0.0:" + std::to_string(O.Port));
  // The name is read at each travel, not captured once, so a change made in the menus counts for
  // the next join.
  M.ClientTravelOptions = [Profiles] {
    const std::string Name = Profiles ? Profiles->GetPseudo() : std::string();
    return Name.empty() ? std::string() : FLoginOptions::With("", "Name", Name);
  };

  // Created in terminal mode too, because the script player needs a source; its presses then go to
  // one the game does not read.
  auto Scripted = std::make_shared<FScriptedInputSource>();
  if (O.bTerminal)
    GI->SetLocalInputSource(std::make_shared<FTerminalInputSource>(0));
  else
    GI->SetLocalInputSource(Scripted);
  FKeyScriptPlayer Script(std::move(Steps), Scripted, M);

  GI->OnSessionListUpdate.AddLambda([&Out, &Script](const std::vector<FBlueprintSessionResult>& Found) {
    Out << "sessions: " << Found.size() << std::endl;
    for (const auto& S : Found)
      Out << "session \"" << qb::EscapeControls(S.HostName) << "\" on " << qb::EscapeControls(S.MapName) << ", "
          << S.CurrentPlayers << "/" << S.MaxPlayers << " players, at " << qb::EscapeControls(S.Address) << ", ping "
          << S.PingMs << " ms" << std::endl;
    Script.OnSessionList(Found.size());
  });
  // What this player is saved as: at the start, and each time it is stored.
  if (Profiles) {
    Out << "profile " << DescribeProfile(Profiles->GetPlayerProfil()) << std::endl;
    Profiles->OnPlayerProfil.AddLambda([&Out](FPlayerProfil P) { Out << "profile " << DescribeProfile(P) << std::endl; });
  }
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
  // Starts as the map just announced, so the loop prints a map line only after a change.
  FName LastMap(Map);
  FFixedStepLoop Loop(O.Frames);
  Loop.Run([&](float Dt) {
    // Keys go in before the tick, so a press is down for one whole tick before the next frame
    // releases it.
    Script.Frame(Dt);
    M.Tick(Dt);
    Report.Update();
    if (UWorld* W = M.GetWorld(); W && W->GetMapName() != LastMap) {
      LastMap = W->GetMapName();
      Out << "on " << LastMap.ToString() << std::endl;
    }
    // LastMenu starts empty, so the first frame prints a menu line even when the answer is "none".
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
