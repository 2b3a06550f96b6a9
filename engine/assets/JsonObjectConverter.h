#pragma once
// A struct as a JSON object, the way web services expect it: keys in
// declaration order, each the field name with its first letter lowered and
// then every "ID" turned into "Id"; numbers with up to 17 significant digits;
// pretty printed with tab indentation.
#include <string>

#include "engine/core/Reflection.h"

namespace FJsonObjectConverter {
std::string StandardizeCase(const std::string& FieldName);
std::string UStructToJsonObjectString(const UScriptStruct* Struct, const void* Value, bool bPretty = true);
template <class S>
std::string UStructToJsonObjectString(const S& Value, bool bPretty = true) {
  return UStructToJsonObjectString(S::StaticStruct(), &Value, bPretty);
}
}  // namespace FJsonObjectConverter
