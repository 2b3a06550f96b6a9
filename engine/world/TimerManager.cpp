/*
 * Runs callbacks when the manager's own clock, Now, reaches their time. Timers holds the records
 * by id, and Queue orders the active ones by expiry. Setting a timer ends in Add, which makes the
 * record and hands it to Schedule; Tick then advances the clock and takes due entries off the
 * front of Queue. Anything scheduled while a tick runs waits in PendingIds until its end. An
 * active timer's queue entry is found by its ExpireTime and Order, so neither may change while it
 * is queued.
 */
#include "engine/world/TimerManager.h"

#include <atomic>
#include <cmath>

#include "engine/core/Log.h"

namespace {
// Ids start at 1, are shared by all managers and are not reused, so an old handle cannot reach a
// newer timer.
uint64 NextTimerId() {
  static std::atomic<uint64> Next{0};
  return ++Next;
}
}  // namespace

void FTimerManager::SetTimer(FTimerHandle& InOut, std::function<void()> Fn, float Rate, bool bLoop,
                             float FirstDelay) {
  FBinding B;
  B.Fn = std::move(Fn);
  Arm(InOut, std::move(B), Rate, bLoop, FirstDelay);
}

void FTimerManager::SetTimer(FTimerHandle& InOut, const UObject* Obj, std::function<void()> Fn, float Rate,
                             bool bLoop, float FirstDelay) {
  FBinding B;
  B.bHasTarget = true;
  B.Target = FWeakObjectPtr(Obj);
  B.Fn = std::move(Fn);
  Arm(InOut, std::move(B), Rate, bLoop, FirstDelay);
}

// Goes straight to Add, since Arm would take the zero rate as a request to clear. The expiry is
// Now, so even a tick of zero seconds fires it.
FTimerHandle FTimerManager::SetTimerForNextTick(std::function<void()> Fn) {
  FTimerHandle H;
  FBinding B;
  B.Fn = std::move(Fn);
  Add(H, std::move(B), 0.f, false, 0.0);
  return H;
}

FTimerHandle FTimerManager::SetTimerForNextTick(const UObject* Obj, std::function<void()> Fn) {
  FTimerHandle H;
  FBinding B;
  B.bHasTarget = true;
  B.Target = FWeakObjectPtr(Obj);
  B.Fn = std::move(Fn);
  Add(H, std::move(B), 0.f, false, 0.0);
  return H;
}

void FTimerManager::Arm(FTimerHandle& InOut, FBinding B, float Rate, bool bLoop, float FirstDelay) {
  if (!std::isfinite(Rate)) {
    QB_LOG(Timer, Warning, "timer rate {} is not a number of seconds; timer cleared", Rate);
    Rate = 0.f;
  }
  if (Rate <= 0.f) {
    ClearTimer(InOut);
    return;
  }
  // A negative (or unusable) first delay means "one period".
  double Delay = FirstDelay >= 0.f && std::isfinite(FirstDelay) ? double(FirstDelay) : double(Rate);
  Add(InOut, std::move(B), Rate, bLoop, Delay);
}

void FTimerManager::Add(FTimerHandle& InOut, FBinding B, float Rate, bool bLoop, double Delay) {
  // Comes before the checks, so a refused call still drops the handle's previous timer and leaves
  // the handle invalid.
  ClearTimer(InOut);
  if (!B.Fn) {
    QB_LOG(Timer, Warning, "timer set without a callback");
    return;
  }
  if (B.bHasTarget && !B.Target.IsValid()) {
    QB_LOG(Timer, Warning, "timer set on an object that is gone");
    return;
  }
  FTimer T;
  T.Id = NextTimerId();
  T.ExpireTime = Now + Delay;
  // Length of the current wait, which GetTimerElapsed counts from. It is the first delay here and
  // becomes Rate once a looping timer fires.
  T.Period = Delay;
  T.Rate = Rate;
  T.bLoop = bLoop;
  T.bHasTarget = B.bHasTarget;
  T.Target = B.Target;
  T.Fn = std::make_shared<std::function<void()>>(std::move(B.Fn));
  InOut.Id = T.Id;
  Schedule(Timers.emplace(T.Id, std::move(T)).first->second);
}

// Queued directly during a tick, a timer with no delay would be due in the same loop, and a
// callback that keeps arming one would never let the tick end.
void FTimerManager::Schedule(FTimer& T) {
  if (bInTick) {
    T.Status = EStatus::Pending;
    PendingIds.push_back(T.Id);
  } else {
    T.Status = EStatus::Active;
    Enqueue(T);
  }
}

void FTimerManager::Enqueue(FTimer& T) {
  // Breaks ties, so timers with equal expiry fire in the order they were queued.
  T.Order = ++NextOrder;
  Queue.insert({T.ExpireTime, T.Order, T.Id});
}

void FTimerManager::Remove(uint64 Id) {
  auto It = Timers.find(Id);
  if (It == Timers.end()) return;
  if (It->second.Status == EStatus::Active) Queue.erase({It->second.ExpireTime, It->second.Order, Id});
  Timers.erase(It);  // a pending id left in PendingIds is skipped when the tick ends
}

const FTimerManager::FTimer* FTimerManager::Find(FTimerHandle H) const {
  if (!H.IsValid()) return nullptr;
  auto It = Timers.find(H.Id);
  return It == Timers.end() || It->second.IsDead() ? nullptr : &It->second;
}

FTimerManager::FTimer* FTimerManager::Find(FTimerHandle H) {
  return const_cast<FTimer*>(static_cast<const FTimerManager*>(this)->Find(H));
}

void FTimerManager::ClearTimer(FTimerHandle& Handle) {
  if (Handle.IsValid()) Remove(Handle.Id);
  Handle.Invalidate();
}

void FTimerManager::ClearAllTimersForObject(const UObject* Obj) {
  if (!Obj) return;
  const FWeakObjectPtr W(Obj);
  // Ids are gathered first because Remove erases from the map being walked.
  std::vector<uint64> Ids;
  for (const auto& [Id, T] : Timers)
    if (T.bHasTarget && T.Target == W) Ids.push_back(Id);
  for (uint64 Id : Ids) Remove(Id);
}

void FTimerManager::ClearAllTimers() {
  std::vector<uint64> Ids;
  for (const auto& [Id, T] : Timers) Ids.push_back(Id);
  for (uint64 Id : Ids) Remove(Id);
}

// A pending timer can be paused too; its id stays in PendingIds and is passed over when the tick
// ends.
void FTimerManager::PauseTimer(FTimerHandle Handle) {
  FTimer* T = Find(Handle);
  if (!T || T->Status == EStatus::Paused) return;
  if (T->Status == EStatus::Active) Queue.erase({T->ExpireTime, T->Order, T->Id});
  T->Remaining = std::max(0.0, T->ExpireTime - Now);
  T->Status = EStatus::Paused;
}

void FTimerManager::UnPauseTimer(FTimerHandle Handle) {
  FTimer* T = Find(Handle);
  if (!T || T->Status != EStatus::Paused) return;
  // A timer due at 10 and paused at 7 keeps 3 seconds; resumed at 20, it is due at 23.
  T->ExpireTime = Now + T->Remaining;
  Schedule(*T);
}

bool FTimerManager::TimerExists(FTimerHandle Handle) const { return Find(Handle) != nullptr; }

// Pending timers count as active here; just paused and missing ones do not.
bool FTimerManager::IsTimerActive(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  return T && T->Status != EStatus::Paused;
}

bool FTimerManager::IsTimerPending(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  return T && T->Status == EStatus::Pending;
}

bool FTimerManager::IsTimerPaused(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  return T && T->Status == EStatus::Paused;
}

float FTimerManager::GetTimerRemaining(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  if (!T) return -1.f;
  // A looping timer still catching up inside a tick is due now, not overdue.
  return float(T->Status == EStatus::Paused ? T->Remaining : std::max(0.0, T->ExpireTime - Now));
}

float FTimerManager::GetTimerElapsed(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  if (!T) return -1.f;
  // For a first delay of 2 with 1.5 seconds remaining, 0.5 has elapsed.
  return float(T->Period) - GetTimerRemaining(Handle);
}

float FTimerManager::GetTimerRate(FTimerHandle Handle) const {
  const FTimer* T = Find(Handle);
  return T ? T->Rate : -1.f;
}

void FTimerManager::Tick(float DeltaSeconds) {
  if (bInTick) {
    QB_LOG(Timer, Error, "Tick called from inside a timer callback; ignored");
    return;
  }
  // Written as a negated comparison so that NaN is caught along with negative deltas; either would
  // spoil Now.
  if (!(DeltaSeconds >= 0.f) || !std::isfinite(DeltaSeconds)) {
    QB_LOG(Timer, Warning, "timer tick with delta {} counted as zero", DeltaSeconds);
    DeltaSeconds = 0.f;
  }
  bInTick = true;
  ++TickCount;
  Now += DeltaSeconds;

  // A looping timer can come round several times here: with Rate 1, due at 1, a clock moving from
  // 0 to 3.5 fires it for 1, 2 and 3 and leaves it due at 4.
  while (!Queue.empty() && Queue.begin()->ExpireTime <= Now) {
    const uint64 Id = Queue.begin()->Id;
    Queue.erase(Queue.begin());
    auto It = Timers.find(Id);
    if (It == Timers.end()) continue;
    FTimer& T = It->second;
    if (T.IsDead()) {
      Timers.erase(It);
      continue;
    }
    // Shares ownership of the function, so it outlives the call even if the callback clears its
    // own timer.
    std::shared_ptr<std::function<void()>> Fn = T.Fn;
    if (T.bLoop) {
      // The first firing in a tick restarts the count, so the catch-up limit applies per tick.
      if (T.CatchUpTick != TickCount) {
        T.CatchUpTick = TickCount;
        T.CatchUpCalls = 0;
      }
      T.Period = T.Rate;
      if (++T.CatchUpCalls > MaxCatchUpCalls) {
        QB_LOG(Timer, Warning, "looping timer fell {} periods behind; dropping the backlog", MaxCatchUpCalls);
        T.ExpireTime = Now + T.Rate;
        // Waiting as pending keeps the timer out of the queue for the rest of this tick.
        T.Status = EStatus::Pending;
        PendingIds.push_back(Id);
        continue;
      }
      // Adds to the old expiry, not to Now, so late ticks do not make the timer drift. Requeued
      // before the callback runs, so that the callback can pause or clear it.
      T.ExpireTime += T.Rate;
      Enqueue(T);
    } else {
      // Gone before its callback runs, which may then arm a new timer through the same handle. T
      // must not be used past this point.
      Timers.erase(It);
    }
    (*Fn)();
  }

  // What was armed during the callbacks joins now, to fire from the next tick on.
  std::vector<uint64> Joining;
  Joining.swap(PendingIds);
  for (uint64 Id : Joining) {
    auto It = Timers.find(Id);
    // Skips timers cleared or paused since. One paused and resumed within the tick is listed
    // twice; the first pass makes it active and the second ignores it.
    if (It == Timers.end() || It->second.Status != EStatus::Pending) continue;
    It->second.Status = EStatus::Active;
    Enqueue(It->second);
  }
  bInTick = false;
}
