#pragma once
// `quarbelt types [--json] [--all]`: the types, delegate signatures, module and
// server-call rules of the game's package (or of every package), as registered
// at start-up.
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

nlohmann::json TypesJson(bool bAllPackages);
void PrintTypesReport(std::ostream& Out, bool bJson, bool bAllPackages);
