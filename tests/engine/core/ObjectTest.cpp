/*
 * Follows an object from creation to destruction, using small reflected classes. NewObject picks
 * the class, outer and name and applies content defaults. MarkAsGarbage ends an object's life for
 * IsValid and weak handles at once, but its memory lasts until CollectGarbage. Casts and class
 * handles are checked against the class hierarchy. Classes and their default objects are shared by
 * the tests, so a change to one has to be undone.
 */
#include <gtest/gtest.h>

#include "engine/core/CoreMinimal.h"

namespace {
// BeginDestroyCount is not registered as a property. It is read after the object is marked, while
// its memory is still there.
class UThing : public UObject {
 public:
  QB_CLASS(UThing, UObject)
  int32 Value = 3;
  TObjectPtr<UThing> Other;
  int32 BeginDestroyCount = 0;
  void BeginDestroy() override { ++BeginDestroyCount; }
};
class UDerivedThing : public UThing {
 public:
  QB_CLASS(UDerivedThing, UThing)
};
class UAbstractThing : public UObject {
 public:
  QB_CLASS(UAbstractThing, UObject)
};
}  // namespace

QB_IMPLEMENT_CLASS(UThing, "/Script/Tests", CLASS_None) {
  C.Property("Value", &ThisClass::Value);
  C.Property("Other", &ThisClass::Other);
}
QB_IMPLEMENT_CLASS(UDerivedThing, "/Script/Tests", CLASS_None) {}
QB_IMPLEMENT_CLASS(UAbstractThing, "/Script/Tests", CLASS_Abstract) {}

TEST(Object, NewObjectSetsClassOuterAndUniqueNames) {
  UThing* A = NewObject<UThing>();
  UThing* B = NewObject<UThing>();
  ASSERT_TRUE(A && B);
  EXPECT_EQ(A->GetClass(), UThing::StaticClass());
  // With no outer given, the object goes into the transient package.
  EXPECT_EQ(A->GetOuter(), GetTransientPackage());
  EXPECT_NE(A->GetFName(), B->GetFName());
  UThing* Inner = NewObject<UThing>(A, nullptr, FName("Inner"));
  EXPECT_EQ(FindObject<UThing>(A, "inner"), Inner);  // names ignore case
  EXPECT_EQ(Inner->GetPathName(), A->GetPathName() + ":Inner");
}

TEST(Object, RefusesAbstractAndUnrelatedClasses) {
  qb::log::FCapture Log;
  EXPECT_EQ(NewObject<UAbstractThing>(), nullptr);
  EXPECT_TRUE(Log.Contains("abstract"));
  // The class passed in must be the template type or derived from it. UThing is the base of
  // UDerivedThing, so this is refused, and the reverse on the next line is accepted.
  EXPECT_EQ(NewObject<UDerivedThing>(nullptr, UThing::StaticClass()), nullptr);
  EXPECT_NE(NewObject<UThing>(nullptr, UDerivedThing::StaticClass()), nullptr);
}

TEST(Object, DestructionIsDeferredAndHandlesTurnNull) {
  UThing* A = NewObject<UThing>();
  UThing* Inner = NewObject<UThing>(A);
  TObjectPtr<UThing> Strong(A);
  TWeakObjectPtr<UThing> Weak(A);
  TWeakObjectPtr<UThing> WeakInner(Inner);

  A->MarkAsGarbage();
  EXPECT_FALSE(IsValid(A));
  EXPECT_FALSE(IsValid(Inner));  // inner objects go with their outer
  // BeginDestroy runs while the object is being marked, not when its memory is collected.
  EXPECT_EQ(A->BeginDestroyCount, 1);
  // The two handles differ between mark and collection: the weak one reads null already, the
  // strong one still reaches the object.
  EXPECT_EQ(Weak.Get(), nullptr);
  EXPECT_EQ(Strong.Get(), A);  // memory still there until the frame ends
  EXPECT_EQ(A->Value, 3);

  FUObjectArray::Get().CollectGarbage();
  EXPECT_EQ(Strong.Get(), nullptr);
  EXPECT_EQ(WeakInner.Get(), nullptr);
  // Stale sets a handle whose object has gone apart from one that was never set.
  EXPECT_TRUE(Weak.IsStale());

  // A new object in the recycled slot is not mistaken for the old one.
  UThing* C = NewObject<UThing>();
  EXPECT_EQ(Strong.Get(), nullptr);
  EXPECT_NE(C, nullptr);
}

TEST(Object, CastChecksTheClass) {
  // Held as UObject pointers, so the casts below have to go by the class of the object and not by
  // the declared type.
  UObject* D = NewObject<UDerivedThing>();
  UObject* T = NewObject<UThing>();
  EXPECT_EQ(Cast<UDerivedThing>(D), D);
  EXPECT_EQ(Cast<UThing>(D), D);
  EXPECT_EQ(Cast<UDerivedThing>(T), nullptr);
  EXPECT_EQ(Cast<UThing>(static_cast<UObject*>(nullptr)), nullptr);
  TSubclassOf<UThing> Sub = UDerivedThing::StaticClass();
  EXPECT_EQ(Sub.Get(), UDerivedThing::StaticClass());
  // A class that is not derived from the parameter is not stored: the handle reads null.
  TSubclassOf<UDerivedThing> Bad = UThing::StaticClass();
  EXPECT_EQ(Bad.Get(), nullptr);
}

TEST(Object, DefaultObjectIsMadeOnceAndIsATemplate) {
  const UThing* Cdo = GetDefault<UThing>();
  ASSERT_NE(Cdo, nullptr);
  EXPECT_TRUE(Cdo->IsTemplate());
  EXPECT_EQ(GetDefault<UThing>(), Cdo);
}

TEST(Object, ContentDefaultsApplyToNewObjects) {
  UClass* C = UDerivedThing::StaticClass();
  // Content defaults are keyed by property name and laid over the value from the constructor, so
  // new objects of this class start with 42 instead of 3.
  C->ContentDefaults()["Value"] = 42;
  UThing* T = NewObject<UThing>(nullptr, C);
  EXPECT_EQ(T->Value, 42);
  // The class object outlives the test, so the override has to be removed or later UDerivedThing
  // objects would start with 42.
  C->ContentDefaults().erase("Value");
  EXPECT_EQ(NewObject<UThing>()->Value, 3);
}
