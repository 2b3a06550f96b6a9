#pragma once
// Plays one media source at a time through the frames of its machine:
// OpenSource starts opening, the next tick reports the opened media
// (OnMediaOpened, or OnMediaOpenFailed) and, with PlayOnOpen, starts playing;
// playback then moves with the tick's time until the source's end
// (OnEndReached), or loops. Close stops and forgets the source at once and
// reports nothing.
//
// Players are often content assets shared by every machine of a process; the
// first machine to tick a player after it opens owns its playback until it
// is closed, so two machines never run one player twice as fast.
#include <string>

#include "engine/media/MediaSource.h"

QB_DYNAMIC_MULTICAST_DELEGATE(FOnMediaOpened, std::string);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnMediaOpenFailed, std::string);
QB_DYNAMIC_MULTICAST_DELEGATE(FOnMediaPlayerMediaEvent);

enum class EMediaPlayerState : uint8 { Closed, Opening, Stopped, Playing, Paused };
QB_DECLARE_ENUM(EMediaPlayerState)

class UMediaPlayer : public UObject {
 public:
  QB_CLASS(UMediaPlayer, UObject)
  bool PlayOnOpen = true;
  bool Loop = false;
  FOnMediaOpened OnMediaOpened;
  FOnMediaOpenFailed OnMediaOpenFailed;
  FOnMediaPlayerMediaEvent OnEndReached;

  // False, with a warning, for no source; a source that cannot be played is
  // refused when the open completes (OnMediaOpenFailed).
  bool OpenSource(UMediaSource* Source);
  void Close();
  bool Play();
  bool Pause();
  bool IsPlaying() const { return State == EMediaPlayerState::Playing; }
  bool IsClosed() const { return State == EMediaPlayerState::Closed; }
  EMediaPlayerState GetState() const { return State; }
  float GetTime() const { return Time; }
  float GetDuration() const;
  std::string GetUrl() const;
  UMediaSource* GetSource() const { return Source.Get(); }

  // Moves this player by DeltaSeconds (the media players' tick calls it).
  void TickPlayback(float DeltaSeconds);

 private:
  friend class FMediaPlayers;
  TObjectPtr<UMediaSource> Source;
  EMediaPlayerState State = EMediaPlayerState::Closed;
  float Time = 0.f;
  FWeakObjectPtr PlaybackScope;  // the machine that ticks it, once one has
};

// Every player that is open, ticked by the machines that own them.
class FMediaPlayers {
 public:
  // Advances the open players of Scope (a machine's game instance): those it
  // owns, and those no machine owns yet, which it then owns. Without a scope,
  // every open player.
  static void Tick(float DeltaSeconds, const UObject* Scope = nullptr);
  static int32 NumOpen();

 private:
  friend class UMediaPlayer;
  static void Add(UMediaPlayer* P);
};
