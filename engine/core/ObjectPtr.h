/*
 * Typed fronts for FWeakObjectPtr: each stores just the handle, and every access looks the object
 * up again and casts it back to T. The cast is not checked; it holds because the constructors take
 * nothing but pointers to T or to types that convert to it. Neither pointer owns its target.
 */
#pragma once
// Stored references between objects. Both read as null once the object's
// memory is gone; TWeakObjectPtr also reads as null while it is pending
// destruction. Raw pointers live only inside one call.
#include "engine/core/Object.h"

template <class T>
class TObjectPtr {
 public:
  TObjectPtr() = default;
  TObjectPtr(std::nullptr_t) {}
  TObjectPtr(T* Obj) : Handle(static_cast<const UObject*>(Obj)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TObjectPtr(const TObjectPtr<U>& O) : Handle(static_cast<const UObject*>(static_cast<T*>(O.Get()))) {}

  T* Get() const { return static_cast<T*>(Handle.GetEvenIfGarbage()); }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { Handle.Reset(); }
  // Compares what the pointers resolve to, so two pointers whose different targets were both freed
  // are equal, and equal to null.
  friend bool operator==(const TObjectPtr& a, const TObjectPtr& b) { return a.Get() == b.Get(); }
  friend bool operator==(const TObjectPtr& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const TObjectPtr& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  FWeakObjectPtr Handle;
};

template <class T>
class TWeakObjectPtr {
 public:
  TWeakObjectPtr() = default;
  TWeakObjectPtr(std::nullptr_t) {}
  TWeakObjectPtr(const T* Obj) : Handle(static_cast<const UObject*>(Obj)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  TWeakObjectPtr(const TWeakObjectPtr<U>& O) : Handle(static_cast<const UObject*>(static_cast<T*>(O.GetEvenIfGarbage()))) {}

  T* Get() const { return static_cast<T*>(Handle.Get()); }
  T* GetEvenIfGarbage() const { return static_cast<T*>(Handle.GetEvenIfGarbage()); }
  T* operator->() const { return Get(); }
  bool IsValid() const { return Handle.IsValid(); }
  bool IsStale() const { return Handle.IsStale(); }
  // False already while the target is garbage, when a TObjectPtr to it still tests true.
  explicit operator bool() const { return IsValid(); }
  void Reset() { Handle.Reset(); }
  const FWeakObjectPtr& GetHandle() const { return Handle; }
  // Compares index and serial, so a stale pointer differs from an unset one.
  friend bool operator==(const TWeakObjectPtr& a, const TWeakObjectPtr& b) { return a.Handle == b.Handle; }

 private:
  FWeakObjectPtr Handle;
};

template <class T>
T* GetValid(const TObjectPtr<T>& P) {
  T* Obj = P.Get();
  return IsValid(Obj) ? Obj : nullptr;
}
