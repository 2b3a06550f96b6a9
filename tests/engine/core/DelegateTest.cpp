/*
 * Checks how multicast and single delegates run, drop and lose their bindings. Listeners and
 * lambdas append to a journal, so one comparison shows which bindings ran and in what order.
 * Bindings tied to an object stop counting once MarkAsGarbage is called on it; CollectGarbage then
 * frees the memory, and later calls must decide without touching it. Other tests change the
 * binding list from inside a running broadcast, where removals take effect at once and additions
 * wait for the next broadcast.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/CoreMinimal.h"

namespace {
// Journal is borrowed and starts out null. The handlers that write to it dereference it unchecked,
// so set it before one of them can run, as MakeListener does, and keep the vector alive as long as
// calls may come.
class UDelegateListener : public UObject {
 public:
  QB_CLASS(UDelegateListener, UObject)
  std::vector<std::string>* Journal = nullptr;
  std::string Tag;
  void OnA(int32 V) { Journal->push_back(Tag + ".A" + std::to_string(V)); }
  void OnB(int32 V) { Journal->push_back(Tag + ".B" + std::to_string(V)); }
  int32 Twice(int32 V) { return V * 2; }
  void Ping() { Journal->push_back(Tag + ".Ping"); }
};

UDelegateListener* MakeListener(std::vector<std::string>& Journal, const std::string& Tag) {
  UDelegateListener* L = NewObject<UDelegateListener>();
  L->Journal = &Journal;
  L->Tag = Tag;
  return L;
}

using FIntEvent = TMulticastDelegate<int32>;
}  // namespace

QB_IMPLEMENT_CLASS(UDelegateListener, "/Script/Tests", CLASS_None) {}

TEST(MulticastDelegate, BroadcastRunsBindingsInOrderAndHandlesRemoveOnce) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  FIntEvent E;
  EXPECT_FALSE(E.IsBound());
  E.Broadcast(0);  // nothing bound: nothing happens

  FDelegateHandle L = E.AddLambda([&](int32 V) { J.push_back("lambda" + std::to_string(V)); });
  E.AddUObject(X, &UDelegateListener::OnA);
  E.AddDynamic(X, &UDelegateListener::OnB);
  EXPECT_TRUE(E.IsBound());
  EXPECT_EQ(E.NumBindings(), 3);

  E.Broadcast(7);
  EXPECT_EQ(J, (std::vector<std::string>{"lambda7", "x.A7", "x.B7"}));

  // A handle works once. The second removal and a default handle find nothing and return false.
  EXPECT_TRUE(E.Remove(L));
  EXPECT_FALSE(E.Remove(L));
  EXPECT_FALSE(E.Remove(FDelegateHandle{}));
  J.clear();
  E.Broadcast(1);
  EXPECT_EQ(J, (std::vector<std::string>{"x.A1", "x.B1"}));
}

TEST(MulticastDelegate, DynamicBindingsMatchObjectAndFunction) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  UDelegateListener* Y = MakeListener(J, "y");
  FIntEvent E;
  E.AddUniqueDynamic(X, &UDelegateListener::OnA);
  E.AddUniqueDynamic(X, &UDelegateListener::OnA);  // already there
  E.AddUniqueDynamic(X, &UDelegateListener::OnB);
  E.AddUniqueDynamic(Y, &UDelegateListener::OnA);
  // Four calls leave three bindings, because the repeated pair of object and function was not
  // added again.
  EXPECT_EQ(E.NumBindings(), 3);
  EXPECT_TRUE(E.Contains(X, &UDelegateListener::OnB));

  E.RemoveDynamic(X, &UDelegateListener::OnA);
  EXPECT_FALSE(E.Contains(X, &UDelegateListener::OnA));
  E.Broadcast(2);
  EXPECT_EQ(J, (std::vector<std::string>{"x.B2", "y.A2"}));

  // Removed pairs can be bound again.
  E.AddUniqueDynamic(X, &UDelegateListener::OnA);
  EXPECT_EQ(E.NumBindings(), 3);
}

TEST(MulticastDelegate, RemoveAllTakesEveryBindingOfThatObjectOnly) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  UDelegateListener* Y = MakeListener(J, "y");
  FIntEvent E;
  E.AddUObject(X, &UDelegateListener::OnA);
  E.AddDynamic(X, &UDelegateListener::OnB);
  E.AddWeakLambda(X, [&](int32) { J.push_back("x.weak"); });
  E.AddUObject(Y, &UDelegateListener::OnA);
  E.AddLambda([&](int32) { J.push_back("free"); });

  // Takes the three bindings tied to X, the weak lambda included; the plain lambda has no object
  // and stays.
  E.RemoveAll(X);
  EXPECT_EQ(E.NumBindings(), 2);
  E.Broadcast(3);
  EXPECT_EQ(J, (std::vector<std::string>{"y.A3", "free"}));
}

TEST(MulticastDelegate, BindingsToDestroyedObjectsAreSkipped) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  UDelegateListener* Y = MakeListener(J, "y");
  FIntEvent E;
  E.AddUObject(X, &UDelegateListener::OnA);
  E.AddDynamic(X, &UDelegateListener::OnB);
  E.AddWeakLambda(X, [&](int32) { J.push_back("x.weak"); });
  E.AddUObject(Y, &UDelegateListener::OnA);

  X->MarkAsGarbage();  // memory still there, but the bindings are dead at once
  EXPECT_EQ(E.NumBindings(), 1);
  E.Broadcast(4);
  EXPECT_EQ(J, (std::vector<std::string>{"y.A4"}));

  Y->MarkAsGarbage();
  EXPECT_FALSE(E.IsBound());
  FUObjectArray::Get().CollectGarbage();
  J.clear();
  E.Broadcast(5);
  EXPECT_TRUE(J.empty());
}

TEST(MulticastDelegate, NewObjectAtADeadObjectsAddressCanBindAgain) {
  std::vector<std::string> J;
  FIntEvent E;
  UDelegateListener* Old = MakeListener(J, "old");
  E.AddUniqueDynamic(Old, &UDelegateListener::OnA);
  Old->MarkAsGarbage();
  FUObjectArray::Get().CollectGarbage();

  // The allocator hands freed memory back quickly; find an object that lives
  // where the old one did, so only the stale binding's address can match.
  UDelegateListener* New = nullptr;
  std::vector<UDelegateListener*> Others;
  // Misses are kept in Others so that their addresses stay taken and a later attempt gets a
  // different one. Old is compared by address and not dereferenced, as its memory is gone.
  for (int i = 0; i < 64 && !New; ++i) {
    UDelegateListener* L = MakeListener(J, "new");
    if (L == Old) New = L; else Others.push_back(L);
  }
  if (!New) GTEST_SKIP() << "the allocator did not reuse the address";
  // Same address and same function, yet no match: the old binding belonged to another object. If
  // it matched, the unique add below would be dropped and New would stay unbound.
  EXPECT_FALSE(E.Contains(New, &UDelegateListener::OnA));
  E.AddUniqueDynamic(New, &UDelegateListener::OnA);
  E.Broadcast(6);
  EXPECT_EQ(J, (std::vector<std::string>{"new.A6"}));
}

TEST(MulticastDelegate, BindingAddedDuringBroadcastWaitsForTheNextOne) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  FIntEvent E;
  bool Added = false;
  E.AddLambda([&](int32 V) {
    J.push_back("first" + std::to_string(V));
    if (!Added) {
      Added = true;
      E.AddLambda([&](int32 W) { J.push_back("late" + std::to_string(W)); });
      E.AddDynamic(X, &UDelegateListener::OnA);  // compacts while broadcasting
    }
  });
  E.Broadcast(1);
  EXPECT_EQ(J, (std::vector<std::string>{"first1"}));
  // The first broadcast ran just the binding that was there when it began; the second runs the two
  // new ones after it.
  E.Broadcast(2);
  EXPECT_EQ(J, (std::vector<std::string>{"first1", "first2", "late2", "x.A2"}));
}

TEST(MulticastDelegate, RemovalDuringBroadcast) {
  struct FCase {
    const char* Name;
    int RemoveWhich;  // 0: the running binding itself, 2: a later one, -1: Clear()
    std::vector<std::string> FirstRun, SecondRun;
  };
  // The binding with index 1 does the removing, so 1 is the running one, 0 an earlier one and 2 a
  // later one. A removed later binding is skipped in the same broadcast: with 2 the first run
  // stops at b1. Clear has that effect on b2 too, and leaves nothing for the second run.
  const FCase Cases[] = {
      {"self", 1, {"b0", "b1", "b2"}, {"b0", "b2"}},
      {"later", 2, {"b0", "b1"}, {"b0", "b1"}},
      {"earlier", 0, {"b0", "b1", "b2"}, {"b1", "b2"}},
      {"clear", -1, {"b0", "b1"}, {}},
  };
  for (const FCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> J;
    FIntEvent E;
    std::vector<FDelegateHandle> H(3);
    bool Done = false;
    for (int i = 0; i < 3; ++i)
      H[i] = E.AddLambda([&, i](int32) {
        J.push_back("b" + std::to_string(i));
        if (i == 1 && !Done) {
          Done = true;
          if (C.RemoveWhich < 0) E.Clear(); else EXPECT_TRUE(E.Remove(H[C.RemoveWhich]));
        }
      });
    E.Broadcast(0);
    EXPECT_EQ(J, C.FirstRun);
    J.clear();
    E.Broadcast(0);
    EXPECT_EQ(J, C.SecondRun);
  }
}

TEST(MulticastDelegate, TargetDestroyedDuringBroadcastIsSkippedAtOnce) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  FIntEvent E;
  // The first binding kills the target of the second, so liveness has to be checked right before
  // the call and not once at the start.
  E.AddLambda([&](int32) { X->MarkAsGarbage(); });
  E.AddUObject(X, &UDelegateListener::OnA);
  E.Broadcast(1);
  EXPECT_TRUE(J.empty());
}

TEST(MulticastDelegate, ReentrantBroadcast) {
  std::vector<std::string> J;
  FIntEvent E;
  // Declared before the lambda that captures it by reference; it gets its value further down,
  // before the broadcast starts.
  FDelegateHandle Tail;
  E.AddLambda([&](int32 Depth) {
    J.push_back("outer" + std::to_string(Depth));
    // Limits the nesting to one level. The inner broadcast logs outer1 and tail1, then the tail is
    // removed, so the outer broadcast skips it and logs no tail0.
    if (Depth == 0) {
      E.Broadcast(1);
      EXPECT_TRUE(E.Remove(Tail));  // removed while both broadcasts ran over it
    }
  });
  Tail = E.AddLambda([&](int32 Depth) { J.push_back("tail" + std::to_string(Depth)); });
  E.Broadcast(0);
  EXPECT_EQ(J, (std::vector<std::string>{"outer0", "outer1", "tail1"}));
  EXPECT_EQ(E.NumBindings(), 1);
  J.clear();
  E.Broadcast(5);
  EXPECT_EQ(J, (std::vector<std::string>{"outer5"}));
}

TEST(MulticastDelegate, CopiesAreIndependent) {
  std::vector<std::string> J;
  FIntEvent A;
  FDelegateHandle H = A.AddLambda([&](int32) { J.push_back("a"); });
  FIntEvent B = A;
  // The copied binding keeps its handle, so H removes it from B while A still has its own.
  EXPECT_TRUE(B.Remove(H));
  A.Broadcast(0);
  B.Broadcast(0);
  EXPECT_EQ(J, (std::vector<std::string>{"a"}));
  B.AddLambda([&](int32) { J.push_back("b"); });
  // Replaces A's binding with a copy of B's; clearing A afterwards leaves B as it was.
  A = B;
  A.Clear();
  B.Broadcast(0);
  EXPECT_EQ(J, (std::vector<std::string>{"a", "b"}));
}

TEST(Delegate, SingleBindingFollowsItsTarget) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  TDelegate<void()> D;
  EXPECT_FALSE(D.IsBound());
  EXPECT_FALSE(D.ExecuteIfBound());

  D.BindUObject(X, &UDelegateListener::Ping);
  EXPECT_TRUE(D.ExecuteIfBound());
  EXPECT_EQ(J, (std::vector<std::string>{"x.Ping"}));

  X->MarkAsGarbage();
  EXPECT_FALSE(D.IsBound());
  EXPECT_FALSE(D.ExecuteIfBound());
  FUObjectArray::Get().CollectGarbage();
  EXPECT_FALSE(D.ExecuteIfBound());  // memory gone: must not be touched
  EXPECT_EQ(J.size(), 1u);

  UDelegateListener* Y = MakeListener(J, "y");
  // Binding again replaces the dead binding; a single delegate holds one target at a time.
  D.BindWeakLambda(Y, [&] { J.push_back("weak"); });
  EXPECT_TRUE(D.ExecuteIfBound());
  Y->MarkAsGarbage();
  EXPECT_FALSE(D.ExecuteIfBound());

  D.BindLambda([&] { J.push_back("free"); });
  EXPECT_TRUE(D.ExecuteIfBound());
  D.Unbind();
  EXPECT_FALSE(D.ExecuteIfBound());
  EXPECT_EQ(J, (std::vector<std::string>{"x.Ping", "weak", "free"}));
}

TEST(Delegate, ExecuteReturnsTheResultOrADefaultWhenUnbound) {
  std::vector<std::string> J;
  UDelegateListener* X = MakeListener(J, "x");
  TDelegate<int32(int32)> D;
  D.BindUObject(X, &UDelegateListener::Twice);
  EXPECT_EQ(D.Execute(21), 42);

  X->MarkAsGarbage();
  // Has to exist before the call whose message it should catch.
  qb::log::FCapture Log;
  // The target is dead, so the result is a default int32 and not 42.
  EXPECT_EQ(D.Execute(21), 0);
  EXPECT_TRUE(Log.Contains("unbound"));
}
