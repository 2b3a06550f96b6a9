// Test entry point: brings the type registry up the way the engine does, keeps
// each test process's saved files in a private temporary folder, and tears the
// engine down at the end as the app does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/CoreMinimal.h"
#include "engine/core/Teardown.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FTeardown::RunAtExit();  // for children of death tests that end with exit()
  auto Dir = std::filesystem::temp_directory_path() / ("quarbelt-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  ::setenv("QUARBELT_USER_DIR", Dir.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  // Every object and type goes before static destruction, so a leak check
  // sees only real leaks; saves still queued land before their folder goes.
  FTeardown::Run();
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
  return rc;
}
