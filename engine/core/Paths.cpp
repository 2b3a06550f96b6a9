/*
 * Works out the content and user folders anew at each call, taking the first source that is set:
 * override, environment variable, then a default. Nothing here creates the folders.
 */
#include "engine/core/Paths.h"

#include <cstdlib>

#include "engine/core/App.h"

namespace {
std::filesystem::path GContentOverride;
std::filesystem::path GUserOverride;
// A variable set to nothing counts as unset, so an empty XDG_DATA_HOME falls through to HOME.
const char* Env(const char* Name) {
  const char* v = std::getenv(Name);
  return v && *v ? v : nullptr;
}
}  // namespace

namespace FPaths {
std::filesystem::path ContentDir() {
  if (!GContentOverride.empty()) return GContentOverride;
  if (const char* v = Env("QUARBELT_CONTENT_DIR")) return v;
#ifdef QB_DEFAULT_CONTENT_DIR
  return QB_DEFAULT_CONTENT_DIR;
#else
  return "content";
#endif
}

std::filesystem::path UserDir() {
  if (!GUserOverride.empty()) return GUserOverride;
  if (const char* v = Env("QUARBELT_USER_DIR")) return v;
  if (const char* v = Env("XDG_DATA_HOME")) return std::filesystem::path(v) / FApp::GetProjectName();
  if (const char* v = Env("HOME")) return std::filesystem::path(v) / ".local" / "share" / FApp::GetProjectName();
  // Without a home folder the result follows the working directory at the time of the call.
  return std::filesystem::current_path() / "Saved";
}

std::filesystem::path SaveGameDir() { return UserDir() / "SaveGames"; }
void SetContentDirOverride(const std::filesystem::path& Dir) { GContentOverride = Dir; }
void SetUserDirOverride(const std::filesystem::path& Dir) { GUserOverride = Dir; }
}  // namespace FPaths
