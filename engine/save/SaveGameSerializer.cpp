/*
 * Converts a save object to JSON text and back while preserving fields it does not know. Read
 * checks the envelope (format, version, class, properties) before it makes an object, then applies
 * the fields one by one and stores unknown ones in the object's CarriedFields. Write emits the
 * reflected properties first and fits the carried fields in afterwards, so a live value wins over
 * a carried one. Neither touches a file; both apply FInputLimits::Save.
 */
#include "engine/save/SaveGameSerializer.h"

#include <nlohmann/json.hpp>

#include "engine/core/InputLimits.h"
#include "engine/core/StringUtil.h"
#include "engine/save/SaveGame.h"

using nlohmann::json;

namespace {
// Property accessors take an untyped pointer, so the address must be that of the UObject base, the
// same one Read passes to FromJson.
const void* OwnerOf(const USaveGame& Obj) { return static_cast<const UObject*>(&Obj); }

// An exact match wins; ignoring case is the fallback, so an object holding both "Rank" and "rank"
// still gives each its own value. OutKey receives the spelling found in Object, which may differ
// from Key.
const json* FindKey(const json& Object, const std::string& Key, std::string* OutKey = nullptr) {
  auto it = Object.find(Key);
  if (it == Object.end()) {
    for (it = Object.begin(); it != Object.end(); ++it)
      if (qb::EqualsIgnoreCase(it.key(), Key)) break;
  }
  if (it == Object.end()) return nullptr;
  if (OutKey) *OutKey = it.key();
  return &*it;
}

// Finds what the file had that the loaded object would not write back (the
// unknown fields) by comparing the file's value with the value as it reads now.
void CollectCarried(const json& In, const json& Now, std::vector<std::string>& Path, bool bUnderArray,
                    std::vector<FSaveGameCarriedField>& Out, bool& bUncarried) {
  // For example, the file has {"Name": "A", "Rank": 3} under PlayerProfil and the object now gives
  // {"Name": "A"}: Rank has no match, so it is stored with the path PlayerProfil, Rank and the
  // value 3. Scalars and values of differing kinds end the walk.
  if (In.is_object() && Now.is_object()) {
    for (auto it = In.begin(); it != In.end(); ++it) {
      std::string Key;
      const json* Match = FindKey(Now, it.key(), &Key);
      if (!Match) {
        if (bUnderArray) {
          bUncarried = true;
        } else {
          Out.push_back({Path, it.value()});
          Out.back().Path.push_back(it.key());
        }
        continue;
      }
      // Uses the object's spelling, not the file's, because PlaceCarried later looks up the
      // parents by exact key.
      Path.push_back(Key);
      CollectCarried(it.value(), *Match, Path, bUnderArray, Out, bUncarried);
      Path.pop_back();
    }
  } else if (In.is_array() && Now.is_array()) {
    // Elements are paired by index, but Path records no index, so nothing below could be put back.
    // Passing true makes unknown fields there raise the flag instead of being stored.
    for (size_t i = 0; i < In.size() && i < Now.size(); ++i)
      CollectCarried(In[i], Now[i], Path, true, Out, bUncarried);
  }
}

// Puts carried fields back where they were; one whose parent is gone (a map
// entry the game removed) goes with it.
void PlaceCarried(json& Props, const std::vector<FSaveGameCarriedField>& Carried) {
  for (const FSaveGameCarriedField& F : Carried) {
    if (F.Path.empty()) continue;
    json* Node = &Props;
    // Stops at the parent of the last key: for PlayerProfil, Rank it takes one step. A missing key
    // or a non-object on the way makes Node null and the field is dropped.
    for (size_t i = 0; Node && i + 1 < F.Path.size(); ++i) {
      auto it = Node->is_object() ? Node->find(F.Path[i]) : Node->end();
      Node = it != Node->end() ? &*it : nullptr;
    }
    if (Node && Node->is_object() && !FindKey(*Node, F.Path.back())) (*Node)[F.Path.back()] = F.Value;
  }
}

}  // namespace

bool FSaveGameSerializer::Write(const USaveGame& Obj, std::string& OutBytes, std::string& OutError) {
  const UClass* Class = Obj.GetClass();
  json Props = json::object();
  for (const FPropertyInfo* P : Class->GetAllProperties())
    if (!P->HasFlag(CPF_Transient)) Props[P->Name] = P->ToJson(OwnerOf(Obj));
  PlaceCarried(Props, Obj.CarriedFields);
  json Root = {{"format", FormatMarker},
               {"version", FormatVersion},
               {"class", Class->GetPathName()},
               {"properties", std::move(Props)}};
  try {
    OutBytes = Root.dump(2) + "\n";
  } catch (const json::exception& e) {
    // Rewriting the bad bytes would change the player's data without a word.
    OutError = std::string("a property holds text that is not valid UTF-8 (") + e.what() + ")";
    return false;
  }
  if (std::string TooLarge = FInputLimits::Save.CheckSize(OutBytes.size()); !TooLarge.empty()) {
    OutError = "the save would be " + TooLarge;
    return false;
  }
  return true;
}

FSaveGameReadResult FSaveGameSerializer::Read(std::string_view Bytes) {
  FSaveGameReadResult R;
  // Object is assigned only at the very end of Read, so every failure returns it as null.
  auto Fail = [&R](std::string Why) {
    R.Error = std::move(Why);
    return R;
  };
  json Root;
  if (std::string Why; !FInputLimits::Save.ParseJson(Bytes, Root, Why)) return Fail(Why);
  // The marker is tested before the version, so unrelated JSON is reported as not being a save,
  // not as having a bad version.
  const json* Format = Root.is_object() ? FindKey(Root, "format") : nullptr;
  if (!Format || !Format->is_string() || Format->get<std::string>() != FormatMarker)
    return Fail(std::string("it is not a save file (no \"format\": \"") + FormatMarker + "\" marker)");

  const json* Version = FindKey(Root, "version");
  if (!Version || !Version->is_number_integer()) return Fail("it has no format version");
  // With FormatVersion 1, a file with version 2 is refused as newer and one with 0 as invalid.
  if (Version->get<int64>() > FormatVersion)
    return Fail("it was written by a newer build (format version " + qb::Excerpt(*Version) + ", this build reads up to " +
                std::to_string(FormatVersion) + ")");
  if (Version->get<int64>() < 1) return Fail("it has an invalid format version " + qb::Excerpt(*Version));

  const json* ClassName = FindKey(Root, "class");
  if (!ClassName || !ClassName->is_string()) return Fail("it names no save game class");
  const std::string Path = ClassName->get<std::string>();
  UClass* Class = FTypeRegistry::Get().FindClass(Path);
  if (!Class) return Fail("it names an unknown class '" + qb::Excerpt(Path) + "'");
  // The class name comes from the file, so it has to be proven a USaveGame before NewObject is
  // given that class.
  if (!Class->IsChildOf(USaveGame::StaticClass()))
    return Fail("its class '" + qb::Excerpt(Path) + "' is not a save game");
  if (Class->IsAbstract()) return Fail("its class '" + qb::Excerpt(Path) + "' is abstract");

  const json* Props = FindKey(Root, "properties");
  if (!Props || !Props->is_object()) return Fail("it has no properties object");

  USaveGame* Obj = NewObject<USaveGame>(nullptr, Class);
  if (!Obj) return Fail("an object of class '" + qb::Excerpt(Path) + "' cannot be made");
  std::vector<std::string> Errors;
  FValueReadContext Ctx{"", &Errors, &R.UnknownFields};
  for (auto it = Props->begin(); it != Props->end(); ++it) {
    const FPropertyInfo* P = Class->FindProperty(it.key());
    if (!P) {
      R.UnknownFields.push_back(it.key());
      // A top-level field has its key as the whole path, since PlaceCarried starts at the
      // properties object.
      Obj->CarriedFields.push_back({{it.key()}, it.value()});
      continue;
    }
    if (P->HasFlag(CPF_Transient)) {
      R.IgnoredFields.push_back(P->Name);
      continue;
    }
    // FromJson reports through Ctx into these two lists; comparing sizes before and after tells
    // whether this property added anything.
    const size_t UnknownBefore = R.UnknownFields.size();
    const size_t ErrorsBefore = Errors.size();
    void* Owner = static_cast<UObject*>(Obj);
    // A failure that reported nothing still has to reject the save, so a general error is added;
    // one already reported is not doubled.
    if (!P->FromJson(Owner, it.value(), Ctx.Child(P->Name)) && Errors.size() == ErrorsBefore)
      Errors.push_back(P->Name + ": cannot be read");
    // Writing the property straight back shows what this build would keep, and the difference from
    // the file is what must be carried. Skipped once there is an error, because the object is then
    // discarded.
    if (R.UnknownFields.size() > UnknownBefore && Errors.empty()) {
      std::vector<std::string> At{P->Name};
      CollectCarried(it.value(), P->ToJson(Owner), At, false, Obj->CarriedFields, R.bHasUncarriedFields);
    }
  }
  if (!Errors.empty()) {
    // One badly typed field rejects the whole save instead of returning a half-filled object. The
    // loop has run to its end first, so the message can name several fields.
    Obj->MarkAsGarbage();
    return Fail("it has fields of the wrong type: " + qb::ExcerptList(Errors));
  }
  R.Object = Obj;
  return R;
}
