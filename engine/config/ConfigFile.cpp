/*
 * Builds sections, keys and value lists from ini text, one layer over another. LoadLayer reads a
 * file and hands its text to Parse, which applies each line to what earlier layers left, so the
 * order of loading matters. SectionIndex holds positions in Sections, so the two must grow and be
 * cleared together. A malformed line goes to Report and parsing moves on to the next.
 */
#include "engine/config/ConfigFile.h"

#include <algorithm>

#include "engine/core/InputLimits.h"
#include "engine/core/Log.h"

namespace {
// Strips the quotes of "..." and its \" and \\ escapes. False when the quote is open.
bool Unquote(std::string_view In, std::string& Out) {
  if (In.empty() || In.front() != '"') {
    Out.assign(In);
    return true;
  }
  Out.clear();
  for (size_t i = 1; i < In.size(); ++i) {
    char c = In[i];
    // Only these two escapes are undone; a backslash before other characters stays, so C:\dir is
    // kept as written.
    if (c == '\\' && i + 1 < In.size() && (In[i + 1] == '"' || In[i + 1] == '\\')) {
      Out += In[++i];
    } else if (c == '"') {
      // Only a quote that closes the whole value counts; anything after it is an error.
      return i + 1 == In.size();
    } else {
      Out += c;
    }
  }
  // The text ended with the quote still open, which also happens when the last quote was escaped.
  return false;
}
}  // namespace

const FConfigKey* FConfigSection::Find(std::string_view Key) const {
  for (const FConfigKey& K : Keys)
    if (qb::EqualsIgnoreCase(K.Name, Key)) return &K;
  return nullptr;
}

// The pointer holds until another key is added to the section, which may move them all. A new key
// starts with no values.
FConfigKey* FConfigSection::FindOrAdd(std::string_view Key) {
  for (FConfigKey& K : Keys)
    if (qb::EqualsIgnoreCase(K.Name, Key)) return &K;
  Keys.push_back({std::string(Key), {}});
  return &Keys.back();
}

void FConfigFile::Report(const std::string& File, int32 Line, std::string Message) {
  QB_LOG(Config, Warning, "{}:{}: {}; line skipped", File, Line, Message);
  // Message is moved only after the log has used it.
  Problems.push_back({File, Line, std::move(Message)});
}

FConfigSection& FConfigFile::FindOrAddSection(std::string_view Name) {
  std::string Key(Name);
  auto it = SectionIndex.find(Key);
  if (it != SectionIndex.end()) return Sections[it->second];
  // The new position is the size before the push: the third section gets 2.
  SectionIndex.emplace(Key, Sections.size());
  Sections.push_back({Key, {}});
  return Sections.back();
}

void FConfigFile::Parse(std::string_view Text, const std::string& SourceName) {
  Layers.push_back(SourceName);
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);  // UTF-8 byte order mark

  // Index, not pointer: adding a section may move the others.
  constexpr size_t NoSection = size_t(-1);
  size_t Current = NoSection;
  int32 LineNo = 0;
  size_t Pos = 0;
  // Pos becomes End + 1, so it passes the size after the last piece and ends the loop; a final
  // newline only adds an empty line.
  while (Pos <= Text.size()) {
    size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string Line = qb::Trim(Text.substr(Pos, End - Pos));
    Pos = End + 1;
    ++LineNo;
    // A mark counts only at the start of a line; a ';' after a value is part of that value.
    if (Line.empty() || Line[0] == ';' || Line[0] == '#') continue;

    if (Line[0] == '[') {
      // Dropped before the header is checked, so keys under a bad header are reported instead of
      // landing in the section before it.
      Current = NoSection;
      if (Line.back() != ']') {
        Report(SourceName, LineNo, "section header '" + qb::Excerpt(Line) + "' has no closing ']'");
        continue;
      }
      std::string Name = qb::Trim(std::string_view(Line).substr(1, Line.size() - 2));
      if (Name.empty() || Name.find_first_of("[]") != std::string::npos) {
        Report(SourceName, LineNo, "bad section name '" + qb::Excerpt(Line) + "'");
        continue;
      }
      FindOrAddSection(Name);
      Current = SectionIndex.at(Name);
      continue;
    }

    // Splits at the first '=', so Key=a=b gives the value a=b.
    size_t Eq = Line.find('=');
    if (Eq == std::string::npos) {
      Report(SourceName, LineNo, "expected Key=Value, got '" + qb::Excerpt(Line) + "'");
      continue;
    }
    std::string_view KeyPart = std::string_view(Line).substr(0, Eq);
    char Op = KeyPart.empty() ? 0 : KeyPart.front();
    if (Op == '+' || Op == '-')
      KeyPart.remove_prefix(1);
    else
      Op = '=';
    std::string Key = qb::Trim(KeyPart);
    if (Key.empty()) {
      Report(SourceName, LineNo, "no key before '=' in '" + qb::Excerpt(Line) + "'");
      continue;
    }
    std::string Value;
    // Trimmed before the quotes come off, so spaces outside them go and spaces inside stay.
    if (!Unquote(qb::Trim(std::string_view(Line).substr(Eq + 1)), Value)) {
      Report(SourceName, LineNo, "unterminated quote in the value of '" + qb::Excerpt(Key) + "'");
      continue;
    }
    if (Current == NoSection) {
      Report(SourceName, LineNo, "key '" + qb::Excerpt(Key) + "' is outside any section");
      continue;
    }

    FConfigSection& Sec = Sections[Current];
    FConfigValue V{std::move(Value), SourceName, LineNo};
    if (Op == '=') {
      FConfigKey* K = Sec.FindOrAdd(Key);
      // Values from earlier layers go too: after a and b, a user line Maps=c leaves c alone, while
      // +Maps=c gives a, b, c.
      K->Values.clear();
      K->Values.push_back(std::move(V));
    } else if (Op == '+') {
      Sec.FindOrAdd(Key)->Values.push_back(std::move(V));
    } else if (FConfigKey* K = const_cast<FConfigKey*>(Sec.Find(Key))) {
      // Removing from a key that was never set changes nothing.
      std::erase_if(K->Values, [&](const FConfigValue& X) { return X.Value == V.Value; });
    }
  }
}

bool FConfigFile::LoadLayer(const std::filesystem::path& Path) {
  std::string Text, Why;
  switch (FInputLimits::Config.ReadFile(Path, Text, Why)) {
    case EInputRead::Missing: return false;
    case EInputRead::Ok: Parse(Text, Path.string()); return true;
    default:
      QB_LOG(Config, Warning, "{}: {}; file skipped", Path.string(), Why);
      Problems.push_back({Path.string(), 0, std::move(Why)});
      return false;
  }
}

const FConfigSection* FConfigFile::FindSection(std::string_view Section) const {
  auto it = SectionIndex.find(std::string(Section));
  return it == SectionIndex.end() ? nullptr : &Sections[it->second];
}

const FConfigKey* FConfigFile::FindKey(std::string_view Section, std::string_view Key) const {
  const FConfigSection* S = FindSection(Section);
  return S ? S->Find(Key) : nullptr;
}

std::optional<std::string> FConfigFile::GetString(std::string_view Section, std::string_view Key) const {
  const FConfigKey* K = FindKey(Section, Key);
  if (!K || K->Values.empty()) return std::nullopt;
  return K->Values.back().Value;
}

std::vector<std::string> FConfigFile::GetArray(std::string_view Section, std::string_view Key) const {
  std::vector<std::string> Out;
  if (const FConfigKey* K = FindKey(Section, Key))
    for (const FConfigValue& V : K->Values) Out.push_back(V.Value);
  return Out;
}

std::vector<std::string> FConfigFile::GetSectionNames() const {
  std::vector<std::string> Out;
  for (const FConfigSection& S : Sections) Out.push_back(S.Name);
  return Out;
}

void FConfigFile::Empty() {
  Sections.clear();
  SectionIndex.clear();
  Problems.clear();
  Layers.clear();
}
