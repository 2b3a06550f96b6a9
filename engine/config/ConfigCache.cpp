/*
 * Loads ini configs by name on first lookup and turns their text into typed values and object
 * properties. Lookups and LoadConfig go through GetConfig, which fills the Configs map, so
 * emptying that map makes the files be read again. LoadConfig picks a section for each config
 * property and leaves the write to ApplyKey, which puts the old value back on failure.
 * DefaultObjectHook leads default objects into the same path.
 */
#include "engine/config/ConfigCache.h"

#include <charconv>

#include "engine/core/CoreMinimal.h"
#include "engine/core/InputLimits.h"

using nlohmann::json;

namespace {
void WarnBadValue(const FConfigValue& V, std::string_view Section, std::string_view Key, const std::string& Why) {
  QB_LOG(Config, Warning, "{}:{}: [{}] {}={}: {}", V.File, V.Line, qb::Excerpt(Section), qb::Excerpt(Key),
         qb::Excerpt(V.Value), Why);
}

// Reads the whole trimmed text as one number: 12abc stops at the a and is refused, as is a value
// outside T's range.
template <class T>
bool ParseNumber(std::string_view Text, T& Out) {
  std::string t = qb::Trim(Text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);  // from_chars refuses a leading '+'
  const char* End = t.data() + t.size();
  auto [Ptr, Ec] = std::from_chars(t.data(), End, Out);
  return !t.empty() && Ec == std::errc() && Ptr == End;
}

// Element types whose ini text is the value itself, never JSON.
bool IsTextElement(const std::string& Inner) {
  for (const char* Prefix : {"soft<", "softclass<", "class<", "object<", "weak<"})
    if (Inner.starts_with(Prefix)) return true;
  return Inner == "string" || Inner == "name" || Inner == "text";
}

// Why names a whole-array value that is not readable JSON.
json ArrayFromValues(const std::string& TypeName, const FConfigKey& Key, std::string& Why) {
  // A lone value may hold the entire array, so this is tried before the element type is looked at.
  // The parse complaint is kept only for text starting with '['; a plain single element is no
  // failed array.
  if (Key.Values.size() == 1) {
    json Whole;
    if (qb::detail::TextToJson(Key.Values[0].Value, Whole, &Why) && Whole.is_array()) return Whole;
    if (!qb::Trim(Key.Values[0].Value).starts_with('[')) Why.clear();
  }
  // Drops the six characters of the prefix and the closing bracket: array<name> has 11, so 4 are
  // taken from position 6, giving name.
  const std::string Inner = TypeName.substr(6, TypeName.size() - 7);  // array<...>
  const bool bText = IsTextElement(Inner);
  json Arr = json::array();
  for (const FConfigValue& V : Key.Values) {
    json E;
    // Text elements skip JSON so that a name spelled 12 stays text; other elements that are not
    // JSON go on as strings for FromJson to judge.
    if (bText || !qb::detail::TextToJson(V.Value, E)) E = V.Value;
    Arr.push_back(std::move(E));
  }
  return Arr;
}

std::string JoinErrors(const std::vector<std::string>& Errors) {
  return Errors.empty() ? "value not accepted" : qb::ExcerptList(Errors);
}

// Sets one property from its key; on a bad value the property keeps what it had.
bool ApplyKey(UObject* Obj, const FPropertyInfo& P, const FConfigKey& Key, const std::string& Section) {
  const std::string TypeName = P.TypeName();
  const bool bArray = TypeName.starts_with("array<") && TypeName.back() == '>';
  // An emptied key still applies to an array, as an empty one; other types have no value to read
  // and keep theirs.
  if (!bArray && Key.Values.empty()) return false;

  // Taken before the read, which may change part of the property before it fails.
  const json Saved = P.ToJson(Obj);
  std::vector<std::string> Errors;
  FValueReadContext Ctx{std::string(), &Errors};
  std::string WholeWhy;
  bool bOk = bArray ? P.FromJson(Obj, ArrayFromValues(TypeName, Key, WholeWhy), Ctx)
                    : P.FromText(Obj, Key.Values.back().Value, Ctx);
  if (bOk) return true;
  if (!WholeWhy.empty()) Errors.insert(Errors.begin(), "read as a JSON array: " + WholeWhy);

  FValueReadContext Quiet;
  P.FromJson(Obj, Saved, Quiet);
  FConfigValue Shown = Key.Values.empty() ? FConfigValue{} : Key.Values.back();
  // Several values are shown as one, under the first one's file and line: values a and b read as
  // a, b.
  if (bArray && Key.Values.size() > 1) {
    Shown = Key.Values.front();
    for (size_t i = 1; i < Key.Values.size(); ++i) Shown.Value += ", " + Key.Values[i].Value;
  }
  WarnBadValue(Shown, Section, Key.Name,
               JoinErrors(Errors) + "; keeping the default of " + Obj->GetClass()->GetCppName() + "." + P.Name);
  return false;
}

void DefaultObjectHook(UObject* Cdo) {
  if (Cdo && FConfigCache::IsConfigClass(Cdo->GetClass())) FConfigCache::Get().LoadConfig(Cdo);
}
}  // namespace

FConfigCache& FConfigCache::Get() {
  static FConfigCache C;
  return C;
}

std::filesystem::path FConfigCache::GetDefaultConfigDir() const {
  return DefaultDirOverride.empty() ? FPaths::ContentDir() / "Config" : DefaultDirOverride;
}

std::filesystem::path FConfigCache::GetUserConfigDir() const {
  return UserDirOverride.empty() ? FPaths::UserDir() / "Config" : UserDirOverride;
}

// Leaving out UserDir also drops an earlier user override.
void FConfigCache::SetConfigDir(const std::filesystem::path& DefaultDir, const std::filesystem::path& UserDir) {
  DefaultDirOverride = DefaultDir;
  UserDirOverride = UserDir;
  Reload();
}

// Objects already filled keep their values until LoadConfig runs on them again.
void FConfigCache::Reload() { Configs.clear(); }

const FConfigFile& FConfigCache::GetConfig(std::string_view ConfigName) {
  // Game and game share one entry, while the file names below use the spelling of the first
  // request.
  std::string Key = qb::ToLower(ConfigName);
  auto it = Configs.find(Key);
  if (it != Configs.end()) return *it->second;
  auto File = std::make_unique<FConfigFile>();
  // The name becomes part of a file name: only a plain word may do that.
  const bool bPlain = !ConfigName.empty() && ConfigName.find_first_of("/\\.:") == std::string_view::npos;
  // A name such as ../Game ends up as an empty config, which is stored too, so the warning comes
  // once until Reload.
  if (!bPlain) {
    QB_LOG(Config, Warning, "'{}' is not a config name; using an empty config", ConfigName);
  } else {
    const std::string Name(ConfigName);
    if (!File->LoadLayer(GetDefaultConfigDir() / ("Default" + Name + ".ini")))
      QB_LOG(Config, Log, "no {} in {}", "Default" + Name + ".ini", GetDefaultConfigDir().string());
    File->LoadLayer(GetUserConfigDir() / (Name + ".ini"));
  }
  return *Configs.emplace(std::move(Key), std::move(File)).first->second;
}

std::optional<std::string> FConfigCache::GetString(std::string_view Section, std::string_view Key,
                                                   std::string_view ConfigName) {
  return GetConfig(ConfigName).GetString(Section, Key);
}

std::vector<std::string> FConfigCache::GetArray(std::string_view Section, std::string_view Key,
                                                std::string_view ConfigName) {
  return GetConfig(ConfigName).GetArray(Section, Key);
}

std::optional<bool> FConfigCache::GetBool(std::string_view Section, std::string_view Key, std::string_view ConfigName) {
  const FConfigKey* K = GetConfig(ConfigName).FindKey(Section, Key);
  if (!K || K->Values.empty()) return std::nullopt;
  bool B = false;
  if (qb::detail::ParseBool(K->Values.back().Value, B)) return B;
  WarnBadValue(K->Values.back(), Section, Key, "expected True or False");
  return std::nullopt;
}

std::optional<int32> FConfigCache::GetInt(std::string_view Section, std::string_view Key, std::string_view ConfigName) {
  const FConfigKey* K = GetConfig(ConfigName).FindKey(Section, Key);
  if (!K || K->Values.empty()) return std::nullopt;
  int32 V = 0;
  if (ParseNumber(K->Values.back().Value, V)) return V;
  WarnBadValue(K->Values.back(), Section, Key, "expected a whole number");
  return std::nullopt;
}

std::optional<float> FConfigCache::GetFloat(std::string_view Section, std::string_view Key,
                                            std::string_view ConfigName) {
  const FConfigKey* K = GetConfig(ConfigName).FindKey(Section, Key);
  if (!K || K->Values.empty()) return std::nullopt;
  float V = 0;
  // from_chars accepts inf and nan, so finiteness is checked on its own.
  if (ParseNumber(K->Values.back().Value, V) && std::isfinite(V)) return V;
  WarnBadValue(K->Values.back(), Section, Key, "expected a number");
  return std::nullopt;
}

bool FConfigCache::IsConfigClass(const UClass* Class) {
  for (const UClass* C = Class; C; C = C->GetSuperClass())
    if (C->HasAnyClassFlags(CLASS_Config)) return true;
  return false;
}

int32 FConfigCache::LoadConfig(UObject* Obj) {
  if (!Obj || !IsConfigClass(Obj->GetClass())) return 0;
  const UClass* Cls = Obj->GetClass();
  // The object's own class names the config, even for properties that supers declare. File refers
  // into the cache, so nothing called in the loop may trigger a Reload.
  const FConfigFile& File = GetConfig(Cls->ConfigName);

  std::vector<const UClass*> Chain;  // most-derived first
  for (const UClass* C = Cls; C; C = C->GetSuperClass()) Chain.push_back(C);

  int32 Set = 0;
  for (size_t Decl = 0; Decl < Chain.size(); ++Decl) {
    for (const auto& P : Chain[Decl]->GetOwnProperties()) {
      if (!P->HasFlag(CPF_Config)) continue;
      // Goes from the object's class to the declaring one. For a property declared by the direct
      // super, Decl is 1, so the object's section and then that super's are searched and none
      // above.
      for (size_t i = 0; i <= Decl; ++i) {
        const std::string Section = Chain[i]->GetConfigSection();
        if (const FConfigKey* Key = File.FindKey(Section, P->Name)) {
          Set += ApplyKey(Obj, *P, *Key, Section) ? 1 : 0;
          // The first section that has the key ends the search even when ApplyKey refuses the
          // value, so a super's section is no fallback for a bad value.
          break;
        }
      }
    }
  }
  return Set;
}

void FConfigCache::InstallDefaultObjectHook() { SetDefaultObjectInitHook(&DefaultObjectHook); }
