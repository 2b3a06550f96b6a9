#pragma once
// Loads content assets ("/Game/..." object paths) from JSON files under
// FPaths::ContentDir(). "/Game/Data/Minigames/DT_MiniGames.DT_MiniGames" (the
// ".Name" part may be left out) is read from
// <ContentDir>/Data/Minigames/DT_MiniGames.json; the object is made public in
// the package "/Game/Data/Minigames/DT_MiniGames" and kept, so loading the same
// path again gives the same object.
//
// Paths ignore case, like every asset name: each folder and the file are
// matched on disk ignoring case (when two spellings exist, the exact one, else
// the first in byte order). Paths that could leave the content folder ("..",
// ".", empty parts, backslashes, anything outside /Game/) are refused.
//
// A file is {"class": "/Script/Quarbelt.MiniGameDataAsset", "properties": {...}}
// (editable properties only); a data table adds "rowStruct" (a struct name or
// path, derived from FTableRowBase) and "rows": [{"Name": "dodocatch", ...}].
// An object property given as a path loads that asset in turn. An asset is
// kept before its properties are read, so two assets that refer to each other
// load once each (the inner reference sees the outer asset half-read).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/CoreMinimal.h"

class FContentLoader {
 public:
  static FContentLoader& Get();
  // Routes StaticLoadObject, TSoftObjectPtr and object references in content
  // through this loader. Engine start-up and tests call it.
  static void InstallHooks();

  // The asset, loaded now if needed; null with a warning naming the path or
  // file when it cannot be.
  UObject* LoadAsset(std::string_view ObjectPath);
  // A loaded asset or any live object at that path; null otherwise. Quiet.
  UObject* FindLoaded(std::string_view ObjectPath) const;
  // The file that holds the asset, found ignoring case; nullopt when the path
  // is refused or there is no such file (Why says which).
  std::optional<std::filesystem::path> ResolveFile(std::string_view ObjectPath, std::string* Why = nullptr) const;

  // Sets Obj's content-editable properties from a JSON object; unknown or
  // uneditable names and bad values are logged against Source and skipped.
  static void ApplyProperties(UObject* Obj, const nlohmann::json& Props, const std::string& Source);

  int32 NumLoaded() const;
  // Marks every loaded asset as garbage and forgets it; the next load reads the file again.
  void UnloadAll();

 private:
  struct FAssetPath {
    std::string Package;    // "/Game/Data/DT_MiniGames", as asked
    std::string AssetName;  // "DT_MiniGames"
    std::string CacheKey;   // lowered "package.asset"
  };
  static bool ParsePath(std::string_view In, FAssetPath& Out, std::string& Why);
  // The file, and the package named as the file is spelled on disk.
  static std::optional<std::filesystem::path> Resolve(const FAssetPath& Path, std::string& OutPackage,
                                                      std::string& Why);
  UObject* LoadFile(const FAssetPath& Path, const std::string& Package, const std::filesystem::path& File);

  std::unordered_map<std::string, FWeakObjectPtr> Loaded;
  int32 Depth = 0;  // nested loads right now
};
