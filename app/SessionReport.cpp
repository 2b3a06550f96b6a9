#include "app/SessionReport.h"

#include <cmath>
#include <ostream>

#include "engine/core/StringUtil.h"
#include "engine/runtime/GameMachine.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"

namespace {
APlayerState* LocalPlayerState(UWorld* W) {
  for (const auto& P : W->GetPlayerControllers())
    if (APlayerController* PC = P.Get(); PC && PC->IsLocalController()) return PC->GetPlayerState();
  return nullptr;
}

// A name between quotes that cannot close them early or draw on the terminal.
std::string Quoted(const std::string& S) {
  std::string Inner;
  for (char c : S) {
    if (c == '"' || c == '\\') Inner += '\\';
    Inner += c;
  }
  return "\"" + qb::EscapeControls(Inner) + "\"";
}
}  // namespace

std::string DescribeProfile(const FPlayerProfil& P) {
  const FSkinPlayerDTO& S = P.SkinProfile;
  std::string Out = Quoted(P.Pseudo) + " wears " + qb::EscapeControls(S.BodySkinId) + ", " +
                    qb::EscapeControls(S.HeadSkinId);
  if (!S.HeadAccessoryId.empty()) Out += ", " + qb::EscapeControls(S.HeadAccessoryId);
  if (!S.BodyAccessoryId.empty()) Out += ", " + qb::EscapeControls(S.BodyAccessoryId);
  return Out;
}

void FCountdownWatch::Reset() {
  bRunning = false;
  LastShown = INT_MAX;
}

void FCountdownWatch::OnValue(float Seconds) {
  if (!std::isfinite(Seconds)) return;
  if (!bRunning) {
    // A value while stopped is either a new start or the zero an end leaves.
    if (!(Seconds > 0)) return;
    bRunning = true;
    LastShown = INT_MAX;
  }
  // A client may run a little past zero before the end reaches it: not shown.
  if (!(Seconds > 0)) return;
  const int Whole = int(std::ceil(Seconds));
  if (Whole >= LastShown) return;  // a correction may bounce up a hair
  LastShown = Whole;
  Out << "countdown " << Whole << std::endl;
}

void FCountdownWatch::OnFrame(bool bPaused, float Seconds) {
  if (!bRunning || !bPaused) return;
  bRunning = false;
  if (Seconds > 0)
    Out << "countdown paused at " << int(std::ceil(Seconds)) << std::endl;
  else
    Out << "countdown ended" << std::endl;
}

FSessionReport::FSessionReport(FGameMachine& InMachine, std::ostream& InOut)
    : Machine(InMachine), Out(InOut), Countdown(InOut) {}

FSessionReport::~FSessionReport() { Unwatch(); }

void FSessionReport::Unwatch() {
  if (ACustomGameState* GS = GameState.Get()) GS->OnTimerUpdated.Remove(TimerHandle);
  GameState = nullptr;
  TimerHandle = {};
}

void FSessionReport::Watch(ACustomGameState* GS) {
  Unwatch();
  Countdown.Reset();
  if (!GS) return;
  GameState = GS;
  TimerHandle = GS->OnTimerUpdated.AddLambda([this](float Seconds) { Countdown.OnValue(Seconds); });
}

void FSessionReport::Update() {
  UWorld* W = Machine.GetWorld();
  if (W != World.Get()) {
    World = W;
    Unwatch();
    Countdown.Reset();
  }
  if (!W) return;
  // A client's game state arrives some frames after its map.
  auto* GS = Cast<ACustomGameState>(W->GetGameState());
  if (GS != GameState.Get()) Watch(GS);
  if (!GS) return;
  Countdown.OnFrame(GS->IsTimerPaused(), GS->GetTimer());
  ReportPlayers(GS);
}

void FSessionReport::ReportPlayers(ACustomGameState* GS) {
  APlayerState* Own = LocalPlayerState(GS->GetWorld());
  if (!Own) return;  // until then we could not tell ourselves apart
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates()) {
    if (PS == Own || PS->GetPlayerProfil().Pseudo.empty()) continue;
    std::string Line = DescribeProfile(PS->GetPlayerProfil());
    std::string& Last = Players[PS->GetPlayerId()];
    if (Last == Line) continue;
    Last = Line;
    Out << "player " << Line << std::endl;
  }
}
