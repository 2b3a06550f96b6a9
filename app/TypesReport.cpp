/*
 * Turns the type registry into JSON, then prints it either as it stands or as indented text. Both
 * forms start from TypesJson, so they describe the same data. The text form walks one or more
 * packages, giving for each a line of totals, then its module and its server-call rules where it
 * has them.
 */
#include "app/TypesReport.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "engine/runtime/EngineBoot.h"

nlohmann::json TypesJson(bool bAllPackages) {
  // The dumps below read the registry, so modules and types must be loaded first.
  FEngineBoot::LoadModulesAndTypes();
  const FTypeRegistry& R = FTypeRegistry::Get();
  return bAllPackages ? R.DumpAllJson() : R.DumpJson(QB_PACKAGE_GAME);
}

namespace {
void PrintModule(std::ostream& Out, const nlohmann::json& M) {
  Out << "  module " << M["name"].get<std::string>() << ":";
  const char* Sep = " ";
  // Prints one of two words for a flag; an empty word prints nothing and leaves Sep alone, so the
  // first word shown follows a space and later ones a comma. M is const, so the key must exist:
  // operator[] can't add it.
  auto Say = [&](const char* Key, const char* Yes, const char* No) {
    const char* Text = M[Key].get<bool>() ? Yes : No;
    if (!*Text) return;
    Out << Sep << Text;
    Sep = ", ";
  };
  Say("primary_game_module", "primary game module", "");
  Say("loaded", "loaded", "not loaded");
  // A module that isn't loaded ends its line at "not loaded"; the other flags are left out.
  if (M["loaded"].get<bool>()) {
    Say("game_module", "game module", "not a game module");
    Say("supports_dynamic_reloading", "supports dynamic reloading", "not reloadable");
    Say("supports_automatic_shutdown", "shut down automatically", "left up at exit");
  }
  Out << "\n";
}

// How many server calls each rule has, then every call whose rule is not the
// default (the owner may call it), with what that rule asks.
void PrintCallRules(std::ostream& Out, const nlohmann::json& Classes) {
  // The order matters: the summary line reads Counts by index.
  const char* Rules[] = {"owner", "server", "validated"};
  size_t Counts[std::size(Rules)] = {};
  std::string Listed;
  for (const auto& C : Classes)
    for (const auto& F : C["functions"]) {
      // Functions without a callRule are not server calls and count nowhere.
      if (!F.contains("callRule")) continue;
      const std::string Rule = F["callRule"].get<std::string>();
      for (size_t i = 0; i < std::size(Rules); ++i) Counts[i] += Rule == Rules[i];
      // Owner calls are counted above but not listed.
      if (Rule == "owner") continue;
      Listed += "    " + C["name"].get<std::string>() + "." + F["name"].get<std::string>() + ": " + Rule;
      if (F.contains("ruleNote"))
        Listed += (Rule == "server" ? " (unless " : " (") + F["ruleNote"].get<std::string>() + ")";
      Listed += "\n";
    }
  const size_t Total = Counts[0] + Counts[1] + Counts[2];
  if (!Total) return;
  Out << "  server calls: " << Total << " (" << Counts[0] << " owner, " << Counts[1] << " server, " << Counts[2]
      << " validated)\n"
      << Listed;
}
}  // namespace

void PrintTypesReport(std::ostream& Out, bool bJson, bool bAllPackages) {
  nlohmann::json J = TypesJson(bAllPackages);
  if (bJson) {
    Out << J.dump(2) << "\n";
    return;
  }
  // Without bAllPackages J is itself the package, so it is wrapped in an array of one to share the
  // loop.
  for (const auto& P : bAllPackages ? J["packages"] : nlohmann::json::array({J})) {
    size_t InClasses = 0;
    for (const auto& S : P["signatures"]) InClasses += S["scope"] == "class";
    const size_t Signatures = P["signatures"].size();
    Out << P["package"].get<std::string>() << ": " << P["classes"].size() << " classes, " << P["structs"].size()
        << " structs, " << P["enums"].size() << " enums, " << Signatures << " delegate signatures";
    // With 5 signatures, 2 of them in classes, this prints "(3 at file scope, 2 inside classes)".
    if (Signatures) Out << " (" << Signatures - InClasses << " at file scope, " << InClasses << " inside classes)";
    Out << "\n";
    if (P["module"].is_object()) PrintModule(Out, P["module"]);
    PrintCallRules(Out, P["classes"]);
  }
}
