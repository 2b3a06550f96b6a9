/*
 * Builds a one-line summary of the local player's situation and keeps it drawn at the foot of a
 * terminal. Describe collects the parts that apply now and joins them. FStatusLine puts an FWatch
 * in place of the buffer of each stream it watches; a write through one first clears the line,
 * then goes on to the real buffer. The line itself is written straight to the saved buffer of Out.
 * bShown ties the two sides together: Draw sets it, Clear resets it, and the watches act only
 * while it is set.
 */
#include "app/StatusLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <streambuf>

#include "engine/core/StringUtil.h"
#include "engine/gameframework/Engine.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/runtime/GameMachine.h"
#include "engine/ui/UserWidget.h"
#include "engine/ui/Widgets.h"
#include "engine/world/World.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandInteractibleTooltipWidget.h"
#include "quarbelt/island/IslandInteractorComponent.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/QTEWidgets.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
using StatusLine::LocalController;

// The countdown as the island's main widget writes it: whole seconds rounded up, m:ss.
std::string Clock(float Seconds) {
  // Converting a non-finite float to int is undefined, so such a value reads 0:00. For 75.2 the
  // ceiling is 76, written "1:16"; S % 10 gives the last digit of the seconds because 60 is a
  // multiple of ten.
  const int S = std::isfinite(Seconds) ? std::max(0, int(std::ceil(Seconds))) : 0;
  return std::to_string(S / 60) + ":" + std::to_string(S % 60 / 10) + std::to_string(S % 10);
}

std::string ResourceName(const std::string& Id) {
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  UResourceElement* E = Catalogue ? Catalogue->GetResourceElementById(Id) : nullptr;
  // Falls back to the id when there is no engine, catalogue, element or display name.
  return E && !E->displayName.empty() ? E->displayName : Id;
}

std::string Resources(const AIslandPlayerState& PS) {
  std::string Carried;
  for (const std::string& Id : PS.GetCarriedResource()) Carried += (Carried.empty() ? "" : ", ") + ResourceName(Id);
  // Carried items are listed one by one, duplicates included, while stored ones are counted:
  // "carrying Wood, Wood (2/5) | stored Stone 3".
  std::string Out = "carrying " + (Carried.empty() ? std::string("nothing") : Carried) + " (" +
                    std::to_string(PS.GetCarriedResource().size()) + "/" + std::to_string(PS.GetInventorySize()) + ")";
  std::string Stored;
  for (const FResourceCount& C : PS.GetResourceCounts())
    if (C.Count > 0) Stored += (Stored.empty() ? "" : ", ") + ResourceName(C.ResourceElementId) + " " + std::to_string(C.Count);
  return Out + " | stored " + (Stored.empty() ? std::string("nothing") : Stored);
}

// What the nearest interactible's tooltip says, as its widget shows it.
std::string Nearest(APawn* Pawn) {
  auto* Dino = Cast<AIslandDinoCharacter>(Pawn);
  UIslandInteractorComponent* I = IsValid(Dino) ? Dino->GetInteractorComp() : nullptr;
  AIslandInteractible* Near = I ? I->GetNearestInteractible() : nullptr;
  if (!Near) return {};
  // The interactible's own text stands unless its widget exists and shows something.
  std::string Text = Near->ToolTipText;
  if (UWidgetComponent* Tip = Near->GetTooltipComponent())
    if (auto* W = Cast<UIslandInteractibleTooltipWidget>(Tip->GetUserWidgetObject()); IsValid(W) && W->InteractibleToolTipText)
      if (std::string Shown = W->InteractibleToolTipText->GetText().ToString(); !Shown.empty()) Text = Shown;
  return "[E] " + Text;
}

// A running quick-time event on the screen: its kind, keys and bar.
std::string QuickTimeEvent(UWorld& W) {
  for (UUserWidget* U : FViewport::For(&W).GetWidgets()) {
    auto* Q = Cast<UQTEWidget>(U);
    // The first event that has started and is neither cancelled nor finished is the one described.
    if (!IsValid(Q) || !Q->IsStarted || Q->IsCancelled() || Q->IsFinished()) continue;
    std::string Kind = "QTE";
    UProgressBar* Bar = nullptr;
    if (auto* M = Cast<UButtonMashingQTEWidget>(Q)) {
      Kind = "QTE mash J,K";
      Bar = M->MashingProgressBar.Get();
    } else if (auto* G = Cast<UMovingGaugeQTEWidget>(Q)) {
      Kind = "QTE follow <,>";
      Bar = G->GasCollectProgressBar.Get();
    } else if (auto* P = Cast<UPressureGaugeQTEWidget>(Q)) {
      Kind = "QTE hold/release space";
      Bar = P->QTEProgressBar.Get();
    }
    std::string Out = Kind + " " + (Bar ? StatusLine::Bar(Bar->GetPercent()) : std::string("[?]"));
    return Q->isEnding ? Out + " ending" : Out;
  }
  return {};
}

// Code points of a UTF-8 text, at most Columns of them.
std::string Cut(const std::string& S, int Columns) {
  int Count = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls before a lead byte and never
    // splits a character: two columns of "héllo" keep the three bytes of "hé".
    if ((static_cast<unsigned char>(S[i]) & 0xC0) == 0x80) continue;
    if (Count++ == Columns) return S.substr(0, i);
  }
  return S;
}
}  // namespace

namespace StatusLine {
APlayerController* LocalController(UWorld& W) {
  for (const auto& PC : W.GetPlayerControllers())
    if (IsValid(PC.Get()) && PC->IsLocalController()) return PC.Get();
  return nullptr;
}

std::string Bar(float Fraction, int Width) {
  const float F = std::isfinite(Fraction) ? std::clamp(Fraction, 0.f, 1.f) : 0.f;
  // F is within 0..1, so Full cannot exceed Width and the count of dashes stays at zero or more.
  // 0.42 over 10 cells gives 4 '#', 6 '-' and "42%".
  const int Full = int(std::lround(F * float(Width)));
  return "[" + std::string(size_t(Full), '#') + std::string(size_t(Width - Full), '-') + "] " +
         std::to_string(int(std::lround(F * 100.f))) + "%";
}

std::string Describe(FGameMachine& M) {
  UWorld* W = M.GetWorld();
  if (!W) return {};
  std::vector<std::string> Parts{W->GetMapName().ToString()};
  // A timer paused at zero is left out; one paused above zero is marked, and a running one is
  // shown even at 0:00.
  if (auto* GS = Cast<ACustomGameState>(W->GetGameState()); IsValid(GS) && (!GS->IsTimerPaused() || GS->GetTimer() > 0.f))
    Parts.push_back(Clock(GS->GetTimer()) + (GS->IsTimerPaused() ? " paused" : ""));
  APlayerController* PC = LocalController(*W);
  if (auto* PS = PC ? PC->GetPlayerState<AIslandPlayerState>() : nullptr; IsValid(PS)) {
    Parts.push_back("energy " + std::to_string(PS->GetEnergyCount()));
    Parts.push_back(Resources(*PS));
  }
  if (std::string N = Nearest(PC ? PC->GetPawn() : nullptr); !N.empty()) Parts.push_back(N);
  if (std::string Q = QuickTimeEvent(*W); !Q.empty()) Parts.push_back(Q);
  std::string Out;
  for (const std::string& P : Parts) Out += (Out.empty() ? "" : " | ") + P;
  // Escaped once over the joined text, so every part above is covered and none can move the cursor
  // off the line.
  return qb::EscapeControls(Out);
}
}  // namespace StatusLine

// Passes everything on, wiping the status line before the first byte.
class FStatusLine::FWatch : public std::streambuf {
 public:
  FWatch(FStatusLine& Line, std::streambuf* Target) : Line(Line), Target(Target) {}

 protected:
  // The watch sets up no put area, so single characters come here and blocks go to xsputn; no byte
  // can slip past the wipe in a buffer.
  int overflow(int C) override {
    if (C == traits_type::eof()) return traits_type::not_eof(C);
    Wipe();
    return Target->sputc(char(C));
  }
  std::streamsize xsputn(const char* S, std::streamsize N) override {
    if (N > 0) Wipe();
    return Target->sputn(S, N);
  }
  // A flush adds no text, so the line stays.
  int sync() override { return Target->pubsync(); }

 private:
  void Wipe() {
    if (Line.bShown) Line.Clear();
  }
  FStatusLine& Line;
  std::streambuf* Target;
};

FStatusLine::FStatusLine(std::ostream& Out, std::ostream* Err, int OutFd)
    : FStatusLine(Out, Err, isatty(OutFd) == 1, 0) {
  // Set only after the other constructor has run, which is soon enough: the width is first asked
  // for when drawing.
  this->OutFd = OutFd;
}

FStatusLine::FStatusLine(std::ostream& Out, std::ostream* Err, bool bActive, int Columns)
    : Out(Out), Err(Err), bActive(bActive), FixedColumns(Columns) {
  if (!bActive) return;
  OutTarget = Out.rdbuf();
  OutWatch = std::make_unique<FWatch>(*this, OutTarget);
  Out.rdbuf(OutWatch.get());
  // When both are the same stream one watch is enough; a second would take the first for its
  // target.
  if (Err && Err != &Out) {
    ErrTarget = Err->rdbuf();
    ErrWatch = std::make_unique<FWatch>(*this, ErrTarget);
    Err->rdbuf(ErrWatch.get());
  }
}

FStatusLine::~FStatusLine() {
  if (!bActive) return;
  // The line goes while its buffer is still at hand, then the streams get their own buffers back
  // before the watches are destroyed. Both streams must therefore outlive this object.
  Clear();
  Out.rdbuf(OutTarget);
  if (ErrWatch) Err->rdbuf(ErrTarget);
}

int FStatusLine::Width() const {
  if (FixedColumns > 0) return FixedColumns;
  winsize Ws{};
  // Asked again at each drawing, so a resized window is followed. A reported width of 0 or 1
  // leaves no room for text and falls back to 80.
  if (OutFd >= 0 && ioctl(OutFd, TIOCGWINSZ, &Ws) == 0 && Ws.ws_col > 1) return Ws.ws_col;
  return 80;
}

void FStatusLine::Update(double Now, const std::string& Text) {
  // The pace also holds for a wiped line: drawn at 5.00 and wiped at 5.02, it is not redrawn at
  // 5.05 but is at 5.12.
  if (!bActive || Now - LastDraw < RedrawSeconds) return;
  if (bShown && Text == Drawn) return;
  LastDraw = Now;
  Draw(Text);
}

void FStatusLine::Draw(const std::string& Text) {
  // One column short of the width: a full line would leave the cursor past its end.
  Drawn = Text;
  const std::string Line = "\r" + Cut(Text, Width() - 1) + "\x1b[K";
  // Written through Out, this would pass the watch, which would wipe the old line first.
  OutTarget->sputn(Line.data(), std::streamsize(Line.size()));
  OutTarget->pubsync();
  bShown = true;
}

void FStatusLine::Clear() {
  if (!bActive || !bShown) return;
  bShown = false;
  static const std::string Wipe = "\r\x1b[K";
  OutTarget->sputn(Wipe.data(), std::streamsize(Wipe.size()));
  OutTarget->pubsync();  // before anything goes to the other stream
}
