// User widgets: layouts, life cycle, viewport order, pointer and focus routing.
#include <gtest/gtest.h>

#include "engine/core/Paths.h"
#include "engine/ui/Widgets.h"
#include "engine/world/World.h"

namespace {
// Shared log at file scope. The test widgets append to it from their overrides, and the tests
// compare the whole vector, so the order of calls matters as much as the calls themselves. The
// fixture clears it before a test starts.
std::vector<std::string> Events;

class UTestLeafWidget : public UUserWidget {
 public:
  QB_CLASS(UTestLeafWidget, UUserWidget)
  int32 Ticks = 0;
  void NativeTick(float) override { ++Ticks; }
  void NativeOnMouseEnter() override {
    UUserWidget::NativeOnMouseEnter();
    Events.push_back("enter " + GetName());
  }
  void NativeOnMouseLeave() override {
    UUserWidget::NativeOnMouseLeave();
    Events.push_back("leave " + GetName());
  }
  // Unhandled lets the press travel on to the enclosing widget, so with this leaf inside a panel
  // the log reads "down Leaf" and then "down panel".
  FReply NativeOnMouseButtonDown() override {
    Events.push_back("down " + GetName());
    return FReply::Unhandled();
  }
};

// Exercises name binding and logs its life cycle steps. Its press handler returns Handled, which
// makes it the end of the route for a press that its nested leaf declined.
class UTestPanelWidget : public UUserWidget {
 public:
  QB_CLASS(UTestPanelWidget, UUserWidget)
  TObjectPtr<UButton> First;
  TObjectPtr<UButton> Second;
  TObjectPtr<UTestLeafWidget> Leaf;
  TObjectPtr<UTextBlock> Label;
  TObjectPtr<UImage> Missing;
  TObjectPtr<UImage> WrongClass;
  int32 Ticks = 0;
  // Looks up children of the loaded layout by name and stores them in the typed pointers. A lookup
  // that finds nothing, or finds another class, leaves its pointer null, so Missing and WrongClass
  // stay null by design.
  void BindWidgets() override {
    BindWidget(First, "First");
    BindWidget(Second, "second");  // names ignore case
    BindWidget(Leaf, "Leaf");
    BindWidget(Label, "Label");
    BindWidget(Missing, "Missing", /*bOptional=*/true);
    BindWidget(WrongClass, "Frame");
  }
  void NativeOnInitialized() override { Events.push_back("initialized"); }
  void NativeConstruct() override { Events.push_back("construct"); }
  void NativeDestruct() override { Events.push_back("destruct"); }
  void SynchronizeProperties() override { Events.push_back("sync"); }
  void NativeTick(float) override { ++Ticks; }
  FReply NativeOnMouseButtonDown() override {
    Events.push_back("down panel");
    return FReply::Handled();
  }
};

class UTestBrokenWidget : public UUserWidget {
 public:
  QB_CLASS(UTestBrokenWidget, UUserWidget)
};
class UTestLoopA : public UUserWidget {
 public:
  QB_CLASS(UTestLoopA, UUserWidget)
};
class UTestLoopB : public UUserWidget {
 public:
  QB_CLASS(UTestLoopB, UUserWidget)
};

class UserWidgetTest : public ::testing::Test {
 protected:
  // The content directory has to point at the fixtures before a widget is created, because
  // creation loads the layout from there. The controller must be marked local as well, or Create
  // would return null in the tests that follow.
  void SetUp() override {
    Events.clear();
    FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
    World = NewObject<UWorld>();
    World->BeginPlay();
    PC = World->SpawnActor<APlayerController>();
    PC->SetAsLocalPlayerController(true);
  }
  // The viewport is looked up by world pointer, so it is forgotten while the world is still
  // intact. Clearing the override keeps the fixture directory from leaking into other tests in the
  // same process.
  void TearDown() override {
    FViewport::Forget(World);
    World->CleanupWorld();
    FPaths::SetContentDirOverride({});
  }
  UTestPanelWidget* MakePanel() { return UUserWidget::Create<UTestPanelWidget>(PC); }
  FViewport& View() { return FViewport::For(World); }
  UWorld* World = nullptr;
  APlayerController* PC = nullptr;
};
}  // namespace

QB_IMPLEMENT_CLASS(UTestLeafWidget, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestPanelWidget, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestBrokenWidget, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestLoopA, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestLoopB, "/Script/EngineTest", CLASS_None) {}

TEST_F(UserWidgetTest, CreationIsRefusedForARemoteControllerOrAClassThatIsNoUserWidget) {
  auto* Remote = World->SpawnActor<APlayerController>();
  // Remote was spawned without SetAsLocalPlayerController, and that is the sole difference from
  // PC, for which the same class succeeds below.
  EXPECT_EQ(UUserWidget::Create<UTestPanelWidget>(Remote), nullptr);
  EXPECT_EQ(UUserWidget::CreateWidgetInstance(*PC, UButton::StaticClass()), nullptr);
  EXPECT_EQ(UUserWidget::CreateWidgetInstance(*PC, nullptr), nullptr);
  EXPECT_NE(MakePanel(), nullptr);
}

TEST_F(UserWidgetTest, LayoutChildrenAreBoundByNameAndBadContentIsReportedNotFatal) {
  qb::log::FCapture Log;
  // The capture has to exist before this call: layout loading and binding happen inside Create,
  // and their messages are checked further down.
  UTestPanelWidget* W = MakePanel();
  ASSERT_NE(W, nullptr);
  ASSERT_NE(W->First, nullptr);
  ASSERT_NE(W->Second, nullptr);
  ASSERT_NE(W->Leaf, nullptr);
  ASSERT_NE(W->Label, nullptr);
  EXPECT_EQ(W->Missing, nullptr);
  EXPECT_EQ(W->WrongClass, nullptr);  // "Frame" is a Border
  EXPECT_TRUE(Log.Contains("'Frame' is a Border, not a Image"));
  EXPECT_TRUE(Log.Contains("unknown widget class 'NoSuchWidget'"));
  EXPECT_TRUE(Log.Contains("holds one child only"));  // the border's second child
  EXPECT_FALSE(Log.Contains("'Missing'"));             // optional
  EXPECT_EQ(W->GetWidgetFromName("Ghost"), nullptr);
  // The nested user widget has its own layout and owner.
  EXPECT_EQ(W->Leaf->GetOwningPlayer(), PC);
  EXPECT_NE(W->Leaf->GetWidgetFromName("LeafBorder"), nullptr);
  EXPECT_EQ(W->Second->GetParent(), W->GetWidgetFromName("List"));
  // Creation alone runs initialization. Synchronizing and constructing wait until the widget is
  // added to the viewport.
  EXPECT_EQ(Events, (std::vector<std::string>{"initialized"}));

  // A missing or broken layout leaves a working widget without children.
  Log.Clear();
  auto* Broken = UUserWidget::Create<UTestBrokenWidget>(PC);
  ASSERT_NE(Broken, nullptr);
  EXPECT_EQ(Broken->GetRootWidget(), nullptr);
  EXPECT_TRUE(Log.Contains("not a JSON object"));
  // Layouts that nest each other stop instead of recursing forever.
  Log.Clear();
  ASSERT_NE(UUserWidget::Create<UTestLoopA>(PC), nullptr);
  EXPECT_TRUE(Log.Contains("in a loop"));
  // The base class itself can be created and put on screen. Nothing is asserted after the tick;
  // getting through it is the check.
  auto* Plain = UUserWidget::Create<UUserWidget>(PC);
  ASSERT_NE(Plain, nullptr);
  Plain->AddToViewport();
  View().Tick(0.1f);
}

TEST_F(UserWidgetTest, ConstructTickAndDestructFollowTheViewportAndNestedWidgetsTickToo) {
  UTestPanelWidget* W = MakePanel();
  View().Tick(0.1f);
  EXPECT_EQ(W->Ticks, 0);  // not on screen yet
  W->AddToViewport(0);
  // Properties are synchronized before construct, so a construct handler can rely on them having
  // been applied.
  EXPECT_EQ(Events, (std::vector<std::string>{"initialized", "sync", "construct"}));
  View().Tick(0.1f);
  View().Tick(0.1f);
  EXPECT_EQ(W->Ticks, 2);
  EXPECT_EQ(W->Leaf->Ticks, 2);
  W->Leaf->SetVisibility(ESlateVisibility::Collapsed);
  View().Tick(0.1f);
  EXPECT_EQ(W->Leaf->Ticks, 2);  // collapsed widgets do not tick
  W->RemoveFromParent();
  EXPECT_EQ(Events.back(), "destruct");
  View().Tick(0.1f);
  // Two ticks while all was visible plus one while the leaf was collapsed make 3. Collapsing a
  // child does not stop its parent, and the tick after removal adds nothing.
  EXPECT_EQ(W->Ticks, 3);
  // Destruction reaches nested user widgets too, although just the outer one was removed.
  EXPECT_FALSE(W->Leaf->IsConstructed());
}

TEST_F(UserWidgetTest, ViewportKeepsZOrderAndRemoveAllWidgetsEmptiesIt) {
  auto* A = MakePanel();
  auto* B = MakePanel();
  auto* C = MakePanel();
  A->AddToViewport(5);
  B->AddToViewport(0);
  C->AddToViewport(5);
  // The list runs from bottom to top. B comes first with order 0; A and C tie at 5 and keep the
  // order in which they were added.
  EXPECT_EQ(View().GetWidgets(), (std::vector<UUserWidget*>{B, A, C}));
  UWidgetLayoutLibrary::RemoveAllWidgets(PC);
  EXPECT_TRUE(View().GetWidgets().empty());
  EXPECT_FALSE(A->IsInViewport());
  EXPECT_FALSE(C->IsConstructed());
}

TEST_F(UserWidgetTest, PointerEnterLeaveAndPressReachTheWidgetUnderIt) {
  UTestPanelWidget* W = MakePanel();
  W->AddToViewport();
  int Clicked = 0, Hovered = 0, Unhovered = 0;
  W->Second->OnClicked.AddLambda([&] { ++Clicked; });
  W->Second->OnHovered.AddLambda([&] { ++Hovered; });
  W->Second->OnUnhovered.AddLambda([&] { ++Unhovered; });
  // The vertical box stacks: First at y 100..150, Second at 160..210.
  View().SetPointerPosition(150, 170);
  // Hover changes as soon as the pointer is moved, with no viewport tick in between.
  EXPECT_TRUE(W->Second->IsHovered());
  EXPECT_FALSE(W->First->IsHovered());
  EXPECT_EQ(Hovered, 1);
  View().PressPointer();
  EXPECT_TRUE(W->Second->IsPressed());
  View().ReleasePointer();
  EXPECT_EQ(Clicked, 1);
  // Pressed here, released elsewhere: no click.
  View().PressPointer();
  View().SetPointerPosition(150, 120);
  EXPECT_EQ(Unhovered, 1);
  EXPECT_TRUE(W->First->IsHovered());
  View().ReleasePointer();
  EXPECT_EQ(Clicked, 1);
  // The nested user widget does not handle the press; its parent does.
  Events.clear();
  View().SetPointerPosition(550, 550);
  // The leaf covers 500..600 on both axes, so the pointer at 550, 550 is inside it. Moving there
  // logged the enter; the press is offered to the innermost widget first and then to the panel.
  View().PressPointer();
  EXPECT_EQ(Events, (std::vector<std::string>{"enter Leaf", "down Leaf", "down panel"}));
  // A collapsed widget cannot be pointed at.
  View().SetPointerPosition(50, 950);
  std::vector<UWidget*> Under = View().GetWidgetsUnderPointer();
  // The path is listed from the outermost widget inwards and stops at Root, since the collapsed
  // widget at this spot is left out.
  EXPECT_EQ(Under, (std::vector<UWidget*>{W, W->GetWidgetFromName("Root")}));
}

TEST_F(UserWidgetTest, TheTopWidgetTakesThePointerAndRemovalDuringAHandlerIsSafe) {
  UTestPanelWidget* Low = MakePanel();
  UTestPanelWidget* High = MakePanel();
  Low->AddToViewport(0);
  High->AddToViewport(1);
  int LowClicks = 0, HighClicks = 0;
  Low->First->OnClicked.AddLambda([&] { ++LowClicks; });
  // The handler removes the widget whose button is still delivering the click, so the viewport's
  // list changes in the middle of the release.
  High->First->OnClicked.AddLambda([&] { ++HighClicks; High->RemoveFromParent(); });
  View().SetPointerPosition(150, 120);
  View().PressPointer();
  View().ReleasePointer();
  EXPECT_EQ(HighClicks, 1);
  EXPECT_FALSE(High->IsInViewport());
  // Now the one below is under the pointer.
  View().Tick(0.f);
  // The pointer has not moved since High went away, yet this press must land on Low's button at
  // the same spot.
  View().PressPointer();
  View().ReleasePointer();
  EXPECT_EQ(LowClicks, 1);
  EXPECT_EQ(HighClicks, 1);
}

TEST_F(UserWidgetTest, FocusMovesBetweenWidgetsAndLeavesWithTheirWidget) {
  UTestPanelWidget* W = MakePanel();
  W->AddToViewport();
  W->First->SetKeyboardFocus();
  EXPECT_TRUE(W->First->HasKeyboardFocus());
  W->Second->SetKeyboardFocus();
  EXPECT_FALSE(W->First->HasKeyboardFocus());
  EXPECT_TRUE(W->Second->HasKeyboardFocus());
  W->RemoveFromParent();
  // Focus was on a child, not on the removed widget itself, so removal has to clear focus anywhere
  // beneath it.
  EXPECT_EQ(View().GetFocusedWidget(), nullptr);
}

TEST(WidgetValues, SlidersAndScrollBoxesStayInRangeAndProgressBarsKeepTheirValue) {
  auto* S = NewObject<USlider>();
  S->MinValue = 0.f;
  S->MaxValue = 10.f;
  S->StepSize = 0.5f;
  int Changes = 0;
  S->OnValueChanged.AddLambda([&](float) { ++Changes; });
  // Values snap to steps of 0.5 and are held within 0..10: 3.3 is 6.6 steps, which rounds to 7 and
  // gives 3.5, while -2 and 99 end at the limits.
  struct Case { float In, Out; } Cases[] = {{3.3f, 3.5f}, {3.4f, 3.5f}, {-2.f, 0.f}, {99.f, 10.f}};
  for (auto& C : Cases) {
    S->SetValue(C.In);
    EXPECT_FLOAT_EQ(S->GetValue(), C.Out) << C.In;
  }
  EXPECT_EQ(Changes, 3);  // 3.4 snapped to the same value
  // A bar keeps what it is given, past full too; only a non-finite value is refused.
  auto* P = NewObject<UProgressBar>();
  for (float In : {1.5f, -0.25f, 1.f}) {
    P->SetPercent(In);
    EXPECT_FLOAT_EQ(P->GetPercent(), In);
  }
  // The refused value leaves the last accepted one in place, which is the 1 that ended the loop
  // above.
  P->SetPercent(std::nanf(""));
  EXPECT_FLOAT_EQ(P->GetPercent(), 1.f);
  P->SetPercent(INFINITY);
  EXPECT_FLOAT_EQ(P->GetPercent(), 1.f);
  auto* Box = NewObject<UScrollBox>();
  Box->SetRect({0, 0, 100, 100});
  for (int i = 0; i < 3; ++i) {
    auto* T = NewObject<UTextBlock>(Box);
    T->SetRect({0, 0, 0, 60});
    Box->AddChild(T);
  }
  Box->ScrollToEnd();
  // Three children of height 60 make 180 of content in a box of 100, so the furthest offset is 180
  // - 100 = 80.
  EXPECT_FLOAT_EQ(Box->GetScrollOffset(), 80.f);
  Box->ArrangeChildren({0, 0, 100, 100});
  EXPECT_TRUE(Box->GetChildAt(0)->GetCachedGeometry().IsEmpty());  // scrolled out of view
  // The third child starts at 120 in the content, and 120 - 80 puts it at 40. The first one spans
  // -80..-20 at this offset and is given an empty rectangle.
  EXPECT_FLOAT_EQ(Box->GetChildAt(2)->GetCachedGeometry().Y, 40.f);
  Box->SetScrollOffset(-5.f);
  EXPECT_FLOAT_EQ(Box->GetScrollOffset(), 0.f);
}

TEST_F(UserWidgetTest, CanvasSlotsReadAndMoveTheirChildsLayoutRectangle) {
  UTestPanelWidget* W = MakePanel();
  ASSERT_NE(W, nullptr);
  auto* S = Cast<UCanvasPanelSlot>(W->Leaf->GetSlot());
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetPosition(), FVector2D(500.f, 500.f));
  EXPECT_EQ(S->GetSize(), FVector2D(100.f, 100.f));
  // Each setter keeps the other half of the rectangle.
  S->SetPosition({40.f, 60.f});
  EXPECT_EQ(S->GetSize(), FVector2D(100.f, 100.f));
  S->SetSize({0.f, 25.f});
  EXPECT_EQ(S->GetPosition(), FVector2D(40.f, 60.f));
  EXPECT_EQ(S->GetSize(), FVector2D(0.f, 25.f));
  W->AddToViewport();
  View().Tick(0.1f);
  // Moving the slot changes the layout rectangle; the cached geometry picks it up when the
  // viewport arranges the widget, hence the tick before this check.
  EXPECT_FLOAT_EQ(W->Leaf->GetCachedGeometry().X, 40.f);
  // A slot whose child left reads zero.
  auto* Root = Cast<UCanvasPanel>(W->GetRootWidget());
  ASSERT_NE(Root, nullptr);
  Root->RemoveChild(W->Leaf.Get());
  // Cleared by hand so that the slot is certain to have no child when it is read.
  S->Content = nullptr;
  EXPECT_EQ(S->GetPosition(), FVector2D(0.f, 0.f));
  EXPECT_EQ(S->GetSize(), FVector2D(0.f, 0.f));
}

TEST_F(UserWidgetTest, BoundValuesAreReadEachFrameTheWidgetTicksOnly) {
  UTestPanelWidget* P = MakePanel();
  ASSERT_TRUE(P && P->Label);
  float Speed = 10.f;
  int32 Reads = 0;
  // The binding captures Speed and Reads by reference, so changing Speed later shows up at the
  // next tick without touching the label.
  P->Label->TextBinding = [&] {
    ++Reads;
    return FText::FromString(std::to_string(int32(Speed)));
  };
  P->AddToViewport(0);
  FViewport::For(World).Tick(0.1f);
  EXPECT_EQ(P->Label->GetText().ToString(), "10");
  Speed = 42.f;
  FViewport::For(World).Tick(0.1f);
  EXPECT_EQ(P->Label->GetText().ToString(), "42");
  // Off screen or collapsed, nothing is read.
  const int32 Before = Reads;
  P->SetVisibility(ESlateVisibility::Collapsed);
  FViewport::For(World).Tick(0.1f);
  // Made visible again before removal, so that the next tick tests being off screen on its own and
  // not the collapsed state a second time.
  P->SetVisibility(ESlateVisibility::Visible);
  P->RemoveFromViewport();
  FViewport::For(World).Tick(0.1f);
  EXPECT_EQ(Reads, Before);

  auto* Bar = NewObject<UProgressBar>(P);
  Bar->PercentBinding = [&] { return Speed / 100.f; };
  // This bar was never placed on screen, so its binding is evaluated by a direct call: 42 / 100
  // gives 0.42, and later 500 / 100 gives 5.
  Bar->TickBindings();
  EXPECT_FLOAT_EQ(Bar->GetPercent(), 0.42f);
  Speed = 500.f;  // a bar keeps what it is given, past full too
  Bar->TickBindings();
  EXPECT_FLOAT_EQ(Bar->GetPercent(), 5.f);
}

TEST(WidgetValues, AHorizontalScrollBoxBringsAChildToWhereItIsAsked) {
  // Four 200-wide children, padded 0|50, 50|50, 50|50, 50|0: they start at 0, 300, 600, 900.
  auto* Box = NewObject<UScrollBox>();
  Box->SetOrientation(Orient_Horizontal);
  Box->SetRect({0, 0, 500, 100});
  std::vector<UWidget*> Kids;
  for (int i = 0; i < 4; ++i) {
    auto* T = NewObject<UTextBlock>(Box);
    T->SetRect({0, 0, 200, 0});
    // Padding is left, top, right, bottom. The outer ends get none, so neighbours are 50 + 50
    // apart and start every 200 + 100 = 300.
    Box->AddChild(T)->SetPadding({i == 0 ? 0.f : 50.f, 0.f, i == 3 ? 0.f : 50.f, 0.f});
    Kids.push_back(T);
  }
  // The last child ends at 900 + 200 = 1100, and 1100 - 500 of visible width leaves 600.
  EXPECT_FLOAT_EQ(Box->GetScrollOffsetOfEnd(), 600.f);
  using D = EDescendantScrollDestination;
  struct FCase {
    int Child;
    D Where;
    float Padding, Offset;
  } Cases[] = {{1, D::TopOrLeft, 0, 300}, {2, D::TopOrLeft, 10, 590}, {3, D::TopOrLeft, 0, 600},  // clamped at the end
               {1, D::Center, 0, 150},    {2, D::BottomOrRight, 0, 300}, {0, D::IntoView, 0, 0},
               {3, D::IntoView, 0, 600}};
  // Child 2 with padding 10 goes to 600 - 10 = 590. Centring child 1 takes its middle, 400, less
  // half the box, 250, giving 150. Child 2 at the right edge ends at 800, so 800 - 500 = 300.
  // Child 3 would need 900 and is held at 600.
  for (const FCase& C : Cases) {
    Box->SetScrollOffset(0.f);
    // At offset 0 the first child is already in view and the case would prove nothing. From 250 it
    // lies at -250..-50, so the box really has to scroll back.
    if (C.Where == D::IntoView && C.Child == 0) Box->SetScrollOffset(250.f);
    Box->ScrollWidgetIntoView(Kids[size_t(C.Child)], false, C.Where, C.Padding);
    EXPECT_FLOAT_EQ(Box->GetScrollOffset(), C.Offset) << C.Child << " " << int(C.Where);
  }
  Box->SetScrollOffset(300.f);
  Box->ArrangeChildren({0, 0, 500, 100});
  EXPECT_TRUE(Kids[0]->GetCachedGeometry().IsEmpty());  // scrolled out to the left
  EXPECT_FLOAT_EQ(Kids[1]->GetCachedGeometry().X, 0.f);
  // The child asked for a height of 0, but a horizontal box stretches it to its own height of 100.
  EXPECT_FLOAT_EQ(Kids[1]->GetCachedGeometry().Height, 100.f);
  // A widget that is not in the box moves nothing.
  Box->ScrollWidgetIntoView(NewObject<UTextBlock>(), true, D::TopOrLeft, 0.f);
  EXPECT_FLOAT_EQ(Box->GetScrollOffset(), 300.f);
}
