// libFuzzer harness for content JSON: the bytes are an asset file on disk (a
// data asset or a data table), loaded the way the game loads content. It must
// never crash, hang or log anything long or unprintable; what loads is an
// object of the class the file names.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/ContentLoader.h"
#include "engine/assets/DataTable.h"
#include "engine/core/CoreMinimal.h"
#include "tests/fuzz/FuzzChecks.h"

enum class EFuzzKind : uint8 { Small, Large };
QB_DECLARE_ENUM(EFuzzKind)

namespace {
struct FFuzzRow : FTableRowBase {
  using Super = FTableRowBase;
  QB_STRUCT(FFuzzRow)
  FName Id;
  FText Label;
  FLinearColor Tint;
  FTransform Place;
  std::vector<int32> Counts;
  std::map<FName, float> Weights;
};

class UFuzzAsset : public UObject {
 public:
  QB_CLASS(UFuzzAsset, UObject)
  FName Id;
  int32 Count = 1;
  EFuzzKind Kind = EFuzzKind::Small;
  FColor Colour;
  FFuzzRow Row;
  TObjectPtr<UFuzzAsset> Next;
  TSoftObjectPtr<UFuzzAsset> Later;
  TSubclassOf<UObject> Spawns;
  std::vector<TObjectPtr<UFuzzAsset>> Others;
};
}  // namespace

QB_IMPLEMENT_ENUM(EFuzzKind, "/Script/Fuzz", Small, Large)
QB_IMPLEMENT_STRUCT(FFuzzRow, "/Script/Fuzz") {
  S.Property("Id", &FFuzzRow::Id);
  S.Property("Label", &FFuzzRow::Label);
  S.Property("Tint", &FFuzzRow::Tint);
  S.Property("Place", &FFuzzRow::Place);
  S.Property("Counts", &FFuzzRow::Counts);
  S.Property("Weights", &FFuzzRow::Weights);
}
QB_IMPLEMENT_CLASS(UFuzzAsset, "/Script/Fuzz", CLASS_None) {
  C.Property("Id", &ThisClass::Id, CPF_Edit);
  C.Property("Count", &ThisClass::Count, CPF_Edit);
  C.Property("Kind", &ThisClass::Kind, CPF_Edit);
  C.Property("Colour", &ThisClass::Colour, CPF_Edit);
  C.Property("Row", &ThisClass::Row, CPF_Edit);
  C.Property("Next", &ThisClass::Next, CPF_Edit);
  C.Property("Later", &ThisClass::Later, CPF_Edit);
  C.Property("Spawns", &ThisClass::Spawns, CPF_Edit);
  C.Property("Others", &ThisClass::Others, CPF_Edit);
}

namespace {
std::filesystem::path GContent;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FTypeRegistry::Get().ProcessPending();
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  GContent = std::filesystem::temp_directory_path() / ("qb-content-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(GContent / "Data");
  std::atexit([] {
    std::error_code Ec;
    std::filesystem::remove_all(GContent, Ec);
  });
  FPaths::SetContentDirOverride(GContent);
  FContentLoader::InstallHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using qbfuzz::Check;
  {
    std::ofstream Out(GContent / "Data" / "DA_Fuzz.json", std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  qb::log::FCapture Log;  // every line, for the check below
  UObject* Asset = FContentLoader::Get().LoadAsset("/Game/Data/DA_Fuzz");
  qbfuzz::CheckLogIsPrintable(Log);
  if (Asset) {
    Check(Asset->GetName() == "DA_Fuzz");
    if (auto* Table = Cast<UDataTable>(Asset)) {
      for (FName Row : Table->GetRowNames()) Check(Table->FindRowUnchecked(Row) != nullptr);
    } else {
      Check(Asset->IsA<UFuzzAsset>());
    }
  }
  FContentLoader::Get().UnloadAll();
  FUObjectArray::Get().CollectGarbage();
  // Packages live as long as the process (the one file loads into the same
  // one every time); held here so the leak check at exit sees it reachable.
  static UPackage* GPackage = nullptr;
  if (UPackage* P = FindPackage("/Game/Data/DA_Fuzz")) GPackage = P;
  return 0;
}
