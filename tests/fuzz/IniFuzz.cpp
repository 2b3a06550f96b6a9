// libFuzzer harness for ini files: the bytes are parsed as a config layer and
// then, as the user's Game.ini over fixed defaults, read into a config object
// of many property types. It must never crash or log anything long or
// unprintable, and every problem names a line of the text.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/config/ConfigCache.h"
#include "engine/core/CoreMinimal.h"
#include "engine/core/Teardown.h"
#include "tests/fuzz/FuzzChecks.h"

enum class EFuzzMode : uint8 { Calm, Wild };
QB_DECLARE_ENUM(EFuzzMode)

namespace {
struct FFuzzBinding {
  QB_STRUCT(FFuzzBinding)
  FName ActionName;
  std::string Key;
  float Scale = 1.f;
};

// One member for each shape the config reader has to parse: plain values, a name, a vector, an
// enum, a struct, arrays of text, numbers and structs, a map and a class reference.
class UFuzzSettings : public UObject {
 public:
  QB_CLASS(UFuzzSettings, UObject)
  float Delay = 0.2f;
  bool bEnabled = false;
  int32 Lives = 3;
  std::string Title = "Quarbelt";
  FName Map;
  FVector Offset;
  EFuzzMode Mode = EFuzzMode::Calm;
  FFuzzBinding Binding;
  std::vector<std::string> Maps;
  std::vector<int32> Scores;
  std::vector<FFuzzBinding> Bindings;
  std::map<std::string, int32> Limits;
  TSubclassOf<UObject> Spawns;
};
}  // namespace

QB_IMPLEMENT_ENUM(EFuzzMode, "/Script/Fuzz", Calm, Wild)
QB_IMPLEMENT_STRUCT(FFuzzBinding, "/Script/Fuzz") {
  S.Property("ActionName", &FFuzzBinding::ActionName);
  S.Property("Key", &FFuzzBinding::Key);
  S.Property("Scale", &FFuzzBinding::Scale);
}
// Properties are matched to ini keys by the names given here, so the names in the default file
// below must be the same.
QB_IMPLEMENT_CLASS(UFuzzSettings, "/Script/Fuzz", CLASS_Config) {
  C.Property("Delay", &ThisClass::Delay, CPF_Config);
  C.Property("bEnabled", &ThisClass::bEnabled, CPF_Config);
  C.Property("Lives", &ThisClass::Lives, CPF_Config);
  C.Property("Title", &ThisClass::Title, CPF_Config);
  C.Property("Map", &ThisClass::Map, CPF_Config);
  C.Property("Offset", &ThisClass::Offset, CPF_Config);
  C.Property("Mode", &ThisClass::Mode, CPF_Config);
  C.Property("Binding", &ThisClass::Binding, CPF_Config);
  C.Property("Maps", &ThisClass::Maps, CPF_Config);
  C.Property("Scores", &ThisClass::Scores, CPF_Config);
  C.Property("Bindings", &ThisClass::Bindings, CPF_Config);
  C.Property("Limits", &ThisClass::Limits, CPF_Config);
  C.Property("Spawns", &ThisClass::Spawns, CPF_Config);
}

namespace {
// Globals, because an atexit handler takes no captures and the fuzz entry point needs the user
// folder on every run.
std::filesystem::path GRoot, GUser;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Objects go at exit, before the leak check looks (libFuzzer returns through exit()).
  FTeardown::RunAtExit();
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  // The process id in the name keeps fuzzers running side by side from overwriting each other's
  // files.
  const auto Root = GRoot = std::filesystem::temp_directory_path() / ("qb-ini-fuzz-" + std::to_string(::getpid()));
  GUser = Root / "User";
  std::atexit([] {
    std::error_code Ec;
    // The error_code overload reports failure instead of throwing, which would end the process
    // during exit.
    std::filesystem::remove_all(GRoot, Ec);
  });
  std::filesystem::create_directories(Root / "Default");
  std::filesystem::create_directories(GUser);
  // A fixed lower layer, so fuzzed text meets existing values and array entries to override or
  // extend. The temporary stream closes at the end of the statement, so the file is complete
  // before the cache is pointed at it.
  std::ofstream(Root / "Default" / "DefaultGame.ini") << "[/Script/Fuzz.FuzzSettings]\nLives=5\n+Maps=/Game/Maps/A\n"
                                                          "+Scores=1\nBinding=(ActionName=\"Jump\",Key=Space)\n";
  FConfigCache::Get().SetConfigDir(Root / "Default", GUser);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using qbfuzz::Check;
  // Built with an explicit size, as the input may hold zero bytes and has no terminator.
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  qb::log::FCapture Log;  // every line, for the check below
  FConfigFile F;
  F.Parse(Text, "fuzz.ini");
  const int32 Lines = int32(std::count(Text.begin(), Text.end(), '\n')) + 1;
  for (const FConfigProblem& P : F.GetProblems()) Check(P.Line >= 1 && P.Line <= Lines);

  // Truncation leaves no tail from a longer earlier input, and the stream is closed before Reload
  // reads the file.
  std::ofstream(GUser / "Game.ini", std::ios::binary | std::ios::trunc) << Text;
  FConfigCache::Get().Reload();
  auto* S = NewObject<UFuzzSettings>();
  FConfigCache::Get().LoadConfig(S);
  // Text such as "nan" or "inf" for Delay must not reach the object as a non-finite number.
  Check(std::isfinite(S->Delay));
  qbfuzz::CheckLogIsPrintable(Log);
  // Released on every run, or the objects would pile up over a long fuzzing session.
  S->MarkAsGarbage();
  FUObjectArray::Get().CollectGarbage();
  return 0;
}
