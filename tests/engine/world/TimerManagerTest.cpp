/*
 * Drives FTimerManager through Tick with chosen deltas and checks which callbacks ran, in what
 * order, and what the handles report afterwards. Each test builds its own manager, whose clock
 * starts at zero and moves only by the ticks it is given, so every expected time can be added up
 * by hand. Callbacks are lambdas that bump local counters, journal notes that append to a list, or
 * a member function of a small UObject type, which lets a test destroy a timer's target. The
 * lambdas hold references to locals, so those locals have to stay in scope while the manager is
 * ticked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/CoreMinimal.h"
#include "engine/world/TimerManager.h"

// Deltas and rates below are binary fractions so the clock adds up exactly.
namespace {
// The count lives on the object itself, so a test can still read it after MarkAsGarbage, as long
// as it does so before CollectGarbage.
class UTimerTarget : public UObject {
 public:
  QB_CLASS(UTimerTarget, UObject)
  int32 Fired = 0;
  void OnTimer() { ++Fired; }
};
// Adds nothing to its super: it makes the object's type differ from the class that declares
// OnTimer, a case SetTimer has to accept.
class UTimerTargetChild : public UTimerTarget {
 public:
  QB_CLASS(UTimerTargetChild, UTimerTarget)
};

// Collects notes from several timers in one list, so a single comparison checks both which
// callbacks ran and their order.
struct FJournal {
  std::vector<std::string> Lines;
  // The text is captured by value because the callback runs long after this returns, but the
  // journal is captured by pointer and must outlive the timers armed with it.
  std::function<void()> Note(std::string S) {
    return [this, S] { Lines.push_back(S); };
  }
};
}  // namespace

QB_IMPLEMENT_CLASS(UTimerTarget, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTimerTargetChild, "/Script/Tests", CLASS_None) {}

TEST(TimerManager, HandlesAreFreshAndNeverReused) {
  FTimerManager TM;
  FTimerHandle H;
  EXPECT_FALSE(H.IsValid());
  EXPECT_FALSE(TM.IsTimerActive(H));

  std::unordered_set<FTimerHandle> Seen;
  for (int i = 0; i < 100; ++i) {
    // Keeps the handle from the round before, which must stop matching once the same variable is
    // re-armed.
    FTimerHandle Old = H;
    TM.SetTimer(H, [] {}, 1.f, false);  // re-arming through an active handle
    ASSERT_TRUE(H.IsValid());
    // The insert reports false for a handle already in the set, so one repeated id in the hundred
    // rounds fails here.
    EXPECT_TRUE(Seen.insert(H).second);
    EXPECT_FALSE(TM.IsTimerActive(Old));
  }
  // Each SetTimer through H replaced the timer H named, so a hundred calls leave one timer, not a
  // hundred.
  EXPECT_EQ(TM.NumTimers(), 1);

  // A second manager draws from the same ids.
  FTimerManager Other;
  FTimerHandle O;
  Other.SetTimer(O, [] {}, 1.f, false);
  // Ids shared between managers mean a handle from one can't match a timer of the other by
  // accident.
  EXPECT_FALSE(Seen.count(O));
  EXPECT_FALSE(TM.TimerExists(O));

  // Clearing also resets the caller's handle, so H needs no separate Invalidate.
  TM.ClearTimer(H);
  EXPECT_FALSE(H.IsValid());
  EXPECT_EQ(TM.NumTimers(), 0);
  FTimerHandle Copy = O;
  // Invalidate only blanks this copy of the handle; the timer behind it keeps running, as O shows
  // below.
  Copy.Invalidate();
  EXPECT_FALSE(Copy.IsValid());
  EXPECT_TRUE(Other.IsTimerActive(O));
}

TEST(TimerManager, OneShotFiresOnceWhenDue) {
  FTimerManager TM;
  int Fired = 0;
  FTimerHandle H;
  TM.SetTimer(H, [&] { ++Fired; }, 1.f, false);
  EXPECT_FLOAT_EQ(TM.GetTimerRemaining(H), 1.f);
  EXPECT_FLOAT_EQ(TM.GetTimerRate(H), 1.f);
  TM.Tick(0.75f);
  EXPECT_EQ(Fired, 0);
  EXPECT_FLOAT_EQ(TM.GetTimerRemaining(H), 0.25f);
  EXPECT_FLOAT_EQ(TM.GetTimerElapsed(H), 0.75f);
  // The clock lands exactly on 1.0, the expiry, and that already counts as due.
  TM.Tick(0.25f);
  EXPECT_EQ(Fired, 1);
  EXPECT_FALSE(TM.IsTimerActive(H));
  // A fired one-shot no longer exists, and the queries answer -1 for a handle without a timer. A
  // plain 0 could be mistaken for a timer that is due now.
  EXPECT_EQ(TM.GetTimerRemaining(H), -1.f);
  EXPECT_EQ(TM.GetTimerElapsed(H), -1.f);
  EXPECT_EQ(TM.GetTimerRate(H), -1.f);
  TM.Tick(10.f);
  EXPECT_EQ(Fired, 1);
}

TEST(TimerManager, LoopingTimerCatchesUpAndKeepsItsPhase) {
  FTimerManager TM;
  std::vector<double> At;
  FTimerHandle H;
  // The first delay of 0.125 differs from the period of 0.25, so calls fall at 0.125 plus
  // multiples of 0.25, and drift from that phase would show.
  TM.SetTimer(H, [&] { At.push_back(TM.GetTime()); }, 0.25f, true, 0.125f);
  TM.Tick(1.f);  // due at 0.125, 0.375, 0.625, 0.875
  EXPECT_EQ(At.size(), 4u);
  // The last call was due at 0.875 and the next is at 1.125. With the clock at 1.0 that leaves
  // 0.125 to go and 0.125 elapsed, measured from the due time and not from when the tick ran.
  EXPECT_FLOAT_EQ(TM.GetTimerRemaining(H), 0.125f);
  EXPECT_FLOAT_EQ(TM.GetTimerElapsed(H), 0.125f);
  TM.Tick(0.0625f);
  EXPECT_EQ(At.size(), 4u);
  TM.Tick(0.0625f);  // 1.125
  EXPECT_EQ(At.size(), 5u);
  // A zero tick at the same clock value must not fire the 1.125 call a second time.
  TM.Tick(0.f);
  EXPECT_EQ(At.size(), 5u);
  EXPECT_TRUE(TM.IsTimerActive(H));
}

TEST(TimerManager, FiresInOrderOfExpiryAcrossTimers) {
  FTimerManager TM;
  FJournal J;
  FTimerHandle A, B, C, D;
  TM.SetTimer(A, J.Note("A"), 0.5f, true);
  TM.SetTimer(B, J.Note("B"), 0.75f, false);
  TM.SetTimer(C, J.Note("C"), 0.25f, false);
  TM.SetTimer(D, J.Note("D"), 0.5f, false);  // same expiry as A's first: after A, armed later
  // Expiries in this tick are C 0.25, A 0.5, D 0.5, B 0.75 and A again at 1.0. The looping timer
  // has to rejoin the queue after each call, or its second call would come before B.
  TM.Tick(1.f);
  EXPECT_EQ(J.Lines, (std::vector<std::string>{"C", "A", "D", "B", "A"}));
}

TEST(TimerManager, TimersArmedDuringTickWaitForTheNextTick) {
  FTimerManager TM;
  FJournal J;
  FTimerHandle Outer, Zero, Later, Loop;
  FTimerHandle Next;
  TM.SetTimer(Outer, [&] {
    J.Lines.push_back("outer");
    // A first delay of 0 makes this due at once, the hardest case for keeping new timers out of
    // the running tick.
    TM.SetTimer(Zero, J.Note("zero"), 0.25f, false, 0.f);
    TM.SetTimer(Later, J.Note("later"), 0.5f, false);
    Next = TM.SetTimerForNextTick(J.Note("next"));
    // A pending timer counts as active too: it is armed but waits for the running tick to end.
    EXPECT_TRUE(TM.IsTimerPending(Zero));
    EXPECT_TRUE(TM.IsTimerActive(Zero));
    EXPECT_FLOAT_EQ(TM.GetTimerRemaining(Later), 0.5f);
  }, 0.25f, false);
  TM.Tick(1.f);  // would all be due by now if they joined at once
  EXPECT_EQ(J.Lines, (std::vector<std::string>{"outer"}));
  EXPECT_FALSE(TM.IsTimerPending(Zero));
  EXPECT_TRUE(TM.IsTimerActive(Next));

  // No time passes, yet both timers due at 1.0 run now, while "later" stays armed until 1.5.
  TM.Tick(0.f);
  EXPECT_EQ(J.Lines, (std::vector<std::string>{"outer", "zero", "next"}));
  TM.Tick(0.5f);  // the delay counts from the time the arming tick reached
  EXPECT_EQ(J.Lines, (std::vector<std::string>{"outer", "zero", "next", "later"}));

  // Outside a tick, next-tick timers fire on the very next one.
  FTimerHandle N = TM.SetTimerForNextTick(J.Note("soon"));
  EXPECT_FALSE(TM.IsTimerPending(N));
  TM.Tick(0.f);
  EXPECT_EQ(J.Lines.back(), "soon");
}

TEST(TimerManager, CallbacksClearAndRearm) {
  FTimerManager TM;
  FJournal J;
  FTimerHandle Self, Victim, Rearm, Loop;

  // Clearing a timer due later in the same tick stops it.
  TM.SetTimer(Self, [&] {
    J.Lines.push_back("self");
    TM.ClearTimer(Victim);
  }, 0.25f, false);
  TM.SetTimer(Victim, J.Note("victim"), 0.5f, false);

  // A looping timer clearing itself on its first call, while behind.
  // It reads its own captures after clearing, which must still be alive.
  int LoopCalls = 0;
  // Word is stored inside the callback, so if ClearTimer freed the running callback at once, the
  // push below would read a dead string.
  TM.SetTimer(Loop, [&, Word = std::string("still here")] {
    TM.ClearTimer(Loop);
    J.Lines.push_back(Word);
    ++LoopCalls;
  }, 0.125f, true);

  // A one-shot re-arming itself through the same handle.
  int Rearms = 0;
  TM.SetTimer(Rearm, [&] {
    ++Rearms;
    FTimerHandle Before = Rearm;
    EXPECT_FALSE(TM.TimerExists(Rearm));  // a one-shot is gone while it runs
    // Armed during the tick that reaches 1.0, so it is due at 2.0, which the second tick hits
    // exactly.
    TM.SetTimer(Rearm, [&] { ++Rearms; }, 1.f, false);
    EXPECT_FALSE(Rearm == Before);
  }, 0.5f, false);

  // Expiries are Loop 0.125, Self 0.25, then Rearm and Victim at 0.5. Loop would have had eight
  // calls in this tick but clears itself in the first, and Self removes Victim before its turn.
  TM.Tick(1.f);
  EXPECT_EQ(J.Lines, (std::vector<std::string>{"still here", "self"}));
  EXPECT_EQ(LoopCalls, 1);
  EXPECT_FALSE(Loop.IsValid());
  EXPECT_EQ(Rearms, 1);
  EXPECT_TRUE(TM.IsTimerActive(Rearm));
  TM.Tick(1.f);
  EXPECT_EQ(Rearms, 2);
  EXPECT_EQ(TM.NumTimers(), 0);
}

TEST(TimerManager, LoopingCallbackRearmsItselfWithANewRate) {
  FTimerManager TM;
  int Calls = 0;
  FTimerHandle H;
  // Named and captured by reference so the callback can pass itself to SetTimer again; Fn must
  // therefore outlive the timer.
  std::function<void()> Fn = [&] {
    ++Calls;
    EXPECT_TRUE(TM.IsTimerActive(H));  // already armed for its next period
    // Only the first call re-arms. The new timer counts from 1.0, where the tick ends, so its
    // first call is at 1.5.
    if (Calls == 1) TM.SetTimer(H, Fn, 0.5f, true);
  };
  TM.SetTimer(H, Fn, 0.25f, true);
  TM.Tick(1.f);  // the re-armed timer replaces the old one's three remaining calls
  EXPECT_EQ(Calls, 1);
  TM.Tick(0.5f);
  EXPECT_EQ(Calls, 2);
  EXPECT_FLOAT_EQ(TM.GetTimerRate(H), 0.5f);
}

TEST(TimerManager, TimersOfDestroyedObjectsAreSkippedAndRemoved) {
  FTimerManager TM;
  UTimerTargetChild* Obj = NewObject<UTimerTargetChild>();
  UTimerTarget* Keep = NewObject<UTimerTarget>();
  int WeakCalls = 0, FreeCalls = 0;
  FTimerHandle Member, Weak, Free, Kept, Next;
  TM.SetTimer(Member, Obj, &UTimerTarget::OnTimer, 0.25f, true);  // a super's member function
  TM.SetTimer(Weak, Obj, [&] { ++WeakCalls; }, 0.25f, true);
  TM.SetTimer(Free, [&] { ++FreeCalls; }, 0.25f, true);
  TM.SetTimer(Kept, Keep, &UTimerTarget::OnTimer, 0.25f, false);
  Next = TM.SetTimerForNextTick(Obj, &UTimerTarget::OnTimer);
  TM.Tick(0.25f);
  // Both the looping member timer and the next-tick timer called OnTimer on this object, hence two
  // from one tick.
  EXPECT_EQ(Obj->Fired, 2);
  EXPECT_EQ(WeakCalls, 1);

  Obj->MarkAsGarbage();
  EXPECT_FALSE(TM.IsTimerActive(Member));  // gone from the moment it was destroyed
  EXPECT_FALSE(TM.TimerExists(Weak));
  // The clock goes from 0.25 to 0.75. The free timer fires at 0.5 and 0.75, making three calls in
  // all, while the two bound to the destroyed object are dropped without a call.
  TM.Tick(0.5f);
  EXPECT_EQ(Obj->Fired, 2);
  EXPECT_EQ(WeakCalls, 1);
  EXPECT_EQ(FreeCalls, 3);
  EXPECT_EQ(Keep->Fired, 1);
  EXPECT_EQ(TM.NumTimers(), 1);  // only the free one is left
  // Frees the object for real; the timers that remain must not depend on its memory.
  FUObjectArray::Get().CollectGarbage();
  TM.Tick(0.25f);
  EXPECT_EQ(FreeCalls, 4);

  // Arming on an object that is already gone arms nothing.
  UTimerTarget* Dead = NewObject<UTimerTarget>();
  Dead->MarkAsGarbage();
  qb::log::FCapture Log;
  FTimerHandle Refused;
  TM.SetTimer(Refused, Dead, &UTimerTarget::OnTimer, 1.f);
  EXPECT_FALSE(Refused.IsValid());
  // A typed null, so the template can still deduce the object's class. It is refused like the
  // destroyed object, and each refusal logs one line.
  UTimerTarget* Null = nullptr;
  TM.SetTimer(Refused, Null, &UTimerTarget::OnTimer, 1.f);
  EXPECT_FALSE(Refused.IsValid());
  EXPECT_EQ(Log.Count(), 2u);
}

TEST(TimerManager, ObjectDestroyedByAnEarlierCallbackInTheSameTick) {
  FTimerManager TM;
  UTimerTarget* Obj = NewObject<UTimerTarget>();
  FTimerHandle Killer, Victim;
  TM.SetTimer(Killer, [&] { Obj->MarkAsGarbage(); }, 0.25f, false);
  TM.SetTimer(Victim, Obj, &UTimerTarget::OnTimer, 0.5f, false);
  // Both timers fall due in this one tick, Killer at 0.25 and Victim at 0.5, so the target has to
  // be checked just before each call and not once at the start of the tick.
  TM.Tick(1.f);
  EXPECT_EQ(Obj->Fired, 0);
  EXPECT_EQ(TM.NumTimers(), 0);
}

TEST(TimerManager, ClearAllTimersForObject) {
  FTimerManager TM;
  UTimerTarget* A = NewObject<UTimerTarget>();
  UTimerTarget* B = NewObject<UTimerTarget>();
  int AWeak = 0;
  FTimerHandle H1, H2, H3, H4;
  TM.SetTimer(H1, A, &UTimerTarget::OnTimer, 0.25f, true);
  TM.SetTimer(H2, A, [&] { ++AWeak; }, 0.25f, true);
  TM.SetTimer(H3, B, &UTimerTarget::OnTimer, 0.25f, true);
  TM.SetTimer(H4, [] {}, 0.25f, true);
  TM.PauseTimer(H1);  // paused timers go too
  TM.ClearAllTimersForObject(A);
  // Null matches no timer. H4 has no object, and it must not be taken for one bound to null.
  TM.ClearAllTimersForObject(nullptr);
  EXPECT_FALSE(TM.TimerExists(H1));
  EXPECT_FALSE(TM.TimerExists(H2));
  EXPECT_EQ(TM.NumTimers(), 2);
  TM.Tick(0.5f);
  EXPECT_EQ(A->Fired, 0);
  EXPECT_EQ(AWeak, 0);
  EXPECT_EQ(B->Fired, 2);
}

TEST(TimerManager, UnusableRatesClearTheTimer) {
  const float Rates[] = {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
  for (float Rate : Rates) {
    SCOPED_TRACE(Rate);
    FTimerManager TM;
    int Fired = 0;
    FTimerHandle H;
    TM.SetTimer(H, [&] { ++Fired; }, 1.f, false);
    // SetTimer resets H, so only this copy can show that the earlier timer itself was removed.
    FTimerHandle Old = H;
    TM.SetTimer(H, [&] { ++Fired; }, Rate, true);
    EXPECT_FALSE(H.IsValid());
    EXPECT_FALSE(TM.TimerExists(Old));
    // Well past the first timer's 1.0, so it would have fired had the refused call left it armed.
    TM.Tick(5.f);
    EXPECT_EQ(Fired, 0);
  }
  // A negative or non-finite first delay means one period.
  FTimerManager TM;
  FTimerHandle H;
  TM.SetTimer(H, [] {}, 0.5f, false, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(TM.GetTimerRemaining(H), 0.5f);
}

TEST(TimerManager, PauseFreezesTheRemainingTime) {
  FTimerManager TM;
  int Fired = 0;
  FTimerHandle H;
  TM.SetTimer(H, [&] { ++Fired; }, 1.f, false);
  TM.Tick(0.25f);
  TM.PauseTimer(H);
  EXPECT_TRUE(TM.IsTimerPaused(H));
  EXPECT_FALSE(TM.IsTimerActive(H));
  EXPECT_TRUE(TM.TimerExists(H));
  // The manager's clock moves on to 5.25, but the paused timer keeps the 0.75 it had left.
  TM.Tick(5.f);
  EXPECT_EQ(Fired, 0);
  EXPECT_FLOAT_EQ(TM.GetTimerRemaining(H), 0.75f);
  EXPECT_FLOAT_EQ(TM.GetTimerElapsed(H), 0.25f);
  TM.UnPauseTimer(H);
  EXPECT_TRUE(TM.IsTimerActive(H));
  TM.Tick(0.5f);
  EXPECT_EQ(Fired, 0);
  TM.Tick(0.25f);
  EXPECT_EQ(Fired, 1);

  // Un-paused from a callback: waits for the next tick even though it is due.
  FTimerHandle P, Q;
  // The clock is at 6.0 here and P is due at once; pausing it before a tick holds it back.
  TM.SetTimer(P, [&] { ++Fired; }, 0.25f, false, 0.f);
  TM.PauseTimer(P);
  TM.SetTimer(Q, [&] { TM.UnPauseTimer(P); }, 0.25f, false);
  // Q fires at 6.25 and releases P, which is overdue but joins only on the next tick, the same
  // rule as for timers armed in a callback.
  TM.Tick(0.5f);
  EXPECT_EQ(Fired, 1);
  EXPECT_TRUE(TM.IsTimerActive(P));
  TM.Tick(0.f);
  EXPECT_EQ(Fired, 2);
}

TEST(TimerManager, BadTicksAreCountedAsZero) {
  FTimerManager TM;
  int Fired = 0;
  FTimerHandle H;
  TM.SetTimer(H, [&] { ++Fired; }, 0.5f, true);
  qb::log::FCapture Log;
  // One infinite or NaN delta added to the clock would spoil every later comparison, so each is
  // logged and counted as zero.
  for (float Bad : {-1.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) TM.Tick(Bad);
  EXPECT_EQ(Log.Count(), 3u);
  EXPECT_EQ(TM.GetTime(), 0.0);
  EXPECT_EQ(Fired, 0);

  // Ticking from inside a callback is refused rather than nested.
  FTimerHandle R;
  // Had the nested tick run, the clock would pass 10 and the 0.5 timer would have fired many
  // times.
  TM.SetTimer(R, [&] { TM.Tick(10.f); }, 0.25f, false);
  TM.Tick(0.25f);
  EXPECT_TRUE(Log.Contains("inside a timer callback", ELogVerbosity::Error));
  EXPECT_EQ(TM.GetTime(), 0.25);
  EXPECT_EQ(Fired, 0);
}

TEST(TimerManager, HugeBacklogIsBounded) {
  FTimerManager TM;
  int64 Calls = 0;
  FTimerHandle H;
  TM.SetTimer(H, [&] { ++Calls; }, 1.f / 1024.f, true);
  qb::log::FCapture Log;
  TM.Tick(100.f);  // 102400 periods
  EXPECT_EQ(Calls, FTimerManager::MaxCatchUpCalls);
  EXPECT_TRUE(Log.Contains("backlog"));
  EXPECT_TRUE(TM.IsTimerActive(H));
  // Calls beyond the cap are dropped rather than carried over: one more period brings exactly one
  // more call.
  TM.Tick(1.f / 1024.f);
  EXPECT_EQ(Calls, FTimerManager::MaxCatchUpCalls + 1);
}
