/*
 * Loads assets by path from JSON fixture files and checks the objects, their references and the
 * warnings that come out. A small data asset class supplies one property for each case: plain
 * values, hard references, a soft reference and one that is not editable. The fixture points the
 * content directory at the test files and installs the loader's hooks, so that LoadObject,
 * StaticLoadObject and soft pointers all reach it. The loader is shared by the whole process and
 * keeps what it has loaded, so each test has to leave it empty for the next.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/CoreMinimal.h"
#include "engine/assets/ContentLoader.h"
#include "engine/assets/PrimaryDataAsset.h"
#include "engine/assets/SoundWave.h"
#include "engine/assets/Texture2D.h"

namespace {
class UTestItemAsset : public UPrimaryDataAsset {
 public:
  QB_CLASS(UTestItemAsset, UPrimaryDataAsset)
  FName Id;
  int32 Count = 1;
  TObjectPtr<UTestItemAsset> Next;
  TObjectPtr<UTexture2D> Icon;
  TSoftObjectPtr<USoundBase> Sound;
  // Registered below with CPF_None, so a value for it in an asset file is refused and the 7 stays.
  int32 Secret = 7;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestItemAsset, "/Script/Tests", CLASS_None) {
  C.Property("Id", &ThisClass::Id);
  C.Property("Count", &ThisClass::Count);
  C.Property("Next", &ThisClass::Next);
  C.Property("Icon", &ThisClass::Icon);
  C.Property("Sound", &ThisClass::Sound);
  C.Property("Secret", &ThisClass::Secret, CPF_None);
}

class ContentLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
    FContentLoader::InstallHooks();
  }
  // UnloadAll comes first so that the loader lets go of its assets and the collection can free
  // them. The content directory is put back last.
  void TearDown() override {
    FContentLoader::Get().UnloadAll();
    FUObjectArray::Get().CollectGarbage();
    FPaths::SetContentDirOverride({});
  }
};

TEST_F(ContentLoaderTest, LoadsADataAssetAndWhatItRefersTo) {
  // Capturing starts before the load, so the count at the end also covers the assets that DA_Alpha
  // pulls in: two warnings in all, both about its own keys.
  qb::log::FCapture Log;
  auto* A = LoadObject<UTestItemAsset>("/Game/Data/Tests/DA_Alpha.DA_Alpha");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetPathName(), "/Game/Data/Tests/DA_Alpha.DA_Alpha");
  EXPECT_TRUE(A->HasAnyFlags(RF_Public));
  EXPECT_EQ(A->GetOutermost(), FindPackage("/Game/Data/Tests/DA_Alpha"));
  EXPECT_EQ(A->Id, FName("alpha"));
  EXPECT_EQ(A->Count, 3);
  // The type part is the class name without its U, the name part is the asset's own.
  EXPECT_EQ(A->GetPrimaryAssetId().ToString(), "TestItemAsset:DA_Alpha");

  ASSERT_NE(A->Next.Get(), nullptr);
  EXPECT_EQ(A->Next->Id, FName("beta"));
  EXPECT_EQ(A->Next->GetPathName(), "/Game/Data/Tests/DA_Beta.DA_Beta");
  ASSERT_NE(A->Icon.Get(), nullptr);
  EXPECT_EQ(A->Icon->GetSizeX(), 64);
  EXPECT_EQ(A->Icon->GetSizeY(), 32);

  // Soft references wait until asked.
  EXPECT_EQ(A->Sound.Get(), nullptr);
  USoundBase* Sound = A->Sound.LoadSynchronous();
  ASSERT_NE(Sound, nullptr);
  EXPECT_TRUE(Sound->IsA<USoundWave>());
  EXPECT_FLOAT_EQ(Sound->GetDuration(), 0.75f);
  EXPECT_EQ(A->Sound.Get(), Sound);

  // Not editable and unknown keys are named, and change nothing.
  EXPECT_EQ(A->Secret, 7);
  EXPECT_TRUE(Log.Contains("Secret is not editable"));
  EXPECT_TRUE(Log.Contains("no property 'NoSuchProperty'"));
  EXPECT_TRUE(Log.Contains("DA_Alpha.json"));
  EXPECT_EQ(Log.Count(), 2u);
}

TEST_F(ContentLoaderTest, SamePathGivesTheSameObjectWhateverItsCase) {
  UObject* A = StaticLoadObject(UTestItemAsset::StaticClass(), "/Game/Data/Tests/DA_Beta.DA_Beta");
  ASSERT_NE(A, nullptr);
  // A null class accepts an asset of any class, and a path without the part after the dot means
  // the object named like its file.
  EXPECT_EQ(StaticLoadObject(nullptr, "/Game/Data/Tests/DA_Beta"), A);
  EXPECT_EQ(StaticLoadObject(nullptr, "/game/data/tests/da_beta.da_beta"), A);
  // The class in front of the quotes is not held against the asset: it names /Script/Engine, while
  // the class is registered under /Script/Tests.
  EXPECT_EQ(StaticLoadObject(nullptr, "/Script/Engine.TestItemAsset'/Game/Data/Tests/DA_Beta.DA_Beta'"), A);
  EXPECT_EQ(TSoftObjectPtr<UTestItemAsset>("/GAME/Data/Tests/DA_BETA").LoadSynchronous(), A);
  EXPECT_EQ(FContentLoader::Get().FindLoaded("/Game/Data/Tests/DA_Beta.DA_Beta"), A);
  // All the spellings above must end in one entry, not one each.
  EXPECT_EQ(FContentLoader::Get().NumLoaded(), 1);
  // The on-disk spelling names the asset, not the caller's.
  EXPECT_EQ(A->GetPathName(), "/Game/Data/Tests/DA_Beta.DA_Beta");

  // Asked as another class: refused, and the asset stays loaded.
  qb::log::FCapture Log;
  EXPECT_EQ(LoadObject<UTexture2D>("/Game/Data/Tests/DA_Beta.DA_Beta"), nullptr);
  EXPECT_TRUE(Log.Contains("not a UTexture2D"));

  // Unloaded assets are read again into a new object.
  FContentLoader::Get().UnloadAll();
  UObject* Again = StaticLoadObject(nullptr, "/Game/Data/Tests/DA_Beta");
  ASSERT_NE(Again, nullptr);
  // A is only compared here, never read, since it has been unloaded. The test runs no collection
  // in between that would free its memory for the new object.
  EXPECT_NE(Again, A);
  EXPECT_EQ(Again->GetName(), "DA_Beta");
}

// A refers to B and B back to A. This ends only because an asset can be found by its path before
// its own references are filled in; otherwise each would load the other without end.
TEST_F(ContentLoaderTest, AssetsThatReferToEachOtherLoadOnceEach) {
  auto* A = LoadObject<UTestItemAsset>("/Game/Data/Tests/Cycle/DA_CycleA");
  ASSERT_NE(A, nullptr);
  ASSERT_NE(A->Next.Get(), nullptr);
  EXPECT_EQ(A->Next->Id, FName("b"));
  EXPECT_EQ(A->Next->Next.Get(), A);
  EXPECT_EQ(FContentLoader::Get().NumLoaded(), 2);
}

TEST_F(ContentLoaderTest, RefusesBadPathsAndBadFiles) {
  struct FCase {
    const char* Path;
    const char* Expect;  // in the warning
  };
  // The first five paths are well formed and fail on the file or its content. The others fail on
  // the path itself, such as DA_Alpha.DA_Beta, whose object name differs from its file name.
  // Expect is only a part of the warning.
  const FCase Cases[] = {
      {"/Game/Data/Tests/DA_Missing.DA_Missing", "DA_Missing.json"},
      {"/Game/Data/Tests/BadJson", "BadJson.json: not valid JSON"},
      {"/Game/Data/Tests/UnknownClass", "unknown asset class '/Script/Quarbelt.NoSuchDataAsset'"},
      {"/Game/Data/Tests/AbstractClass", "AbstractClass.json: class '/Script/Engine.PrimaryDataAsset' is abstract"},
      {"/Game/Data/Tests/NotAnObject", "NotAnObject.json: an asset file must hold one JSON object"},
      {"/Game/Data/Tests/DA_Alpha.DA_Beta", "one asset per file"},
      {"/Game/../Config/DefaultGame", "'..'"},
      {"/Game/Data/./Tests/DA_Beta", "'.'"},
      {"/Game//Data/Tests/DA_Beta", "empty"},
      {"/Game\\Data\\Tests\\DA_Beta", "backslashes"},
      {"/etc/passwd", "only /Game/"},
      {"C:/Windows/win.ini", "only /Game/"},
      {"", "only /Game/"},
      {"/Game/Data/Tests/DA_Beta.DA_Beta:Inner", "character"},
      {"/Script/Engine.Texture2D'/Game/UI/T_Icon", "unbalanced quotes"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Path);
    qb::log::FCapture Log;
    EXPECT_EQ(FContentLoader::Get().LoadAsset(C.Path), nullptr);
    EXPECT_TRUE(Log.Contains(C.Expect));
  }
  // No failed load may leave an entry behind, not even one that got as far as reading its file.
  EXPECT_EQ(FContentLoader::Get().NumLoaded(), 0);
}

TEST_F(ContentLoaderTest, FindsLoadedObjectsWithoutLoading) {
  EXPECT_EQ(FContentLoader::Get().FindLoaded("/Game/UI/T_Icon.T_Icon"), nullptr);
  EXPECT_EQ(FContentLoader::Get().NumLoaded(), 0);
  // Any live public object can be found by its path, not only content.
  UObject* Inner = NewObject<UTexture2D>(GetTransientPackage(), nullptr, FName("FindMe"));
  EXPECT_EQ(TSoftObjectPtr<UTexture2D>(FSoftObjectPath(Inner)).Get(), Inner);
  // The object is still in memory, so its path can be asked for, but once marked it must no longer
  // be found.
  Inner->MarkAsGarbage();
  EXPECT_EQ(FContentLoader::Get().FindLoaded(Inner->GetPathName()), nullptr);
}
