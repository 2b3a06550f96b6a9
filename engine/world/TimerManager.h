#pragma once
// The timer manager: callbacks after a delay or on a period, on a clock of
// its own that only Tick advances (seconds). Each world owns one.
//
// How it behaves:
// - A handle names one armed timer. Ids are process-wide and never reused, so
//   a handle kept after its timer ended never names a later timer.
// - SetTimer arms a timer that first fires FirstDelay seconds from now (Rate
//   when FirstDelay is negative), then every Rate seconds if it loops. Setting
//   through a handle that names a live timer clears that timer first, and the
//   handle gets a fresh id. A Rate of zero or less (or not finite) only clears
//   the timer and invalidates the handle.
// - Tick(dt) moves the clock on by dt, then fires every timer that came due in
//   order of expiry, ties in the order they were armed. A looping timer fires
//   once for every whole period that elapsed, interleaved with the others by
//   expiry, and keeps its phase (next expiry = last expiry + Rate). More than
//   MaxCatchUpCalls in one tick drops the backlog and restarts the period.
// - A timer armed or un-paused from inside a callback is pending until the
//   running Tick ends, so it fires on a later Tick even with a zero delay. Its
//   delay counts from the time that Tick moved the clock to.
// - A callback may clear or re-arm any timer, its own included. While its
//   callback runs, a one-shot timer no longer exists; a looping one is already
//   armed for its next period.
// - A timer bound to an object (member function or weak lambda) is skipped and
//   removed once the object is destroyed (MarkAsGarbage); queries treat it as
//   gone from that moment.
// - A paused timer keeps its remaining time; the clock does not run for it.
#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"

// Names an armed timer; invalid (zero) until a SetTimer fills it.
struct FTimerHandle {
  bool IsValid() const { return Id != 0; }
  void Invalidate() { Id = 0; }
  friend bool operator==(const FTimerHandle& a, const FTimerHandle& b) { return a.Id == b.Id; }

 private:
  friend class FTimerManager;
  friend struct std::hash<FTimerHandle>;
  uint64 Id = 0;
};

template <>
struct std::hash<FTimerHandle> {
  size_t operator()(const FTimerHandle& h) const noexcept { return std::hash<uint64>()(h.Id); }
};

class FTimerManager {
 public:
  // Per timer and tick; past this a looping timer's backlog is dropped.
  static constexpr int32 MaxCatchUpCalls = 10000;

  FTimerManager() = default;
  FTimerManager(const FTimerManager&) = delete;
  FTimerManager& operator=(const FTimerManager&) = delete;

  // Calls Obj->Fn(); skipped and removed once Obj is destroyed. A null or
  // already destroyed Obj arms nothing.
  template <class U, class T>
    requires std::is_base_of_v<T, U> && std::is_base_of_v<UObject, U>
  void SetTimer(FTimerHandle& InOut, U* Obj, void (T::*Fn)(), float Rate, bool bLoop = false,
                float FirstDelay = -1.f) {
    Arm(InOut, MakeBinding(Obj, Fn), Rate, bLoop, FirstDelay);
  }
  // A plain callback.
  void SetTimer(FTimerHandle& InOut, std::function<void()> Fn, float Rate, bool bLoop, float FirstDelay = -1.f);
  // A callback that runs only while Obj lives (a weak lambda).
  void SetTimer(FTimerHandle& InOut, const UObject* Obj, std::function<void()> Fn, float Rate, bool bLoop = false,
                float FirstDelay = -1.f);

  // Fires once on the next Tick (the one after this, if called during a Tick).
  FTimerHandle SetTimerForNextTick(std::function<void()> Fn);
  FTimerHandle SetTimerForNextTick(const UObject* Obj, std::function<void()> Fn);
  template <class U, class T>
    requires std::is_base_of_v<T, U> && std::is_base_of_v<UObject, U>
  FTimerHandle SetTimerForNextTick(U* Obj, void (T::*Fn)()) {
    FTimerHandle H;
    Add(H, MakeBinding(Obj, Fn), 0.f, false, 0.0);
    return H;
  }

  // Clears the timer (if any) and invalidates the handle.
  void ClearTimer(FTimerHandle& Handle);
  // Clears every timer bound to Obj (member functions and weak lambdas).
  void ClearAllTimersForObject(const UObject* Obj);
  // Clears every timer (a world that is going away).
  void ClearAllTimers();

  void PauseTimer(FTimerHandle Handle);
  void UnPauseTimer(FTimerHandle Handle);

  // Armed, whether running, pending or paused.
  bool TimerExists(FTimerHandle Handle) const;
  // Armed and not paused (pending timers count).
  bool IsTimerActive(FTimerHandle Handle) const;
  // Armed during the running Tick and waiting for it to end.
  bool IsTimerPending(FTimerHandle Handle) const;
  bool IsTimerPaused(FTimerHandle Handle) const;
  // Seconds until it fires (frozen while paused); -1 when no such timer.
  float GetTimerRemaining(FTimerHandle Handle) const;
  // Seconds since its current period began; -1 when no such timer.
  float GetTimerElapsed(FTimerHandle Handle) const;
  // The looping period; -1 when no such timer.
  float GetTimerRate(FTimerHandle Handle) const;

  // Moves the clock on and fires what came due. Negative or non-finite deltas count as zero.
  void Tick(float DeltaSeconds);
  double GetTime() const { return Now; }
  bool IsTicking() const { return bInTick; }
  int32 NumTimers() const { return int32(Timers.size()); }

 private:
  enum class EStatus { Active, Pending, Paused };
  struct FBinding {
    bool bHasTarget = false;
    FWeakObjectPtr Target;
    std::function<void()> Fn;
  };
  struct FTimer {
    uint64 Id = 0;
    EStatus Status = EStatus::Active;
    double ExpireTime = 0;  // active and pending
    double Remaining = 0;   // paused
    double Period = 0;      // length of the current period: the first delay, then Rate
    float Rate = 0;
    bool bLoop = false;
    bool bHasTarget = false;
    FWeakObjectPtr Target;
    std::shared_ptr<std::function<void()>> Fn;  // shared: a callback may clear its own timer
    uint64 Order = 0;
    uint64 CatchUpTick = 0;
    int32 CatchUpCalls = 0;
    bool IsDead() const { return bHasTarget && !Target.IsValid(); }
  };
  struct FQueueKey {
    double ExpireTime;
    uint64 Order;
    uint64 Id;
    bool operator<(const FQueueKey& o) const {
      return ExpireTime < o.ExpireTime || (ExpireTime == o.ExpireTime && Order < o.Order);
    }
  };

  template <class U, class T>
  static FBinding MakeBinding(U* Obj, void (T::*Fn)()) {
    FBinding B;
    B.bHasTarget = true;
    B.Target = FWeakObjectPtr(static_cast<const UObject*>(Obj));
    if (Obj) B.Fn = [Obj, Fn] { (static_cast<T*>(Obj)->*Fn)(); };
    return B;
  }
  void Arm(FTimerHandle& InOut, FBinding B, float Rate, bool bLoop, float FirstDelay);
  void Add(FTimerHandle& InOut, FBinding B, float Rate, bool bLoop, double Delay);
  const FTimer* Find(FTimerHandle Handle) const;
  FTimer* Find(FTimerHandle Handle);
  void Remove(uint64 Id);
  void Enqueue(FTimer& T);
  void Schedule(FTimer& T);  // active now, or pending while ticking

  std::unordered_map<uint64, FTimer> Timers;
  std::set<FQueueKey> Queue;
  std::vector<uint64> PendingIds;
  double Now = 0;
  uint64 NextOrder = 0;
  uint64 TickCount = 0;
  bool bInTick = false;
};
