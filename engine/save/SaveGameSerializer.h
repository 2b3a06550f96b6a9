#pragma once
// The save file format, in one place:
//
//   {"format": "quarbelt-save", "version": 1,
//    "class": "/Script/Quarbelt.CustomSaveGame",
//    "properties": {"PlayerProfil": {...}, ...}}
//
// Properties are the class's reflected ones minus CPF_Transient, stored by
// name, so renaming a saved property breaks old saves. Reading is tolerant
// where a newer or older build could differ (unknown fields are reported and
// carried, missing ones keep their defaults) and strict everywhere else.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CoreTypes.h"

class USaveGame;

struct FSaveGameReadResult {
  USaveGame* Object = nullptr;  // null when the bytes are not a usable save
  std::string Error;            // why, when Object is null
  std::vector<std::string> UnknownFields;    // by path, e.g. "PlayerProfil.Rank"
  std::vector<std::string> IgnoredFields;    // transient properties found in the file
  // Unknown fields inside array elements: their place cannot be found again
  // once the array changes, so the next save cannot carry them.
  bool bHasUncarriedFields = false;
};

class FSaveGameSerializer {
 public:
  static constexpr const char* FormatMarker = "quarbelt-save";
  static constexpr int32 FormatVersion = 1;

  // The object as file text. False with a reason when it cannot be written
  // faithfully (text that is not UTF-8, too large to read back).
  static bool Write(const USaveGame& Obj, std::string& OutBytes, std::string& OutError);
  // A new object from file text (in the transient package), or null with Error.
  static FSaveGameReadResult Read(std::string_view Bytes);
};
