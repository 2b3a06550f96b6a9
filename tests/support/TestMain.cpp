// Test entry point: brings the type registry up the way the engine does, and
// keeps each test process's saved files in a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/CoreMinimal.h"
#include "engine/save/SaveGameSystem.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  auto Dir = std::filesystem::temp_directory_path() / ("quarbelt-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  ::setenv("QUARBELT_USER_DIR", Dir.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  FSaveGameSystem::Flush();  // saves still queued must not find their folder gone
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
  return rc;
}
