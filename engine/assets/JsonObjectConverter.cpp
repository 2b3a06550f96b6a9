/*
 * Turns a reflected struct into JSON text by asking each property for its value and storing it
 * under the standardized name in an object that keeps insertion order.
 */
#include "engine/assets/JsonObjectConverter.h"

#include <nlohmann/json.hpp>

namespace FJsonObjectConverter {
// "PlayerID" becomes "playerId". A bare "ID" becomes "iD", because the first letter is lowered
// before the search for "ID".
std::string StandardizeCase(const std::string& Name) {
  std::string Out = Name;
  if (!Out.empty()) Out[0] = char(std::tolower(static_cast<unsigned char>(Out[0])));
  for (size_t p = Out.find("ID"); p != std::string::npos; p = Out.find("ID", p + 2)) Out.replace(p, 2, "Id");
  return Out;
}

namespace {
nlohmann::ordered_json Ordered(const UScriptStruct* Struct, const void* Value);

// Passing through text turns NaN and infinity into null.
nlohmann::ordered_json Convert(const nlohmann::json& J) {
  // Nested values keep the order nlohmann gives them; only the top struct's fields are ordered by declaration.
  return nlohmann::ordered_json::parse(J.dump());
}

nlohmann::ordered_json Ordered(const UScriptStruct* Struct, const void* Value) {
  nlohmann::ordered_json Out = nlohmann::ordered_json::object();
  // Names that standardize alike share one key, and the later field's value wins.
  for (const FPropertyInfo* P : Struct->GetAllProperties()) Out[StandardizeCase(P->Name)] = Convert(P->ToJson(Value));
  return Out;
}
}  // namespace

std::string UStructToJsonObjectString(const UScriptStruct* Struct, const void* Value, bool bPretty) {
  if (!Struct || !Value) return "{}";
  nlohmann::ordered_json J = Ordered(Struct, Value);
  return bPretty ? J.dump(1, '\t') : J.dump();
}
}  // namespace FJsonObjectConverter
