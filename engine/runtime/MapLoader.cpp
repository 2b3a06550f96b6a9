/*
 * Turns a map's JSON file under the content folder into a checked description, then builds a world
 * from it. Read refuses a file it cannot use as a whole, but a single bad actor entry costs only
 * that entry and a warning. CreateWorld goes over the placed actors in three passes: spawn with
 * construction deferred, set properties, finish spawning. The description carries property values
 * as raw JSON, since they can be interpreted only once an actor exists to receive them.
 */
#include "engine/runtime/MapLoader.h"

#include <nlohmann/json.hpp>

#include "engine/core/InputLimits.h"
#include "engine/core/Paths.h"
#include "engine/gameframework/GameInstance.h"
#include "engine/gameframework/GameModeBase.h"

namespace {
// The name becomes part of a file path, so no dot or slash may pass: "Arena_2" is accepted,
// "../Arena" and "Arena.json" are not.
bool SafeMapName(const std::string& N) {
  if (N.empty() || N.size() > 128) return false;
  // The cast matters: std::isalnum is undefined for the negative values a plain char may have for
  // a non-ASCII byte.
  for (char c : N)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

namespace FMapLoader {
bool Exists(const std::string& MapName) {
  return SafeMapName(MapName) && std::filesystem::exists(FPaths::ContentDir() / "Maps" / (MapName + ".json"));
}

std::optional<FMapDescription> Read(const std::string& MapName, std::string* OutWhy) {
  // The message is logged before it is moved into OutWhy; the other order would log a moved-from
  // string.
  auto Refuse = [&](std::string Why) -> std::optional<FMapDescription> {
    QB_LOG(Map, Warning, "{}", Why);
    if (OutWhy) *OutWhy = std::move(Why);
    return std::nullopt;
  };
  if (!SafeMapName(MapName)) return Refuse("'" + qb::Excerpt(MapName) + "' is not a map name");
  auto File = FPaths::ContentDir() / "Maps" / (MapName + ".json");
  std::string Text, Why;
  const EInputRead Got = FInputLimits::Content.ReadFile(File, Text, Why);
  if (Got == EInputRead::Missing) return Refuse("no map '" + MapName + "' (" + File.string() + ")");
  nlohmann::json J;
  // Parsing is tried only after a read that came back Ok; both steps get the same Why, so one
  // message serves either failure.
  if (Got != EInputRead::Ok || !FInputLimits::Content.ParseJson(Text, J, Why))
    return Refuse("map '" + MapName + "' (" + File.string() + "): " + Why);
  if (!J.is_object()) return Refuse("map '" + MapName + "' (" + File.string() + ") is not a JSON object");
  FMapDescription M;
  M.Name = MapName;
  // A missing or non-string game mode leaves the class null without a warning. A string that names
  // no AGameModeBase subclass also ends as null, but with one, and the map still loads.
  if (J.contains("gameMode") && J["gameMode"].is_string()) {
    M.GameModeClass = FTypeRegistry::Get().FindClass(J["gameMode"].get<std::string>());
    if (!M.GameModeClass || !M.GameModeClass->IsChildOf(AGameModeBase::StaticClass())) {
      QB_LOG(Map, Warning, "map '{}': '{}' is not a game mode class", MapName,
             qb::Excerpt(J["gameMode"].get_ref<const std::string&>()));
      M.GameModeClass = nullptr;
    }
  }
  if (J.contains("actors") && J["actors"].is_array()) {
    for (const auto& A : J["actors"]) {
      if (!A.is_object() || !A.contains("class") || !A["class"].is_string()) {
        QB_LOG(Map, Warning, "map '{}': an actor entry without a class is skipped", MapName);
        continue;
      }
      FMapDescription::FPlacedActor P;
      P.Class = FTypeRegistry::Get().FindClass(A["class"].get<std::string>());
      if (!P.Class || !P.Class->IsChildOf(AActor::StaticClass()) || P.Class->IsAbstract()) {
        QB_LOG(Map, Warning, "map '{}': '{}' is not an actor class; skipped", MapName,
               qb::Excerpt(A["class"].get_ref<const std::string&>()));
        continue;
      }
      if (A.contains("name") && A["name"].is_string()) P.Name = FName(A["name"].get<std::string>());
      if (A.contains("transform")) {
        std::vector<std::string> Errors;
        // Ctx holds a pointer to Errors, so Errors has to be declared first. The name is read
        // before the transform so that messages can be prefixed with map and actor, as in
        // "Arena:PlayerStart_1".
        const FValueReadContext Ctx{MapName + ":" + qb::Excerpt(P.Name.ToString()), &Errors};
        TPropTraits<FTransform>::FromJson(P.Transform, A["transform"], Ctx);
        for (auto& E : Errors) QB_LOG(Map, Warning, "map: {}", E);
      }
      // Not checked here: CreateWorld matches each key against the spawned actor's class.
      if (A.contains("properties") && A["properties"].is_object()) P.Properties = A["properties"];
      M.Actors.push_back(std::move(P));
    }
  }
  return M;
}

UWorld* CreateWorld(UGameInstance* GI, const FMapDescription& Map, ENetMode NetMode) {
  // Without a game instance the world lives in the transient package and no instance is set on it.
  UWorld* W = NewObject<UWorld>(GI ? static_cast<UObject*>(GI) : GetTransientPackage(), nullptr, FName(Map.Name));
  W->SetMapName(FName(Map.Name));
  W->SetNetMode(NetMode);
  if (GI) W->SetGameInstance(GI);
  // Every placed actor exists before any reads its properties, so a property
  // may name another actor of the map (a camera manager its cameras).
  std::vector<std::pair<const FMapDescription::FPlacedActor*, AActor*>> Placed;
  for (const auto& P : Map.Actors) {
    FActorSpawnParameters SP;
    SP.Name = P.Name;
    // Holds construction open until FinishSpawning below, so the map's property values are set by
    // then.
    SP.bDeferConstruction = true;
    AActor* A = W->SpawnActor(P.Class, P.Transform, SP);
    // A failed spawn is left out of Placed, so the later passes need no null check.
    if (!A) continue;
    A->MarkNetStartup();
    Placed.emplace_back(&P, A);
  }
  // Resolves a reference by actor name within this world. An unknown name, or an actor that is not
  // of the expected class, gives null.
  qb::detail::FScopedObjectRefResolver ByName([W](UClass* Expected, const std::string& Path) -> UObject* {
    AActor* A = W->FindActorByName(FName(Path));
    return A && Expected && A->IsA(Expected) ? A : nullptr;
  });
  for (auto& [P, A] : Placed) {
    std::vector<std::string> Errors;
    FValueReadContext Ctx{Map.Name + ":" + A->GetName(), &Errors};
    for (auto it = P->Properties.begin(); it != P->Properties.end(); ++it) {
      const FPropertyInfo* Prop = A->GetClass()->FindProperty(it.key());
      // A map may set only properties flagged CPF_Edit. Other keys are recorded as errors and the
      // loop goes on, so one bad key does not cost the actor its remaining properties.
      if (!Prop || !Prop->HasFlag(CPF_Edit)) {
        Ctx.Fail("no editable property '" + qb::Excerpt(it.key()) + "'");
        continue;
      }
      Prop->FromJson(A, it.value(), Ctx.Child(Prop->Name));
    }
    for (auto& E : Errors) QB_LOG(Map, Warning, "{}", E);
  }
  // A separate loop, so no actor finishes before all of them have their properties.
  for (auto& [P, A] : Placed) W->FinishSpawning(A);
  return W;
}
}  // namespace FMapLoader
