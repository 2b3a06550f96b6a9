// libFuzzer harness for save files. Whatever the bytes, reading gives an
// object or a reason, and an object it gives writes back to text that reads
// again and writes to the very same text (unknown fields included).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/CoreMinimal.h"
#include "engine/core/Teardown.h"
#include "engine/save/SaveGame.h"
#include "engine/save/SaveGameSerializer.h"
#include "tests/fuzz/FuzzChecks.h"

namespace {
struct FFuzzItem {
  QB_STRUCT(FFuzzItem)
  std::string Id;
  int32 Count = 0;
  float Weight = 1.f;
};

struct FFuzzProfile {
  QB_STRUCT(FFuzzProfile)
  std::string Pseudo;
  FName Skin;
  std::vector<FFuzzItem> Items;
  std::map<std::string, FFuzzItem> Stash;
  FVector Home;
};

class UFuzzSaveGame : public USaveGame {
 public:
  QB_CLASS(UFuzzSaveGame, USaveGame)
  FFuzzProfile PlayerProfil;
  int64 Coins = 0;
  bool bSeenIntro = false;
  std::vector<uint8> Flags;
  int32 Cache = 0;
};
}  // namespace

QB_IMPLEMENT_STRUCT(FFuzzItem, "/Script/Fuzz") {
  S.Property("Id", &FFuzzItem::Id);
  S.Property("Count", &FFuzzItem::Count);
  S.Property("Weight", &FFuzzItem::Weight);
}
QB_IMPLEMENT_STRUCT(FFuzzProfile, "/Script/Fuzz") {
  S.Property("Pseudo", &FFuzzProfile::Pseudo);
  S.Property("Skin", &FFuzzProfile::Skin);
  S.Property("Items", &FFuzzProfile::Items);
  S.Property("Stash", &FFuzzProfile::Stash);
  S.Property("Home", &FFuzzProfile::Home);
}
QB_IMPLEMENT_CLASS(UFuzzSaveGame, "/Script/Fuzz", CLASS_None) {
  C.Property("PlayerProfil", &ThisClass::PlayerProfil);
  C.Property("Coins", &ThisClass::Coins);
  C.Property("bSeenIntro", &ThisClass::bSeenIntro);
  C.Property("Flags", &ThisClass::Flags);
  C.Property("Cache", &ThisClass::Cache, CPF_Transient);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Objects go at exit, before the leak check looks (libFuzzer returns through exit()).
  FTeardown::RunAtExit();
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using qbfuzz::Check;
  qb::log::FCapture Log;  // every line, for the check below
  FSaveGameReadResult R = FSaveGameSerializer::Read(std::string_view(reinterpret_cast<const char*>(Data), Size));
  Check(!R.Object == !R.Error.empty());
  qbfuzz::CheckLogIsPrintable(Log);
  if (R.Object) {
    std::string Bytes, Again, Error;
    if (FSaveGameSerializer::Write(*R.Object, Bytes, Error)) {
      FSaveGameReadResult Back = FSaveGameSerializer::Read(Bytes);
      Check(Back.Object != nullptr);
      Check(FSaveGameSerializer::Write(*Back.Object, Again, Error) && Again == Bytes);
      Back.Object->MarkAsGarbage();
    } else {
      Check(!Error.empty());
    }
    R.Object->MarkAsGarbage();
  }
  FUObjectArray::Get().CollectGarbage();
  return 0;
}
