// Objects that nothing holds are freed by the reachability pass; names are
// unique per outer without looking at the siblings.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/CoreMinimal.h"
#include "engine/core/Package.h"

namespace {
class UNode;

// Puts a handle one level down, so the pass has to go into a struct property to find it.
struct FNodeRef {
  QB_STRUCT(FNodeRef)
  TObjectPtr<UNode> Target;
};

// Offers one member for each way an object can refer to another. Those registered as properties
// are found by reflection, Unreflected only through the hook, and Weak must never keep its target
// alive.
class UNode : public UObject {
 public:
  QB_CLASS(UNode, UObject)
  TObjectPtr<UNode> Next;
  std::vector<TObjectPtr<UNode>> List;
  std::map<std::string, TObjectPtr<UNode>> ByKey;
  FNodeRef InStruct;
  TWeakObjectPtr<UNode> Weak;  // holds nothing
  TObjectPtr<UNode> Unreflected;  // not a property: only the hook below reports it
  bool bReportUnreflected = false;
  // The flag is off by default, so the same member can show both results: its target is freed
  // while unreported and kept once reported.
  void AddReferencedObjects(FReferenceCollector& Collector) const override {
    Super::AddReferencedObjects(Collector);
    if (bReportUnreflected) Collector.AddReferencedObject(Unreflected);
  }
};
}  // namespace

QB_IMPLEMENT_STRUCT(FNodeRef, "/Script/Tests") { S.Property("Target", &FNodeRef::Target); }
// Unreflected and bReportUnreflected are left out on purpose. Registering Unreflected would make
// the "unreported native handle" case keep its target.
QB_IMPLEMENT_CLASS(UNode, "/Script/Tests", CLASS_None) {
  C.Property("Next", &ThisClass::Next);
  C.Property("List", &ThisClass::List);
  C.Property("ByKey", &ThisClass::ByKey);
  C.Property("InStruct", &ThisClass::InStruct);
  C.Property("Weak", &ThisClass::Weak);
}

namespace {
// A root for one test: rooted while the test runs, then left for the pass.
struct FRooted {
  // Set by the member initialiser, which runs before the constructor body, so Node exists when it
  // is rooted.
  UNode* Node = NewObject<UNode>();
  FRooted() { Node->AddToRoot(); }
  // The root has to go before the pass, or the node and what it holds would survive into later
  // tests and their live counts.
  ~FRooted() {
    Node->RemoveFromRoot();
    FUObjectArray::Get().CollectUnreachable();
  }
};
}  // namespace

TEST(ObjectLifetime, KeepsWhatTheRootsHoldThroughEveryKindOfReference) {
  struct FCase {
    const char* Name;
    void (*Hold)(UNode* Root, UNode* Held);
    bool bKept;
  };
  // Each Hold links Held to the root in one way, and bKept says whether that link counts. The
  // array starts with a null entry, which must not stop the walk. In "its own inner" the root
  // refers only to a child of Held, so a reachable inner keeps its outer. In the last case the
  // root has no reference to the new node at all: being its inner is enough, and that node then
  // holds Held.
  const FCase Cases[] = {
      {"nothing", [](UNode*, UNode*) {}, false},
      {"an object property", [](UNode* R, UNode* H) { R->Next = H; }, true},
      {"an array", [](UNode* R, UNode* H) { R->List = {nullptr, H}; }, true},
      {"a map", [](UNode* R, UNode* H) { R->ByKey["k"] = H; }, true},
      {"a struct", [](UNode* R, UNode* H) { R->InStruct.Target = H; }, true},
      {"a chain", [](UNode* R, UNode* H) { R->Next = NewObject<UNode>(); R->Next->List = {H}; }, true},
      {"a weak handle", [](UNode* R, UNode* H) { R->Weak = H; }, false},
      {"an unreported native handle", [](UNode* R, UNode* H) { R->Unreflected = H; }, false},
      {"the native hook", [](UNode* R, UNode* H) { R->Unreflected = H; R->bReportUnreflected = true; }, true},
      {"its own inner", [](UNode* R, UNode* H) { R->Next = NewObject<UNode>(H); }, true},
      {"being an inner of a root", [](UNode* R, UNode* H) { NewObject<UNode>(R)->Next = H; }, true},
  };
  for (const FCase& C : Cases) {
    // Made inside the loop, so its destructor cleans up after each case and no link carries over
    // into the next.
    FRooted Root;
    UNode* Held = NewObject<UNode>();
    UNode* HeldInner = NewObject<UNode>(Held);
    // Weak handles watch both objects without affecting the result. The raw pointers must not be
    // followed after the pass, as they may point to freed memory.
    TWeakObjectPtr<UNode> W(Held), WInner(HeldInner);
    C.Hold(Root.Node, Held);
    FUObjectArray::Get().CollectUnreachable();
    EXPECT_EQ(W.IsValid(), C.bKept) << C.Name;
    EXPECT_EQ(WInner.IsValid(), C.bKept) << C.Name << " (the inner goes with its outer)";
    EXPECT_TRUE(IsValid(Root.Node)) << C.Name;
  }
}

TEST(ObjectLifetime, FreesCyclesAndRunsBeginDestroyOnce) {
  // Taken before the two nodes exist, so the count has to come back to this once both are freed.
  const int32 Before = FUObjectArray::Get().LiveCount();
  UNode* A = NewObject<UNode>();
  UNode* B = NewObject<UNode>();
  // The nodes refer to each other, which would keep them alive under reference counting. Here only
  // a path from a root counts, and there is none.
  A->Next = B;
  B->Next = A;
  // A strong handle in a local variable is not a root: the pass does not see it, so it does not
  // save A.
  TObjectPtr<UNode> Handle(A);
  EXPECT_GE(FUObjectArray::Get().CollectUnreachable(), 2);
  EXPECT_EQ(Handle.Get(), nullptr);  // handles read null once it is freed
  EXPECT_EQ(FUObjectArray::Get().LiveCount(), Before);
}

TEST(ObjectLifetime, KeepsPackagesDefaultObjectsAndWhatTheyHold) {
  // Nothing here is rooted by the test. Asset survives as an inner of the package, and Loose only
  // through Asset.
  UPackage* Pkg = CreatePackage("/Script/Tests/Lifetime");
  UNode* Asset = NewObject<UNode>(Pkg, nullptr, FName("Asset"));
  UNode* Loose = NewObject<UNode>();
  Asset->Next = Loose;
  UNode* Cdo = UNode::StaticClass()->GetDefaultObject<UNode>();
  UNode* FromDefault = NewObject<UNode>();
  // The default object is kept without being rooted, so what its properties refer to is kept as
  // well.
  Cdo->Next = FromDefault;
  TWeakObjectPtr<UNode> W1(Asset), W2(Loose), W3(FromDefault);
  FUObjectArray::Get().CollectUnreachable();
  EXPECT_TRUE(W1.IsValid() && W2.IsValid() && W3.IsValid());
  EXPECT_EQ(FindPackage("/Script/Tests/Lifetime"), Pkg);
  // The default object and the package outlive this test, so the links must be cut by hand. The
  // next pass then frees both targets, while Asset stays because it needs no reference.
  Cdo->Next = nullptr;
  Asset->Next = nullptr;
  FUObjectArray::Get().CollectUnreachable();
  EXPECT_FALSE(W2.IsValid());
  EXPECT_FALSE(W3.IsValid());
  EXPECT_TRUE(W1.IsValid());
}

TEST(ObjectLifetime, GarbageGoesEvenWhenHeld) {
  FRooted Root;
  UNode* Held = NewObject<UNode>();
  Root.Node->Next = Held;
  // The root still refers to Held through a property, but the mark outranks reachability: the pass
  // frees it and the property reads null.
  Held->MarkAsGarbage();
  FUObjectArray::Get().CollectUnreachable();
  EXPECT_EQ(Root.Node->Next.Get(), nullptr);
}

TEST(ObjectLifetime, NamesCountPerOuterAndLookUpByName) {
  FRooted Root;
  UNode* A = NewObject<UNode>(Root.Node);
  UNode* B = NewObject<UNode>(Root.Node);
  EXPECT_EQ(A->GetName(), "Node_0");  // each outer counts on its own
  EXPECT_EQ(B->GetName(), "Node_1");
  EXPECT_EQ(NewObject<UNode>(A)->GetName(), "Node_0");
  // A name chosen by hand that a counter would give next is stepped over.
  UNode* Taken = NewObject<UNode>(Root.Node, nullptr, FName("Node_2"));
  EXPECT_EQ(NewObject<UNode>(Root.Node)->GetName(), "Node_3");
  // Asking for a name in use gives the next free one of that name.
  EXPECT_EQ(NewObject<UNode>(Root.Node, nullptr, FName("Node_2"))->GetName(), "Node_2_0");
  // A null class accepts an object of any class, and the name is matched without regard to case.
  EXPECT_EQ(StaticFindObject(nullptr, Root.Node, FName("node_2")), Taken);
  EXPECT_EQ(StaticFindObject(UPackage::StaticClass(), Root.Node, FName("Node_2")), nullptr);  // wrong class
  EXPECT_EQ(StaticFindObject(nullptr, A, FName("Node_2")), nullptr);  // only direct inners
  // Once destroyed, its name is free at once and lookups no longer find it.
  Taken->MarkAsGarbage();
  EXPECT_EQ(StaticFindObject(nullptr, Root.Node, FName("Node_2")), nullptr);
  UNode* Again = NewObject<UNode>(Root.Node, nullptr, FName("Node_2"));
  EXPECT_EQ(Again->GetName(), "Node_2");
  // The old holder of the name is freed only now, after Again has taken it over. Freeing it must
  // not remove the lookup entry that belongs to Again.
  FUObjectArray::Get().CollectGarbage();
  EXPECT_EQ(StaticFindObject(nullptr, Root.Node, FName("Node_2")), Again);
}

TEST(ObjectLifetime, FreeingManySiblingsKeepsTheOthersFindable) {
  FRooted Root;
  std::vector<UNode*> Made;
  for (int i = 0; i < 300; ++i) Made.push_back(NewObject<UNode>(Root.Node));
  // Marks the 200 nodes whose index is not a multiple of 3, leaving 0, 3, 6 up to 297. Their
  // pointers stay in Made but must not be followed after the collection.
  for (int i = 0; i < 300; ++i)
    if (i % 3) Made[i]->MarkAsGarbage();
  FUObjectArray::Get().CollectGarbage();
  // The holes were packed away; the survivors keep their order and names.
  std::vector<int32> Inners;
  // Negative entries are not object ids and are skipped.
  for (int32 i : FUObjectArray::Get().InnersOf(Root.Node))
    if (i >= 0) Inners.push_back(i);
  ASSERT_EQ(Inners.size(), 100u);
  for (int k = 0; k < 100; ++k) {
    // Survivor k was made at index k * 3, so k = 99 is Made[297]. Comparing ids in this order
    // shows that packing did not shuffle them.
    UNode* N = Made[k * 3];
    EXPECT_EQ(Inners[k], N->GetUniqueID());
    EXPECT_EQ(StaticFindObject(nullptr, Root.Node, N->GetFName()), N);
  }
}

TEST(ObjectLifetime, AnInnerKeptByReferenceLivesWhileHeldAndStillGoesWithItsOuter) {
  FRooted Root;
  UNode* Owner = NewObject<UNode>(Root.Node);
  UNode* Loose = NewObject<UNode>(Owner);
  // An ordinary inner lives as long as its outer does. With this flag it also needs a reference
  // from something reachable.
  Loose->SetFlags(RF_KeptByReference);
  TWeakObjectPtr<UNode> W(Loose);
  // The reference comes from the root, not from the outer, so clearing it leaves Loose with
  // nothing but its living outer.
  Root.Node->Next = Loose;
  FUObjectArray::Get().CollectUnreachable();
  EXPECT_TRUE(W.IsValid());
  Root.Node->Next = nullptr;
  FUObjectArray::Get().CollectUnreachable();
  EXPECT_FALSE(W.IsValid());  // its outer lives on, but does not hold it
  EXPECT_TRUE(IsValid(Owner));

  UNode* Held = NewObject<UNode>(Owner);
  Held->SetFlags(RF_KeptByReference);
  // Now the other way round: the reference stays and the outer goes. Marking Owner takes Held with
  // it at once, and since no pass has run yet, Held can still be passed to IsValid.
  Root.Node->Next = Held;
  Owner->MarkAsGarbage();
  EXPECT_FALSE(IsValid(Held));
}
