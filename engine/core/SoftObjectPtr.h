#pragma once
// Soft references: an asset path that is loaded on demand. Paths look like
// "/Game/Data/DT_MiniGames.DT_MiniGames"; the asset name is the text after the
// first point ("DT_MiniGames"), or the last path element when there is none.
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"

class FSoftObjectPath {
 public:
  FSoftObjectPath() = default;
  FSoftObjectPath(std::string Path) : Path(std::move(Path)) {}
  FSoftObjectPath(const char* P) : Path(P ? P : "") {}
  explicit FSoftObjectPath(const UObject* Obj);

  const std::string& ToString() const { return Path; }
  bool IsNull() const { return Path.empty(); }
  bool IsValid() const { return !Path.empty(); }
  std::string GetAssetName() const;
  std::string GetLongPackageName() const;  // the text before the first point
  UObject* ResolveObject() const;           // already loaded, or null
  UObject* TryLoad() const;                 // loads it now; null (and a warning) when it cannot
  friend bool operator==(const FSoftObjectPath& a, const FSoftObjectPath& b);

 private:
  std::string Path;
};

template <class T>
class TSoftObjectPtr {
 public:
  TSoftObjectPtr() = default;
  TSoftObjectPtr(FSoftObjectPath P) : Path(std::move(P)) {}
  TSoftObjectPtr(const char* P) : Path(P) {}
  TSoftObjectPtr(const T* Obj) : Path(static_cast<const UObject*>(Obj)), Cached(Obj) {}

  const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
  std::string GetAssetName() const { return Path.GetAssetName(); }
  bool IsNull() const { return Path.IsNull(); }
  T* Get() const {
    if (T* C = Cached.Get()) return C;
    return Cast<T>(Path.ResolveObject());
  }
  // Loads the asset; a path that names another type gives null.
  T* LoadSynchronous() const {
    if (T* C = Get()) return C;
    T* Loaded = Cast<T>(Path.TryLoad());
    Cached = Loaded;
    return Loaded;
  }
  friend bool operator==(const TSoftObjectPtr& a, const TSoftObjectPtr& b) { return a.Path == b.Path; }

 private:
  FSoftObjectPath Path;
  mutable TWeakObjectPtr<T> Cached;
};

// Soft class reference: a class path such as "/Script/Quarbelt.IslandMainWidget".
template <class T>
class TSoftClassPtr {
 public:
  TSoftClassPtr() = default;
  TSoftClassPtr(FSoftObjectPath P) : Path(std::move(P)) {}
  const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
  bool IsNull() const { return Path.IsNull(); }
  UClass* LoadSynchronous() const {
    UClass* C = FTypeRegistry::Get().FindClass(Path.ToString());
    return C && C->IsChildOf(T::StaticClass()) ? C : nullptr;
  }
  friend bool operator==(const TSoftClassPtr& a, const TSoftClassPtr& b) { return a.Path == b.Path; }

 private:
  FSoftObjectPath Path;
};

// Asset loading lives in the game framework; core only knows the hook.
using FAssetLoadHook = UObject* (*)(std::string_view Path);
void SetAssetLoadHook(FAssetLoadHook Hook);
using FAssetFindHook = UObject* (*)(std::string_view Path);
void SetAssetFindHook(FAssetFindHook Hook);

// Loads (or finds) the object at Path and checks its class; null with a warning otherwise.
UObject* StaticLoadObject(UClass* Class, std::string_view Path);
template <class T>
T* LoadObject(std::string_view Path) {
  return Cast<T>(StaticLoadObject(T::StaticClass(), Path));
}
