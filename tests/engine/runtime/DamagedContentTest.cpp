// Damaged content files of every kind the game reads (data assets, data
// tables, maps, widget layouts): each is refused with a short, printable error
// naming the file and the limit, and the rest of the content still loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/assets/ContentLoader.h"
#include "engine/assets/DataTable.h"
#include "engine/runtime/MapLoader.h"
#include "engine/ui/Widgets.h"
#include "support/DamagedFiles.h"

namespace {
namespace fs = std::filesystem;
using qbtest::EDamage;

class UDamageTestAsset : public UObject {
 public:
  QB_CLASS(UDamageTestAsset, UObject)
  FName Id;
  TObjectPtr<UDamageTestAsset> Next;
};

struct FDamageTestRow : FTableRowBase {
  using Super = FTableRowBase;
  QB_STRUCT(FDamageTestRow)
  FName Id;
  // A nested struct, so that the data table's text can put the tried value one level down, in the
  // Place.Location of its second row.
  FTransform Place;
};

// Create is given no path for this widget, so its layout goes by the class: the file
// UI/DamageTestWidget.json bears the class name without the U.
class UDamageTestWidget : public UUserWidget {
 public:
  QB_CLASS(UDamageTestWidget, UUserWidget)
};
}  // namespace

// Registered without the U prefix, which is why the JSON below says /Script/Tests.DamageTestAsset.
QB_IMPLEMENT_CLASS(UDamageTestAsset, "/Script/Tests", CLASS_None) {
  C.Property("Id", &ThisClass::Id, CPF_Edit);
  C.Property("Next", &ThisClass::Next, CPF_Edit);
}
QB_IMPLEMENT_STRUCT(FDamageTestRow, "/Script/Tests") {
  S.Property("Id", &FDamageTestRow::Id);
  S.Property("Place", &FDamageTestRow::Place);
}
QB_IMPLEMENT_CLASS(UDamageTestWidget, "/Script/Tests", CLASS_None) {}

namespace {
// One kind of content file: where it goes, its text around a value, and how
// the game loads it (true when it got something).
struct FDecoder {
  const char* Label;
  std::string File;
  std::function<std::string(const std::string& Value)> Text;
  // Only the widget layout uses PC; the other loaders ignore it.
  std::function<bool(APlayerController* PC)> Load;
};

class DamagedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Content = fs::path(std::getenv("QUARBELT_USER_DIR")) / "damaged-content";
    // Clears what a run that stopped before TearDown may have left.
    fs::remove_all(Content);
    FPaths::SetContentDirOverride(Content);
    FContentLoader::InstallHooks();
    World = NewObject<UWorld>();
    World->BeginPlay();
    PC = World->SpawnActor<APlayerController>();
    PC->SetAsLocalPlayerController(true);
  }
  void TearDown() override {
    FViewport::Forget(World);
    World->CleanupWorld();
    FContentLoader::Get().UnloadAll();
    // Collection comes after the world is cleaned up and the content unloaded, since objects that
    // are still referenced would survive it.
    FUObjectArray::Get().CollectGarbage();
    FPaths::SetContentDirOverride({});
    fs::remove_all(Content);
  }

  // In each entry the file path and the path or name inside Load are written out separately, so
  // the two must be changed together.
  static std::vector<FDecoder> Decoders() {
    return {
        {"data asset", "Data/DA_Thing.json",
         [](const std::string& V) {
           return R"({"class": "/Script/Tests.DamageTestAsset", "properties": {"Id": )" + V + "}}";
         },
         [](APlayerController*) { return FContentLoader::Get().LoadAsset("/Game/Data/DA_Thing") != nullptr; }},
        {"data table", "Data/DT_Things.json",
         [](const std::string& V) {
           return R"({"class": "/Script/Engine.DataTable", "rowStruct": "DamageTestRow", "rows": [
             {"Name": "first", "Id": "a"}, {"Name": "second", "Place": {"Location": )" + V + "}}]}";
         },
         [](APlayerController*) {
           auto* T = Cast<UDataTable>(FContentLoader::Get().LoadAsset("/Game/Data/DT_Things"));
           // Both rows are required: a table that kept the first row and dropped the second counts
           // as not loaded.
           return T && T->GetNumRows() == 2;
         }},
        {"map", "Maps/Damaged_Lvl.json",
         [](const std::string& V) {
           return R"({"actors": [{"class": "/Script/Engine.Actor", "name": "A", "transform": {"Location": )" + V +
                  "}}]}";
         },
         [](APlayerController*) { return FMapLoader::Read("Damaged_Lvl").has_value(); }},
        {"widget layout", "UI/DamageTestWidget.json",
         [](const std::string& V) {
           return R"({"root": {"class": "CanvasPanel", "name": "Root", "rect": )" + V + "}}";
         },
         [](APlayerController* PC) {
           auto* W = UUserWidget::Create<UDamageTestWidget>(PC);
           // The widget object alone would not do; a root shows that the layout file was read.
           return W && W->GetRootWidget();
         }},
    };
  }

  fs::path Content;
  UWorld* World = nullptr;
  APlayerController* PC = nullptr;
};

TEST_F(DamagedContentTest, EachDamagedFileIsRefusedClearlyAndTheRestStillLoads) {
  // Fine content beside the damaged file, one asset of it naming the damaged one.
  qbtest::WriteFile(Content / "Data/DA_Fine.json",
                    R"({"class": "/Script/Tests.DamageTestAsset", "properties": {"Id": "fine", "Next": "/Game/Data/DA_Thing"}})");
  struct FCase {
    EDamage Damage;
    // Text the log must show after the file's path. The Huge file is 65 MiB against a limit of 16
    // MiB.
    const char* Why;
  } Cases[] = {
      {EDamage::DeepArrays, "nests deeper than 128 levels at line"},
      {EDamage::Huge, "too large: 68157440 bytes, more than the 16777216 allowed"},
      {EDamage::Fifo, "a named pipe, not a file"},
      {EDamage::Unreadable, "cannot be read: Input/output error"},
      {EDamage::BinaryGarbage, "not valid JSON at line 1, column 2: \\r\\xb4"},
  };
  for (const FDecoder& D : Decoders()) {
    const fs::path File = Content / D.File;
    qbtest::WriteFile(File, D.Text("[1, 2, 3]"));
    // Proves the text and the loader first, so that a later refusal is owed to the damage and not
    // to a mistake in the test.
    ASSERT_TRUE(D.Load(PC)) << D.Label << " does not load when whole";
    // Without this the next load could be answered from memory and never open the damaged file.
    FContentLoader::Get().UnloadAll();
    for (const FCase& C : Cases) {
      SCOPED_TRACE(std::string(D.Label) + ", " + qbtest::DamageName(C.Damage));
      // The nesting case puts 200000 arrays against the 128 levels allowed; the others get a plain
      // 0.
      qbtest::MakeDamaged(File, C.Damage, D.Text(C.Damage == EDamage::DeepArrays ? qbtest::Nested(200000) : "0"));
      qb::log::FCapture Log;
      EXPECT_FALSE(D.Load(PC));
      // Some messages put the path in brackets, hence the second form with the closing one.
      EXPECT_TRUE(Log.Contains(File.string() + ": " + C.Why) || Log.Contains(File.string() + "): " + C.Why))
          << (Log.Lines().empty() ? "nothing logged" : Log.Lines().front().Message);
      EXPECT_EQ(qbtest::FirstUnprintableLine(Log), "");

      // DA_Fine names DA_Thing, so in the data asset case this also shows that a refused file does
      // not take down the asset that refers to it.
      auto* Fine = LoadObject<UDamageTestAsset>("/Game/Data/DA_Fine");
      ASSERT_NE(Fine, nullptr);
      EXPECT_EQ(Fine->Id, FName("fine"));
      FContentLoader::Get().UnloadAll();
      FUObjectArray::Get().CollectGarbage();
    }
    // Later kinds run without this file, so after the data asset case DA_Fine names an asset that
    // is gone and must load all the same.
    fs::remove_all(File);
  }
}

TEST_F(DamagedContentTest, ValuesInErrorsAreShortAndEscaped) {
  // A wrong type deep inside what the limits allow, a long string, control characters.
  for (const FDecoder& D : Decoders()) {
    SCOPED_TRACE(D.Label);
    const std::string LongKey = nlohmann::json(std::string(100000, 'q')).dump();
    // The surrounding text adds at most four levels to the 120, which stays within 128, so the
    // complaint is about the value and not the depth.
    for (const std::string& Value : {qbtest::Nested(120, "\"x\""), "{" + LongKey + ": 1}",
                                     "{\"k\": \"\\u0001\\u001b[2J" + std::string(5000, 'z') + "\"}"}) {
      qbtest::WriteFile(Content / D.File, D.Text(Value));
      qb::log::FCapture Log;
      // The result is left open, as only the log matters here.
      D.Load(PC);
      // An empty log would pass the next check without proving anything.
      EXPECT_GT(Log.Count(), 0u);
      EXPECT_EQ(qbtest::FirstUnprintableLine(Log, 400), "");
      FContentLoader::Get().UnloadAll();
    }
    fs::remove_all(Content / D.File);
  }
}
}  // namespace
