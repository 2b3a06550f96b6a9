/*
 * Runs media players through time. Opening a source only marks the player Opening and lists it; a
 * later tick validates the source, reports the result and from then on moves the clock.
 * OpenPlayers is one list for the whole process and holds weak pointers, so being listed does not
 * keep a player alive. FMediaPlayers::Tick walks a copy of it, gives unowned players to the
 * ticking scope, calls TickPlayback and finally prunes closed or dead entries.
 */
#include "engine/media/MediaPlayer.h"

#include <cmath>
#include <vector>

#include "engine/core/InputLimits.h"

namespace {
std::vector<TWeakObjectPtr<UMediaPlayer>>& OpenPlayers() {
  static std::vector<TWeakObjectPtr<UMediaPlayer>> P;
  return P;
}
}  // namespace

bool UMediaPlayer::OpenSource(UMediaSource* NewSource) {
  if (!IsValid(NewSource)) {
    QB_LOG(Media, Warning, "{}: no media source to open", GetName());
    return false;
  }
  Source = NewSource;
  State = EMediaPlayerState::Opening;
  Time = 0.f;
  // Reopening gives up the old owner, so the next scope to tick the player takes it.
  PlaybackScope = FWeakObjectPtr();
  FMediaPlayers::Add(this);
  return true;
}

void UMediaPlayer::Close() {
  Source = nullptr;
  State = EMediaPlayerState::Closed;
  Time = 0.f;
  PlaybackScope = FWeakObjectPtr();
}

bool UMediaPlayer::Play() {
  // While Opening, the source has not been validated yet, so playing is refused; PlayOnOpen starts
  // it once the open completes.
  if (State == EMediaPlayerState::Closed || State == EMediaPlayerState::Opening) return false;
  if (Time >= GetDuration()) Time = 0.f;  // played out: from the start again
  State = EMediaPlayerState::Playing;
  return true;
}

bool UMediaPlayer::Pause() {
  if (State != EMediaPlayerState::Playing) return false;
  State = EMediaPlayerState::Paused;
  return true;
}

float UMediaPlayer::GetDuration() const {
  UMediaSource* S = Source.Get();
  return S && State != EMediaPlayerState::Closed && std::isfinite(S->Duration) ? std::max(0.f, S->Duration) : 0.f;
}

std::string UMediaPlayer::GetUrl() const {
  UMediaSource* S = Source.Get();
  return S && State != EMediaPlayerState::Closed ? S->GetUrl() : std::string();
}

void UMediaPlayer::TickPlayback(float Delta) {
  if (State == EMediaPlayerState::Opening) {
    UMediaSource* S = Source.Get();
    // Copied before Close clears Source, because the failure broadcast still needs it.
    const std::string Url = S ? S->GetUrl() : std::string();
    const std::string Why = S ? S->Validate() : std::string("the source is gone");
    if (!Why.empty()) {
      QB_LOG(Media, Warning, "{}: cannot open '{}': {}", GetName(), qb::Excerpt(Url), Why);
      Close();
      OnMediaOpenFailed.Broadcast(Url);
      return;
    }
    // The state is settled before the broadcast, so a listener reads the final one and its own
    // changes are not overwritten.
    State = EMediaPlayerState::Stopped;
    if (PlayOnOpen) State = EMediaPlayerState::Playing;
    // A listener may close or reopen the player; the opening frame plays nothing.
    OnMediaOpened.Broadcast(Url);
    return;
  }
  if (State != EMediaPlayerState::Playing || !(Delta > 0.f) || !std::isfinite(Delta)) return;
  const float Length = GetDuration();
  Time += Delta;
  if (Time < Length) return;
  if (Loop && Length > 0.f) {
    // Keeps the overshoot: with a Length of 10 and Time at 10.5, playback goes on from 0.5.
    // OnEndReached is not sent for a loop.
    Time = std::fmod(Time, Length);
    return;
  }
  // Time rests at Length, which Play recognises as played out and rewinds.
  Time = Length;
  State = EMediaPlayerState::Stopped;
  OnEndReached.Broadcast();
}

void FMediaPlayers::Add(UMediaPlayer* P) {
  auto& All = OpenPlayers();
  // A player reopened before its entry was pruned is still listed, and a second entry would tick
  // it twice a frame.
  for (auto& W : All)
    if (W.Get() == P) return;
  All.emplace_back(P);
}

void FMediaPlayers::Tick(float Delta, const UObject* Scope) {
  auto Snapshot = OpenPlayers();  // listeners may open or close players
  for (auto& W : Snapshot) {
    UMediaPlayer* P = W.Get();
    if (!P || P->IsClosed()) continue;
    if (Scope) {
      // The weak pointer reads null when no scope was set or the old one has died; either way the
      // ticking scope takes over.
      if (!P->PlaybackScope.Get()) P->PlaybackScope = FWeakObjectPtr(const_cast<UObject*>(Scope));
      if (P->PlaybackScope.Get() != Scope) continue;
    }
    P->TickPlayback(Delta);
  }
  // Prunes the live list, not the copy, so players added by listeners during the loop are kept for
  // the next tick.
  std::erase_if(OpenPlayers(), [](const auto& W) {
    UMediaPlayer* P = W.Get();
    return !P || P->IsClosed();
  });
}

int32 FMediaPlayers::NumOpen() {
  int32 N = 0;
  for (auto& W : OpenPlayers())
    if (UMediaPlayer* P = W.Get(); P && !P->IsClosed()) ++N;
  return N;
}

QB_IMPLEMENT_DELEGATE(FOnMediaOpened, QB_PACKAGE_MEDIA, "OpenedUrl")
QB_IMPLEMENT_DELEGATE(FOnMediaOpenFailed, QB_PACKAGE_MEDIA, "FailedUrl")
QB_IMPLEMENT_DELEGATE(FOnMediaPlayerMediaEvent, QB_PACKAGE_MEDIA)
QB_IMPLEMENT_ENUM(EMediaPlayerState, QB_PACKAGE_MEDIA, Closed, Opening, Stopped, Playing, Paused)

QB_IMPLEMENT_CLASS(UMediaPlayer, QB_PACKAGE_MEDIA, CLASS_None) {
  C.Property("PlayOnOpen", &ThisClass::PlayOnOpen);
  C.Property("Loop", &ThisClass::Loop);
  C.Property("OnMediaOpened", &ThisClass::OnMediaOpened, CPF_BlueprintAssignable);
  C.Property("OnMediaOpenFailed", &ThisClass::OnMediaOpenFailed, CPF_BlueprintAssignable);
  C.Property("OnEndReached", &ThisClass::OnEndReached, CPF_BlueprintAssignable);
  C.Property("Source", &ThisClass::Source, CPF_Transient);
  C.Function("OpenSource").Callable();
  C.Function("Close").Callable();
  C.Function("Play").Callable();
  C.Function("Pause").Callable();
  C.Function("IsPlaying").Pure();
  C.Function("GetTime").Pure();
  C.Function("GetDuration").Pure();
}
