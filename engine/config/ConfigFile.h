#pragma once
// One ini config, possibly made of several layers (the shipped defaults, then
// the user's overrides). Each layer's lines apply on top of what is there:
//
//   [/Script/Quarbelt.QuarbeltIslandSettings]   ; section, matched ignoring case
//   RoundTime=90                                 ; set (replaces every value)
//   +Maps=/Game/Maps/Island                      ; append to the key's values
//   -Maps=/Game/Maps/Old                         ; remove every equal value
//   Title="  spaced  "                           ; quotes keep the spaces
//
// Keys ignore case within a section; a plain key set twice keeps the last.
// Lines starting with ';' or '#' are comments. Malformed lines are reported
// with file and line and skipped; nothing in the input can crash the parser.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/CoreTypes.h"
#include "engine/core/StringUtil.h"

// A value and the line that gave it, so later complaints can name it.
struct FConfigValue {
  std::string Value;
  std::string File;
  int32 Line = 0;
};

struct FConfigKey {
  std::string Name;  // spelling of the first line that set it
  std::vector<FConfigValue> Values;
};

struct FConfigSection {
  std::string Name;
  std::vector<FConfigKey> Keys;  // in order of first appearance
  const FConfigKey* Find(std::string_view Key) const;
  FConfigKey* FindOrAdd(std::string_view Key);
};

struct FConfigProblem {
  std::string File;
  int32 Line = 0;
  std::string Message;
};

class FConfigFile {
 public:
  // Applies the text's lines as a new layer. Problems are logged and kept.
  void Parse(std::string_view Text, const std::string& SourceName);
  // Applies the file as a new layer; false (and nothing logged) when it does not exist.
  bool LoadLayer(const std::filesystem::path& Path);

  const FConfigSection* FindSection(std::string_view Section) const;
  const FConfigKey* FindKey(std::string_view Section, std::string_view Key) const;
  // The last value of the key; nullopt when the key is absent or was emptied.
  std::optional<std::string> GetString(std::string_view Section, std::string_view Key) const;
  // Every value of the key, in order; empty when absent.
  std::vector<std::string> GetArray(std::string_view Section, std::string_view Key) const;
  std::vector<std::string> GetSectionNames() const;

  const std::vector<FConfigProblem>& GetProblems() const { return Problems; }
  const std::vector<std::string>& GetLayers() const { return Layers; }  // file names, in order
  void Empty();

 private:
  FConfigSection& FindOrAddSection(std::string_view Name);
  void Report(const std::string& File, int32 Line, std::string Message);

  std::vector<FConfigSection> Sections;
  std::unordered_map<std::string, size_t, qb::FCaseInsensitiveHash, qb::FCaseInsensitiveEqual> SectionIndex;
  std::vector<FConfigProblem> Problems;
  std::vector<std::string> Layers;
};
