#pragma once
// The project the engine runs. The game module names it from its static
// initialisers, before anything reads it; project-dependent places (the user
// folder for saves and local config) are derived from it.
#include <string>

namespace FApp {
const std::string& GetProjectName();  // "Game" until a project names itself
void SetProjectName(std::string Name);  // an empty name is ignored
}  // namespace FApp
