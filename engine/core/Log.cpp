/*
 * Sends each log line two ways: raw and unfiltered into the innermost live FCapture, and through
 * EscapeControls to a stderr logger that filters by level. Captures form a stack through Previous
 * with GCapture as its top, so they must be destroyed in reverse order of construction. GLock
 * guards that pointer and the append in Write; Contains and Count take no lock, so other threads
 * must have stopped logging by then.
 */
#include "engine/core/Log.h"

#include "engine/core/StringUtil.h"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace qb::log {
namespace {
std::mutex GLock;
FCapture* GCapture = nullptr;
std::shared_ptr<spdlog::logger> Logger() {
  static std::shared_ptr<spdlog::logger> L = [] {
    auto l = spdlog::stderr_color_mt("quarbelt");
    l->set_pattern("[%H:%M:%S.%e] %^%l%$ %v");
    l->set_level(spdlog::level::info);
    return l;
  }();
  return L;
}
spdlog::level::level_enum ToSpd(ELogVerbosity V) {
  switch (V) {
    case ELogVerbosity::Verbose: return spdlog::level::debug;
    case ELogVerbosity::Log: return spdlog::level::info;
    // Display shares info with Log, so the console level cannot separate the two.
    case ELogVerbosity::Display: return spdlog::level::info;
    case ELogVerbosity::Warning: return spdlog::level::warn;
    case ELogVerbosity::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}
}  // namespace

void Write(ELogVerbosity V, const char* Category, const std::string& Message) {
  {
    std::lock_guard<std::mutex> g(GLock);
    if (GCapture) GCapture->Captured.push_back({V, Category, Message});
  }
  // Messages quote names, reasons and options from other machines.
  Logger()->log(ToSpd(V), "{}: {}", Category, qb::EscapeControls(Message));
}

void SetConsoleLevel(ELogVerbosity Min) { Logger()->set_level(ToSpd(Min)); }

FCapture::FCapture() {
  std::lock_guard<std::mutex> g(GLock);
  Previous = GCapture;
  GCapture = this;
}
FCapture::~FCapture() {
  std::lock_guard<std::mutex> g(GLock);
  GCapture = Previous;
}
// Needle may be any part of the message but must equal the whole category.
bool FCapture::Contains(const std::string& Needle, ELogVerbosity AtLeast) const {
  for (const auto& L : Captured)
    if (L.Verbosity >= AtLeast && (L.Message.find(Needle) != std::string::npos || L.Category == Needle)) return true;
  return false;
}
size_t FCapture::Count(ELogVerbosity AtLeast) const {
  size_t n = 0;
  for (const auto& L : Captured) n += L.Verbosity >= AtLeast;
  return n;
}
}  // namespace qb::log
