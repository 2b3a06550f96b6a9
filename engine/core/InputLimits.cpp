#include "engine/core/InputLimits.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

// Far above anything the game writes or ships (the largest content file is a
// few kilobytes, the deepest a dozen levels), far below what would hurt.
const FInputLimits FInputLimits::Content{size_t(16) << 20, 128};
const FInputLimits FInputLimits::Config{size_t(16) << 20, 32};
const FInputLimits FInputLimits::Save{size_t(64) << 20, 128};

namespace qb {
namespace {
// Length of the UTF-8 character at the start of S and its code point, or 0
// when the bytes are not one (stray, overlong, surrogate, cut short).
size_t DecodeUtf8(std::string_view S, uint32& Cp) {
  const auto B = [&](size_t i) { return static_cast<unsigned char>(S[i]); };
  const unsigned char c = B(0);
  size_t N = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (N == 0 || N > S.size()) return 0;
  Cp = N == 1 ? c : c & (0x7F >> N);
  for (size_t i = 1; i < N; ++i) {
    if ((B(i) & 0xC0) != 0x80) return 0;
    Cp = (Cp << 6) | (B(i) & 0x3F);
  }
  static constexpr uint32 Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Cp < Least[N] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) return 0;
  return N;
}

// Characters that would steer a terminal or reorder the line around them.
bool IsHidden(uint32 Cp) {
  return Cp < 0x20 || (Cp >= 0x7F && Cp <= 0x9F) || (Cp >= 0x202A && Cp <= 0x202E) ||
         (Cp >= 0x2066 && Cp <= 0x2069);
}

// Appends Text escaped until Out reaches Max; false when Text did not fit.
// In JSON mode quotes and backslashes are escaped as JSON would.
bool AppendEscaped(std::string& Out, std::string_view Text, size_t Max, bool bJson) {
  for (size_t i = 0; i < Text.size();) {
    if (Out.size() >= Max) return false;
    uint32 Cp = 0;
    const size_t N = DecodeUtf8(Text.substr(i), Cp);
    if (N == 0) {
      Out += fmt::format("\\x{:02x}", static_cast<unsigned char>(Text[i]));
      ++i;
      continue;
    }
    if (Cp == '\n') Out += "\\n";
    else if (Cp == '\t') Out += "\\t";
    else if (Cp == '\r') Out += "\\r";
    else if (bJson && (Cp == '"' || Cp == '\\')) Out += {'\\', char(Cp)};
    else if (IsHidden(Cp)) Out += Cp < 0x80 ? fmt::format("\\x{:02x}", Cp) : fmt::format("\\u{:04x}", Cp);
    else Out.append(Text.substr(i, N));
    i += N;
  }
  return true;
}

// Every container written adds a byte before going in, so the recursion
// never goes deeper than Max.
bool AppendJson(std::string& Out, const json& J, size_t Max) {
  if (Out.size() >= Max) return false;
  switch (J.type()) {
    case json::value_t::string:
      Out += '"';
      if (!AppendEscaped(Out, J.get_ref<const std::string&>(), Max, true)) return false;
      Out += '"';
      return true;
    case json::value_t::array: {
      Out += '[';
      bool bFirst = true;
      for (const json& E : J) {
        if (!bFirst) Out += ',';
        bFirst = false;
        if (!AppendJson(Out, E, Max)) return false;
      }
      Out += ']';
      return true;
    }
    case json::value_t::object: {
      Out += '{';
      bool bFirst = true;
      for (auto It = J.begin(); It != J.end(); ++It) {
        if (!bFirst) Out += ',';
        bFirst = false;
        Out += '"';
        if (!AppendEscaped(Out, It.key(), Max, true)) return false;
        Out += "\":";
        if (!AppendJson(Out, It.value(), Max)) return false;
      }
      Out += '}';
      return true;
    }
    case json::value_t::binary:
      Out += "<bytes>";
      return true;
    default:
      Out += J.dump();  // a number, true, false or null: short and plain
      return true;
  }
}

// A cut never splits an escape or a character.
std::string Finish(std::string Out, bool bComplete) { return bComplete ? Out : Out + "..."; }
}  // namespace

std::string Excerpt(std::string_view Text, size_t MaxBytes) {
  std::string Out;
  const bool bAll = AppendEscaped(Out, Text, MaxBytes, false);
  return Finish(std::move(Out), bAll);
}

std::string ExcerptList(const std::vector<std::string>& Items, std::string_view Separator, size_t MaxItems,
                        size_t ItemBytes) {
  std::string Out;
  for (size_t i = 0; i < Items.size() && i < MaxItems; ++i)
    Out += (i ? std::string(Separator) : std::string()) + Excerpt(Items[i], ItemBytes);
  if (Items.size() > MaxItems) Out += fmt::format("{}and {} more", Separator, Items.size() - MaxItems);
  return Out;
}

std::string Excerpt(const json& Value, size_t MaxBytes) {
  std::string Out;
  const bool bAll = AppendJson(Out, Value, MaxBytes);
  return Finish(std::move(Out), bAll);
}
}  // namespace qb

namespace {
const char* KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISFIFO(Mode)) return "a named pipe";
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return "a device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "something else";
}

// Line and column (from 1) of a byte offset, and where its line starts.
struct FTextPos {
  size_t Line = 1, Column = 1, LineStart = 0;
};
FTextPos PositionOf(std::string_view Text, size_t Offset) {
  FTextPos P;
  Offset = std::min(Offset, Text.size());
  for (size_t i = 0; i < Offset; ++i)
    if (Text[i] == '\n') ++P.Line, P.LineStart = i + 1;
  P.Column = Offset - P.LineStart + 1;
  return P;
}

// "line 3, column 14: <text from a little before Start>"
std::string Where(std::string_view Text, size_t Offset, size_t Start) {
  const FTextPos P = PositionOf(Text, Offset);
  Start = std::min(Start, Offset);
  size_t From = std::max(P.LineStart, Start > 24 ? Start - 24 : 0);
  while (From < Start && (Text[From] == ' ' || Text[From] == '\t')) ++From;
  return fmt::format("line {}, column {}: {}", P.Line, P.Column,
                     qb::Excerpt(Text.substr(std::min(From, Text.size())), 64));
}

// Where the nesting first goes past Max, for the message only; the parser's
// own count is what refuses the text. Strings and comments do not count.
size_t FindTooDeep(std::string_view Text, int32 Max, bool bComments) {
  int32 Depth = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '"') {
      for (++i; i < Text.size() && Text[i] != '"'; ++i)
        if (Text[i] == '\\') ++i;
    } else if (bComments && c == '/' && i + 1 < Text.size() && Text[i + 1] == '/') {
      i = std::min(Text.find('\n', i), Text.size());
    } else if (bComments && c == '/' && i + 1 < Text.size() && Text[i + 1] == '*') {
      const size_t End = Text.find("*/", i + 2);
      i = End == std::string_view::npos ? Text.size() : End + 1;
    } else if (c == '[' || c == '{') {
      if (++Depth > Max) return i;
    } else if (c == ']' || c == '}') {
      --Depth;
    }
  }
  return Text.size();
}

struct FTooDeep {};
}  // namespace

std::string FInputLimits::CheckSize(uint64 Bytes) const {
  if (Bytes <= MaxBytes) return {};
  return fmt::format("too large: {} bytes, more than the {} allowed", Bytes, MaxBytes);
}

EInputRead FInputLimits::ReadFile(const std::filesystem::path& File, std::string& Out, std::string& Why) const {
  Out.clear();
  struct stat St {};
  if (::stat(File.c_str(), &St) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      Why = "no such file";
      return EInputRead::Missing;
    }
    Why = fmt::format("cannot be read: {}", std::strerror(errno));
    return EInputRead::Failed;
  }
  if (!S_ISREG(St.st_mode)) {
    Why = fmt::format("{}, not a file", KindOf(St.st_mode));
    return EInputRead::NotRegular;
  }
  // Non-blocking in case something else was put there since the look above.
  const int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) {
    Why = fmt::format("cannot be opened: {}", std::strerror(errno));
    return EInputRead::Failed;
  }
  struct FCloser {
    int Fd;
    ~FCloser() { ::close(Fd); }
  } Closer{Fd};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    Why = fmt::format("{}, not a file", KindOf(St.st_mode));
    return EInputRead::NotRegular;
  }
  if (std::string E = CheckSize(uint64(St.st_size)); !E.empty()) {
    Why = std::move(E);
    return EInputRead::TooLarge;
  }
  Out.reserve(size_t(St.st_size));
  char Buf[64 * 1024];
  // One byte past the limit tells a file that grew while being read.
  while (Out.size() <= MaxBytes) {
    const ssize_t N = ::read(Fd, Buf, std::min(sizeof(Buf), MaxBytes + 1 - Out.size()));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      Why = fmt::format("cannot be read: {}", std::strerror(errno));
      Out.clear();
      return EInputRead::Failed;
    }
    if (N == 0) break;
    Out.append(Buf, size_t(N));
  }
  if (std::string E = CheckSize(Out.size()); !E.empty()) {
    Why = E + " (it grew while being read)";
    Out.clear();
    return EInputRead::TooLarge;
  }
  return EInputRead::Ok;
}

bool FInputLimits::ParseJson(std::string_view Text, json& Out, std::string& Why, bool bAllowComments) const {
  Out = json();
  if (std::string E = CheckSize(Text.size()); !E.empty()) {
    Why = std::move(E);
    return false;
  }
  // The parser itself copes with any depth, but everything after it (copies,
  // messages, readers of values) walks values recursively.
  const int32 Max = MaxDepth;
  json::parser_callback_t Guard = [Max](int Depth, json::parse_event_t Event, json&) {
    if ((Event == json::parse_event_t::object_start || Event == json::parse_event_t::array_start) && Depth >= Max)
      throw FTooDeep{};
    return true;
  };
  try {
    Out = json::parse(Text, Guard, /*allow_exceptions=*/true, bAllowComments);
    return true;
  } catch (const FTooDeep&) {
    // Shown from where the run of openings began, so the excerpt names the value.
    const size_t At = FindTooDeep(Text, MaxDepth, bAllowComments);
    size_t Start = std::min(At, Text.size());
    while (Start > 0 && std::string_view("[{ \t\r\n").find(Text[Start - 1]) != std::string_view::npos) --Start;
    Why = fmt::format("nests deeper than {} levels at {}", MaxDepth, Where(Text, At, Start));
  } catch (const json::parse_error& E) {
    // Not E.what(): it quotes the bad token whole and unescaped.
    const size_t At = E.byte > 0 ? E.byte - 1 : 0;
    Why = fmt::format("not valid JSON at {}", Where(Text, At, At));
  } catch (const json::exception& E) {
    Why = fmt::format("not valid JSON ({})", qb::Excerpt(E.what(), 120));
  }
  Out = json();
  return false;
}
