#include "engine/core/App.h"

namespace {
// A function-local static, so that a static initialiser in any file may set it.
std::string& ProjectName() {
  static std::string Name = "Game";
  return Name;
}
}  // namespace

namespace FApp {
const std::string& GetProjectName() { return ProjectName(); }
void SetProjectName(std::string Name) {
  if (!Name.empty()) ProjectName() = std::move(Name);
}
}  // namespace FApp
