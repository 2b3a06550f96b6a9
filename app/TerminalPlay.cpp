/*
 * Lets a person play from a terminal, with one key source shared by the game instance and the
 * console. Each frame passes keys to the widgets, then runs console lines, then updates the status
 * line, which so reflects what the commands did. When raw mode is not active, the game instance's
 * input is left alone.
 */
#include "app/TerminalPlay.h"

#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/runtime/GameMachine.h"
#include "engine/ui/UserWidget.h"
#include "engine/world/World.h"

std::vector<FName> FTerminalPlay::HeldKeys() {
  std::vector<FName> Out;
  for (const char* K : {"W", "A", "S", "D", "Up", "Down", "Left", "Right", "SpaceBar", "LeftShift"})
    Out.emplace_back(K);
  return Out;
}

FTerminalPlay::FTerminalPlay(FGameMachine& M, std::ostream& Out, std::ostream& Err, FTerminalFds Fds)
    : M(M),
      Out(Out),
      Raw(Fds.In),
      Keys(std::make_shared<FTerminalInputSource>(Fds.In)),
      Console(Keys),
      Status(Out, &Err, Fds.Out) {
  if (!Raw.IsActive()) return;
  // A terminal repeats a held key but reports no release, so holding has to be inferred from the
  // repeats.
  Keys->HoldWhileRepeating(HeldKeys(), FirstHoldSeconds, RepeatHoldSeconds);
  if (UGameInstance* GI = M.GetGameInstance()) GI->SetLocalInputSource(Keys);
}

void FTerminalPlay::Frame(float DeltaSeconds, double Now) {
  if (Raw.IsActive()) RouteKeysToFocus();
  Console.Poll(M, Out, DeltaSeconds);
  Status.Update(Now, StatusLine::Describe(M));
}

void FTerminalPlay::RouteKeysToFocus() {
  // Only edges the player's own read made this frame, never an old read's again.
  if (Keys->GetPollCount() == RoutedPoll) return;
  // Noted before the input mode is checked, so edges made during play are not sent to a widget
  // focused later.
  RoutedPoll = Keys->GetPollCount();
  UWorld* W = M.GetWorld();
  APlayerController* PC = W ? StatusLine::LocalController(*W) : nullptr;
  if (!PC || PC->GetInputMode() != EInputMode::UIOnly) return;
  FViewport& V = FViewport::For(W);
  for (FName K : Keys->GetPressedThisFrame()) V.PressKey(K);
  for (FName K : Keys->GetReleasedThisFrame()) V.ReleaseKey(K);
}

void FTerminalPlay::End() {
  Status.Clear();
  if (UGameInstance* GI = M.GetGameInstance(); GI && GI->GetLocalInputSource() == Keys.get())
    GI->SetLocalInputSource(nullptr);
}
