#pragma once
// Delegates. Bindings to objects hold them weakly and are skipped once the
// object is gone or pending destruction. Adding or removing during a broadcast
// is safe: a broadcast runs over the bindings present when it began, minus any
// removed meanwhile. A copy of a delegate owns copies of the bindings.
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

struct FDelegateHandle {
  uint64 Id = 0;
  bool IsValid() const { return Id != 0; }
  void Reset() { Id = 0; }
  friend bool operator==(const FDelegateHandle& a, const FDelegateHandle& b) { return a.Id == b.Id; }
};

namespace qb::detail {
uint64 NextDelegateId();
// Identity of an (object, member function) pair, so the same pair can be found again.
struct FBindingKey {
  const void* Object = nullptr;
  std::array<unsigned char, 16> Fn{};
  bool HasFn = false;
  template <class M>
  static FBindingKey Make(const void* Obj, M Member) {
    static_assert(sizeof(M) <= 16);
    FBindingKey K;
    K.Object = Obj;
    std::memcpy(K.Fn.data(), &Member, sizeof(M));
    K.HasFn = true;
    return K;
  }
  bool operator==(const FBindingKey& o) const { return HasFn && o.HasFn && Object == o.Object && Fn == o.Fn; }
};
}  // namespace qb::detail

template <class... Args>
class TMulticastDelegate {
 public:
  TMulticastDelegate() = default;
  // Records are shared with running broadcasts, so a copy must not share them
  // with its source: removing from one would silently remove from the other.
  TMulticastDelegate(const TMulticastDelegate& o) { CopyFrom(o); }
  TMulticastDelegate& operator=(const TMulticastDelegate& o) {
    if (this != &o) {
      Clear();
      CopyFrom(o);
    }
    return *this;
  }

  FDelegateHandle AddLambda(std::function<void(Args...)> Fn) { return AddBinding(nullptr, {}, std::move(Fn)); }
  // Bound to a lambda, skipped once Obj is gone.
  FDelegateHandle AddWeakLambda(const UObject* Obj, std::function<void(Args...)> Fn) {
    return AddBinding(Obj, {}, std::move(Fn));
  }
  template <class U, class M>
  FDelegateHandle AddUObject(U* Obj, M U::*Fn) {
    return AddBinding(static_cast<const UObject*>(Obj), qb::detail::FBindingKey::Make(Obj, Fn),
                      [Obj, Fn](Args... a) { (Obj->*Fn)(a...); });
  }
  // Dynamic bindings: compact the list, then append.
  template <class U, class M>
  void AddDynamic(U* Obj, M U::*Fn) {
    Compact();
    AddUObject(Obj, Fn);
  }
  template <class U, class M>
  void AddUniqueDynamic(U* Obj, M U::*Fn) {
    if (!Contains(Obj, Fn)) AddDynamic(Obj, Fn);
  }
  template <class U, class M>
  bool Contains(U* Obj, M U::*Fn) const {
    // A freed object's address may belong to a new object by now.
    auto K = qb::detail::FBindingKey::Make(Obj, Fn);
    for (const auto& B : Bindings)
      if (!B->bRemoved && !(B->bHasTarget && B->Target.IsStale()) && B->Key == K) return true;
    return false;
  }
  template <class U, class M>
  void RemoveDynamic(U* Obj, M U::*Fn) {
    auto K = qb::detail::FBindingKey::Make(Obj, Fn);
    for (auto& B : Bindings)
      if (B->Key == K) B->bRemoved = true;
    CompactIfIdle();
  }
  bool Remove(FDelegateHandle H) {
    bool Found = false;
    for (auto& B : Bindings)
      if (B->Id == H.Id && !B->bRemoved) B->bRemoved = Found = true;
    CompactIfIdle();
    return Found;
  }
  // Removes every binding whose object is Obj.
  void RemoveAll(const void* Obj) {
    for (auto& B : Bindings)
      if (B->Key.Object == Obj || (B->bHasTarget && B->Target.GetEvenIfGarbage() == Obj)) B->bRemoved = true;
    CompactIfIdle();
  }
  void Clear() {
    for (auto& B : Bindings) B->bRemoved = true;
    CompactIfIdle();
  }
  bool IsBound() const {
    for (const auto& B : Bindings)
      if (B->IsLive()) return true;
    return false;
  }
  int32 NumBindings() const {
    int32 n = 0;
    for (const auto& B : Bindings) n += B->IsLive();
    return n;
  }

  void Broadcast(Args... a) const {
    auto Snapshot = Bindings;  // shared: removals mark the same records
    ++Depth;
    for (const auto& B : Snapshot)
      if (B->IsLive()) B->Fn(a...);
    --Depth;
    const_cast<TMulticastDelegate*>(this)->CompactIfIdle();
  }

 private:
  struct FBinding {
    uint64 Id = 0;
    bool bHasTarget = false;
    FWeakObjectPtr Target;
    qb::detail::FBindingKey Key;
    std::function<void(Args...)> Fn;
    bool bRemoved = false;
    bool IsLive() const { return !bRemoved && (!bHasTarget || Target.IsValid()); }
  };
  FDelegateHandle AddBinding(const UObject* Obj, qb::detail::FBindingKey Key, std::function<void(Args...)> Fn) {
    auto B = std::make_shared<FBinding>();
    B->Id = qb::detail::NextDelegateId();
    B->bHasTarget = Obj != nullptr;
    B->Target = FWeakObjectPtr(Obj);
    B->Key = Key;
    B->Fn = std::move(Fn);
    Bindings.push_back(B);
    return FDelegateHandle{B->Id};
  }
  void CopyFrom(const TMulticastDelegate& o) {
    for (const auto& B : o.Bindings)
      if (!B->bRemoved) Bindings.push_back(std::make_shared<FBinding>(*B));
  }
  void Compact() {
    std::erase_if(Bindings, [](const std::shared_ptr<FBinding>& B) { return B->bRemoved || (B->bHasTarget && B->Target.IsStale()); });
  }
  void CompactIfIdle() {
    if (Depth == 0) Compact();
  }
  std::vector<std::shared_ptr<FBinding>> Bindings;
  mutable int Depth = 0;
};

// Dynamic multicast delegates are the same machine; the alias keeps the intent visible.
template <class... Args>
using TDynamicMulticastDelegate = TMulticastDelegate<Args...>;

// A single binding, for completions and content-assignable callbacks.
template <class Sig>
class TDelegate;
template <class R, class... Args>
class TDelegate<R(Args...)> {
 public:
  template <class U, class M>
  void BindUObject(U* Obj, M U::*Fn) {
    bHasTarget = true;
    Target = FWeakObjectPtr(static_cast<const UObject*>(Obj));
    Call = [Obj, Fn](Args... a) -> R { return (Obj->*Fn)(a...); };
  }
  void BindLambda(std::function<R(Args...)> Fn) {
    bHasTarget = false;
    Target.Reset();
    Call = std::move(Fn);
  }
  void BindWeakLambda(const UObject* Obj, std::function<R(Args...)> Fn) {
    bHasTarget = true;
    Target = FWeakObjectPtr(Obj);
    Call = std::move(Fn);
  }
  void Unbind() {
    Call = nullptr;
    bHasTarget = false;
    Target.Reset();
  }
  bool IsBound() const { return Call && (!bHasTarget || Target.IsValid()); }
  bool ExecuteIfBound(Args... a) const
    requires std::is_void_v<R>
  {
    if (!IsBound()) return false;
    Call(a...);
    return true;
  }
  // Runs the binding; when it is unbound (or its target is gone) logs an error
  // and returns a default value instead of calling into a dead object.
  R Execute(Args... a) const {
    if (!IsBound()) {
      QB_LOG(Core, Error, "Execute on an unbound delegate");
      if constexpr (std::is_void_v<R>) return; else return R{};
    }
    return Call(a...);
  }

 private:
  std::function<R(Args...)> Call;
  bool bHasTarget = false;
  FWeakObjectPtr Target;
};

// ---- named delegate types ------------------------------------------------------
// A delegate type with a name of its own, whose signature (parameter names and
// types) the type registry records. Declare it where it belongs, at file scope
// or inside its class:
//
//   QB_DYNAMIC_MULTICAST_DELEGATE(FOnTimerEnd, bool);
//
// and describe it in the source next to it: QB_IMPLEMENT_DELEGATE(FOnTimerEnd,
// QB_PACKAGE_GAME, "IsTimerStop") at file scope, QB_IMPLEMENT_CLASS_DELEGATE(
// AIslandPlayerState, FResourceChanged, "ResourceCount") inside a class.
// Dynamic ones are those content can bind; native ones only code binds.
class UDelegateSignature;

#define QB_NAMED_DELEGATE_(Name, Dynamic, ...)         \
  struct Name : __VA_ARGS__ {                           \
    static constexpr bool bDynamicSignature = Dynamic;  \
    static const UDelegateSignature* StaticSignature(); \
  }

#define QB_DYNAMIC_MULTICAST_DELEGATE(Name, ...) QB_NAMED_DELEGATE_(Name, true, TMulticastDelegate<__VA_ARGS__>)
#define QB_MULTICAST_DELEGATE(Name, ...) QB_NAMED_DELEGATE_(Name, false, TMulticastDelegate<__VA_ARGS__>)
#define QB_DYNAMIC_DELEGATE(Name, ...) QB_NAMED_DELEGATE_(Name, true, TDelegate<void(__VA_ARGS__)>)
#define QB_DELEGATE(Name, ...) QB_NAMED_DELEGATE_(Name, false, TDelegate<void(__VA_ARGS__)>)
