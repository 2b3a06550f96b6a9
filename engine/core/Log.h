#pragma once
// Engine logging through spdlog. Categories are short words ("Net", "Content");
// tests can capture what was logged to assert on expected warnings.
#include <string>
#include <vector>

#include <spdlog/fmt/fmt.h>

enum class ELogVerbosity { Verbose, Log, Display, Warning, Error };

namespace qb::log {
void Write(ELogVerbosity V, const char* Category, const std::string& Message);
void SetConsoleLevel(ELogVerbosity Min);

struct FCapturedLine {
  ELogVerbosity Verbosity;
  std::string Category;
  std::string Message;
};
// Records every line logged while alive (innermost capture wins).
class FCapture {
 public:
  FCapture();
  ~FCapture();
  const std::vector<FCapturedLine>& Lines() const { return Captured; }
  bool Contains(const std::string& Needle, ELogVerbosity AtLeast = ELogVerbosity::Warning) const;
  size_t Count(ELogVerbosity AtLeast = ELogVerbosity::Warning) const;
  void Clear() { Captured.clear(); }

 private:
  friend void Write(ELogVerbosity, const char*, const std::string&);
  std::vector<FCapturedLine> Captured;
  FCapture* Previous = nullptr;
};
}  // namespace qb::log

#define QB_LOG(Category, Verbosity, ...) \
  ::qb::log::Write(ELogVerbosity::Verbosity, #Category, fmt::format(__VA_ARGS__))
