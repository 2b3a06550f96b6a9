#pragma once
// Where the game reads and writes. Content comes with the game; the user
// folder holds saves and local settings. Both can be moved by environment
// (QUARBELT_CONTENT_DIR, QUARBELT_USER_DIR) or by the engine at start-up.
#include <filesystem>
#include <string>

namespace FPaths {
std::filesystem::path ContentDir();
// $QUARBELT_USER_DIR, else $XDG_DATA_HOME/<project>, else ~/.local/share/<project>,
// with the project's name (FApp::GetProjectName).
std::filesystem::path UserDir();
std::filesystem::path SaveGameDir();  // UserDir()/SaveGames
void SetContentDirOverride(const std::filesystem::path& Dir);  // empty clears
void SetUserDirOverride(const std::filesystem::path& Dir);     // empty clears
}  // namespace FPaths
