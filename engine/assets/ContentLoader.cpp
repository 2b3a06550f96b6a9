/*
 * Turns an object path into a live object read from a JSON file. LoadAsset checks and splits the
 * path, looks in the cache, walks the content folder for the file and then builds the object from
 * it; a step that fails logs a warning and gives null. References met while properties are read
 * come back through the installed hooks, so loading is recursive, with Depth bounding the nesting
 * and the cache ending cycles. The cache holds objects weakly, so an entry may outlive its object
 * and has to be checked on use.
 */
#include "engine/assets/ContentLoader.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/DataTable.h"
#include "engine/core/InputLimits.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {
// A chain of distinct assets each naming the next; deeper than any real content.
constexpr int32 MaxLoadDepth = 64;
constexpr std::string_view GameRoot = "/Game/";

// Keeps empty parts, which ParsePath relies on to refuse them: "A//B" gives "A", "" and "B", and
// the <= in the loop makes "A/" end in an empty part. Even empty text gives one part, so back() is
// valid on the result.
std::vector<std::string> SplitPath(std::string_view Package) {
  std::vector<std::string> Parts;
  size_t Pos = 0;
  while (Pos <= Package.size()) {
    size_t End = std::min(Package.find('/', Pos), Package.size());
    Parts.emplace_back(Package.substr(Pos, End - Pos));
    Pos = End + 1;
  }
  return Parts;
}

// The entry of Dir named Name ignoring case: the exact spelling when it is
// there, else the first match in byte order so the choice never depends on
// the directory's listing order. A file is anything but a folder, so that a
// pipe or a device where an asset should be is named by the reader.
std::optional<fs::path> FindEntry(const fs::path& Dir, const std::string& Name, bool bWantFile) {
  std::error_code Ec;
  auto Fits = [&](const fs::path& P) {
    const fs::file_status St = fs::status(P, Ec);
    return bWantFile ? fs::exists(St) && !fs::is_directory(St) : fs::is_directory(St);
  };
  if (fs::path Exact = Dir / Name; Fits(Exact)) return Exact;
  std::optional<fs::path> Best;
  // With an error code, a folder that is missing or cannot be listed ends the loop instead of
  // throwing.
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Entry = It->path().filename().string();
    if (qb::EqualsIgnoreCase(Entry, Name) && Fits(It->path()) && (!Best || Entry < Best->filename().string()))
      Best = It->path();
  }
  return Best;
}

// Points into Obj, so the result is good only while Obj lives unchanged. A member holding JSON
// null still gives a pointer; only a missing one gives null.
const json* Member(const json& Obj, const char* Key) {
  auto It = Obj.find(Key);
  return It == Obj.end() ? nullptr : &*It;
}

void ApplyProperties(UObject* Obj, const json& Props, const std::string& Source) {
  if (!Props.is_object()) {
    QB_LOG(Content, Warning, "{}: \"properties\" must be an object; none set", Source);
    return;
  }
  const UClass* Cls = Obj->GetClass();
  for (auto It = Props.begin(); It != Props.end(); ++It) {
    const FPropertyInfo* P = Cls->FindProperty(It.key());
    if (!P) {
      QB_LOG(Content, Warning, "{}: {} has no property '{}'", Source, Cls->GetCppName(), qb::Excerpt(It.key()));
      continue;
    }
    if (!P->HasFlag(CPF_Edit)) {
      QB_LOG(Content, Warning, "{}: {}.{} is not editable from content", Source, Cls->GetCppName(), P->Name);
      continue;
    }
    std::vector<std::string> Errors;
    P->FromJson(Obj, It.value(), FValueReadContext{Source + ": " + P->Name, &Errors});
    for (const auto& E : Errors) QB_LOG(Content, Warning, "{}", E);
  }
}

// Counts one nested load for as long as it lives, so every way out of LoadFile, an exception
// included, lowers the count again.
struct FDepthGuard {
  int32& D;
  explicit FDepthGuard(int32& D) : D(D) { ++D; }
  ~FDepthGuard() { --D; }
};
}  // namespace

void FContentLoader::ApplyProperties(UObject* Obj, const json& Props, const std::string& Source) {
  // The leading :: picks the file-local function; without it this method would call itself.
  if (Obj) ::ApplyProperties(Obj, Props, Source);
}

FContentLoader& FContentLoader::Get() {
  static FContentLoader L;
  return L;
}

void FContentLoader::InstallHooks() {
  SetAssetLoadHook([](std::string_view Path) { return Get().LoadAsset(Path); });
  SetAssetFindHook([](std::string_view Path) { return Get().FindLoaded(Path); });
}

// Writes Out only when the whole path is accepted. Each refusal uses the comma operator to store
// its reason in Why and return false.
bool FContentLoader::ParsePath(std::string_view In, FAssetPath& Out, std::string& Why) {
  std::string S = qb::Trim(In);
  // Class'/Game/Path.Name', the form copied out of an asset browser.
  if (auto Q = S.find('\''); Q != std::string::npos) {
    // The length test catches a lone quote, which would otherwise count as both the opening and
    // the closing one: "X'" has size 2, below 1 + 2.
    if (S.size() < Q + 2 || S.back() != '\'') return Why = "unbalanced quotes", false;
    S = S.substr(Q + 1, S.size() - Q - 2);
  }
  if (S.find('\\') != std::string::npos) return Why = "backslashes are not allowed in asset paths", false;
  if (!qb::StartsWithIgnoreCase(S, GameRoot)) return Why = "only /Game/ content paths can be loaded", false;
  for (char C : S)
    if (static_cast<unsigned char>(C) < 0x20 || C == ':')
      return Why = "the path holds a character assets never have", false;

  std::string Package = S, Object;
  // The object name follows the first point of the last part; points in
  // folder names are refused below.
  if (auto Dot = S.find('.', S.rfind('/')); Dot != std::string::npos) {
    // "/Game/A/B.C" splits into package "/Game/A/B" and object "C", which the last check refuses
    // because it differs from "B".
    Package = S.substr(0, Dot);
    Object = S.substr(Dot + 1);
    if (Object.empty() || Object.find_first_of("./") != std::string::npos)
      return Why = "'" + qb::Excerpt(Object) + "' is not an asset name", false;
  }
  std::vector<std::string> Parts = SplitPath(std::string_view(Package).substr(GameRoot.size()));
  for (const std::string& P : Parts)
    if (P.empty() || P == "." || P == "..") return Why = "the path has an empty, '.' or '..' part", false;
  for (const std::string& P : Parts)
    if (P.find('.') != std::string::npos) return Why = "folder '" + qb::Excerpt(P) + "' has a point in its name", false;
  if (!Object.empty() && !qb::EqualsIgnoreCase(Object, Parts.back()))
    return Why =
               "asset '" + qb::Excerpt(Object) + "' cannot be in package '" + qb::Excerpt(Package) +
                   "' (one asset per file, named as the file)",
           false;

  Out.Package = Package;
  Out.AssetName = Parts.back();
  // Lowered so that "/Game/A/B" and "/game/a/b.B" share one cache entry.
  Out.CacheKey = qb::ToLower(Package) + "." + qb::ToLower(Out.AssetName);
  return true;
}

// Needs a path that ParsePath accepted. It goes down one folder at a time because each name is
// matched ignoring case, and builds OutPackage from the names found: where the file system tells
// case apart, "/game/data/dt_x" with Data/DT_X.json on disk gives "/Game/Data/DT_X".
std::optional<fs::path> FContentLoader::Resolve(const FAssetPath& P, std::string& OutPackage, std::string& Why) {
  std::vector<std::string> Parts = SplitPath(std::string_view(P.Package).substr(GameRoot.size()));
  fs::path At = FPaths::ContentDir();
  OutPackage = std::string(GameRoot.substr(0, GameRoot.size() - 1));
  for (size_t i = 0; i < Parts.size(); ++i) {
    const bool bLast = i + 1 == Parts.size();
    auto Next = FindEntry(At, bLast ? Parts[i] + ".json" : Parts[i], bLast);
    if (!Next) {
      const fs::path Wanted = FPaths::ContentDir() / (P.Package.substr(GameRoot.size()) + ".json");
      Why = "no file " + qb::Excerpt(Wanted.string(), 200);
      return std::nullopt;
    }
    At = *Next;
    OutPackage += "/" + (bLast ? At.stem() : At.filename()).string();
  }
  return At;
}

std::optional<fs::path> FContentLoader::ResolveFile(std::string_view ObjectPath, std::string* Why) const {
  FAssetPath P;
  std::string Reason, Package;
  std::optional<fs::path> File;
  if (ParsePath(ObjectPath, P, Reason)) File = Resolve(P, Package, Reason);
  if (!File && Why) *Why = Reason;
  return File;
}

UObject* FContentLoader::LoadAsset(std::string_view ObjectPath) {
  FAssetPath P;
  std::string Why;
  if (!ParsePath(ObjectPath, P, Why)) {
    QB_LOG(Content, Warning, "refusing asset path '{}': {}", qb::Excerpt(ObjectPath), Why);
    return nullptr;
  }
  // Looked up before the depth test, so a reference back to an asset still being read is answered
  // here and adds no nesting. An entry whose object is gone is dropped and the file is read again.
  if (auto It = Loaded.find(P.CacheKey); It != Loaded.end()) {
    if (UObject* O = It->second.Get()) return O;
    Loaded.erase(It);
  }
  if (Depth >= MaxLoadDepth) {
    QB_LOG(Content, Warning, "not loading '{}': assets refer to each other more than {} deep", qb::Excerpt(ObjectPath),
           MaxLoadDepth);
    return nullptr;
  }
  std::string Package;
  auto File = Resolve(P, Package, Why);
  if (!File) {
    QB_LOG(Content, Warning, "cannot load '{}': {}", qb::Excerpt(ObjectPath), Why);
    return nullptr;
  }
  // Taken only once the file is found and held through LoadFile, where a referenced asset enters
  // LoadAsset one level deeper.
  FDepthGuard Guard(Depth);
  return LoadFile(P, Package, *File);
}

// Checks the class and row struct before CreatePackage, so a file refused for them leaves no
// object and no cache entry behind. Once a new object exists, JSON trouble in its contents is only
// logged and the object is still returned.
UObject* FContentLoader::LoadFile(const FAssetPath& Path, const std::string& Package, const fs::path& File) {
  const std::string Source = File.string();
  std::string Text, Why;
  json Root;
  if (FInputLimits::Content.ReadFile(File, Text, Why) != EInputRead::Ok ||
      !FInputLimits::Content.ParseJson(Text, Root, Why, /*bAllowComments=*/true)) {
    QB_LOG(Content, Warning, "{}: {}", Source, Why);
    return nullptr;
  }
  if (!Root.is_object()) {
    QB_LOG(Content, Warning, "{}: an asset file must hold one JSON object", Source);
    return nullptr;
  }
  const json* ClassJ = Member(Root, "class");
  if (!ClassJ || !ClassJ->is_string()) {
    QB_LOG(Content, Warning, "{}: no \"class\" string", Source);
    return nullptr;
  }
  UClass* Class = FTypeRegistry::Get().FindClass(ClassJ->get<std::string>());
  if (!Class || Class->IsChildOf(UPackage::StaticClass())) {
    QB_LOG(Content, Warning, "{}: unknown asset class '{}'", Source,
           qb::Excerpt(ClassJ->get_ref<const std::string&>()));
    return nullptr;
  }
  if (Class->IsAbstract()) {
    QB_LOG(Content, Warning, "{}: class '{}' is abstract; an asset needs a concrete class", Source,
           Class->GetPathName());
    return nullptr;
  }

  const bool bTable = Class->IsChildOf(UDataTable::StaticClass());
  UScriptStruct* RowStruct = nullptr;
  if (bTable) {
    const json* S = Member(Root, "rowStruct");
    RowStruct = S && S->is_string() ? FTypeRegistry::Get().FindStruct(S->get<std::string>()) : nullptr;
    if (!RowStruct) {
      QB_LOG(Content, Warning, "{}: a data table needs a known \"rowStruct\", got {}", Source,
             S ? qb::Excerpt(*S) : std::string("none"));
      return nullptr;
    }
    if (!RowStruct->IsChildOf(FTableRowBase::StaticStruct())) {
      QB_LOG(Content, Warning, "{}: row struct {} does not derive from FTableRowBase", Source, RowStruct->GetCppName());
      return nullptr;
    }
  }
  for (auto It = Root.begin(); It != Root.end(); ++It) {
    const std::string& K = It.key();
    if (K != "class" && K != "properties" && !(bTable && (K == "rowStruct" || K == "rows")))
      QB_LOG(Content, Warning, "{}: unknown key \"{}\" ignored", Source, qb::Excerpt(K));
  }

  // Named as the file is spelled on disk, whatever case the caller used.
  const std::string AssetName = File.stem().string();
  UPackage* Pkg = CreatePackage(Package);
  if (UObject* Existing = StaticFindObject(nullptr, Pkg, FName(AssetName))) {
    // Made in memory before (a test, a tool): that object is the asset.
    if (!Existing->IsA(Class)) {
      QB_LOG(Content, Warning, "{}: {} already holds a {}, not a {}", Source, Existing->GetPathName(),
             Existing->GetClass()->GetCppName(), Class->GetCppName());
      return nullptr;
    }
    // The file's properties are not applied to an object found this way; it is cached and returned
    // as it stands.
    Loaded[Path.CacheKey] = FWeakObjectPtr(Existing);
    return Existing;
  }
  UObject* Obj = StaticConstructObject(Class, Pkg, FName(AssetName), RF_Public);
  if (!Obj) {
    QB_LOG(Content, Warning, "{}: cannot make a {}", Source, Class->GetCppName());
    return nullptr;
  }
  // Kept before reading its properties: a reference back to it finds it here.
  Loaded[Path.CacheKey] = FWeakObjectPtr(Obj);

  try {
    if (const json* Props = Member(Root, "properties")) ApplyProperties(Obj, *Props, Source);
    if (bTable) {
      auto* Table = static_cast<UDataTable*>(Obj);
      Table->SetRowStruct(RowStruct);
      if (const json* Rows = Member(Root, "rows"))
        Table->AddRowsFromJson(*Rows, Source);
      else
        QB_LOG(Content, Warning, "{}: data table has no \"rows\"", Source);
    }
  } catch (const json::exception& E) {
    // Readers check types before reading; this is the last line, not the plan.
    QB_LOG(Content, Warning, "{}: stopped reading the asset: {}", Source, qb::Excerpt(E.what(), 160));
  }
  return Obj;
}

UObject* FContentLoader::FindLoaded(std::string_view ObjectPath) const {
  FAssetPath P;
  std::string Why;
  if (ParsePath(ObjectPath, P, Why)) {
    auto It = Loaded.find(P.CacheKey);
    // The cache answers first, whatever the case of the path. If the entry is there but its object
    // is gone, the result is null and the walk by name below is not tried.
    if (It != Loaded.end()) return It->second.Get();
  }
  // Any live object by its path name: "/Pkg/Name.Object:Inner.Deeper".
  std::string S = qb::Trim(ObjectPath);
  auto Dot = S.find('.');
  if (Dot == std::string::npos) return nullptr;
  UObject* At = FindPackage(S.substr(0, Dot));
  std::string_view Rest = std::string_view(S).substr(Dot + 1);
  // Each turn looks up one name inside the object found before: "/Pkg/Name.Object:Inner" starts
  // from package "/Pkg/Name", then finds Object, then Inner. A failed step leaves At null and ends
  // the loop.
  while (At && !Rest.empty()) {
    size_t Sep = std::min(Rest.find_first_of(".:"), Rest.size());
    At = StaticFindObject(nullptr, At, FName(Rest.substr(0, Sep)));
    Rest = Sep < Rest.size() ? Rest.substr(Sep + 1) : std::string_view();
  }
  return IsValid(At) ? At : nullptr;
}

int32 FContentLoader::NumLoaded() const {
  int32 N = 0;
  // Entries whose object has died can stay in the map until their path is loaded again, so its
  // size could count too many.
  for (const auto& [Key, Ptr] : Loaded) N += Ptr.IsValid() ? 1 : 0;
  return N;
}

void FContentLoader::UnloadAll() {
  // The map is emptied before any object is marked, so the loop runs over its own copy and a
  // lookup made meanwhile finds no entry. The clear() is there because a moved-from map has
  // unspecified contents.
  auto Copy = std::move(Loaded);
  Loaded.clear();
  for (auto& [Key, Ptr] : Copy)
    if (UObject* O = Ptr.Get()) O->MarkAsGarbage();
}
