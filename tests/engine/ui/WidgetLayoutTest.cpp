// Box and scroll-box arrangement by slot size and alignment, layout
// properties, keys routed from the focused widget, and brushes from textures.
#include <gtest/gtest.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/Paths.h"
#include "engine/ui/Widgets.h"
#include "engine/world/World.h"

namespace {
// Both key classes below append to this log when they are asked about a key, so its order is the
// order in which the key travelled. It outlives a single test, so SetUp clears it.
std::vector<std::string> Keys;

class UTestSettingsWidget : public UUserWidget {
 public:
  QB_CLASS(UTestSettingsWidget, UUserWidget)
  int32 Pages = 0;
  // Starts at -1, which is neither the default of Pages nor the 3 the test expects, so an
  // initialisation that never ran can be told from one that ran too early.
  int32 PagesSeenAtInit = -1;
  // Copies Pages at this moment; reading Pages after creation could not show whether the layout's
  // value came before or after this call.
  void NativeOnInitialized() override { PagesSeenAtInit = Pages; }
};

// Handles Accept only, and logs every key it is asked about.
class UTestKeyButton : public UButton {
 public:
  QB_CLASS(UTestKeyButton, UButton)
  FReply NativeOnKeyUp(FName Key) override {
    // Logged before the decision, so a key the button turns down still leaves an entry.
    Keys.push_back("button " + Key.ToString());
    // Enter maps to Accept and stops here. Escape maps to Back, is answered with Unhandled and
    // goes on to the widget that holds the button.
    return GetNavigationActionFromKey(Key) == EUINavigationAction::Accept ? FReply::Handled() : FReply::Unhandled();
  }
};

class UTestKeyPanel : public UUserWidget {
 public:
  QB_CLASS(UTestKeyPanel, UUserWidget)
  FReply NativeOnKeyUp(FName Key) override {
    Keys.push_back("panel " + Key.ToString());
    // Takes whatever key gets this far, so a release that reaches the panel counts as handled.
    return FReply::Handled();
  }
};

class WidgetLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    Keys.clear();
    // Set before a test creates its widgets, so that their content is looked up among the
    // fixtures.
    FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
    World = NewObject<UWorld>();
    World->BeginPlay();
    PC = World->SpawnActor<APlayerController>();
    PC->SetAsLocalPlayerController(true);
  }
  void TearDown() override {
    // Viewports are looked up by world, so this world's entry is dropped before the world itself
    // is cleaned up.
    FViewport::Forget(World);
    World->CleanupWorld();
    // The override is static state and would otherwise carry over into later tests in the same
    // process.
    FPaths::SetContentDirOverride({});
  }
  UWorld* World = nullptr;
  APlayerController* PC = nullptr;
};

// The rect gives the leaf its own size: an automatic slot keeps W along a horizontal box, and
// centre or end alignment keeps W and H. The position of 0, 0 is replaced once a box arranges it.
UTextBlock* Leaf(UObject* Outer, float W, float H) {
  auto* T = NewObject<UTextBlock>(Outer);
  T->SetRect({0, 0, W, H});
  return T;
}
}  // namespace

// Registers Pages under its name, which lets a layout set it on the new widget before
// NativeOnInitialized runs.
QB_IMPLEMENT_CLASS(UTestSettingsWidget, "/Script/EngineTest", CLASS_None) { C.Property("Pages", &ThisClass::Pages); }
QB_IMPLEMENT_CLASS(UTestKeyButton, "/Script/EngineTest", CLASS_None) {}
QB_IMPLEMENT_CLASS(UTestKeyPanel, "/Script/EngineTest", CLASS_None) {}

// The left child takes 100 plus 10 of padding, so the middle starts at 110 and 290 are left.
// Weight 3 against the right child's 1 gives 290 * 3 / 4 = 217.5. Centred, the 50 x 20 child sits
// (217.5 - 50) / 2 = 83.75 into its cell and (100 - 20) / 2 = 40 down; at the end it starts at 110
// + 217.5 - 50 = 277.5 and 80 down.
TEST(BoxLayout, AutomaticChildrenKeepTheirLengthAndFillChildrenShareTheRestByWeight) {
  struct Case {
    const char* Name;
    ESlateSizeRule Rule;
    float Weight;
    EHorizontalAlignment H;
    EVerticalAlignment V;
    FWidgetRect Expected;  // of the middle child, in a 400 x 100 box
  };
  // Left: automatic, 100 wide and 40 high, padded 10 on the right.
  // Middle: 50 x 20 under test. Right: fill, weight 1.
  const Case Cases[] = {
      {"automatic keeps its width and fills the height", ESlateSizeRule::Automatic, 1, HAlign_Fill, VAlign_Fill, {110, 0, 50, 100}},
      {"fill weight 3 of 4 stretched", ESlateSizeRule::Fill, 3, HAlign_Fill, VAlign_Fill, {110, 0, 217.5f, 100}},
      {"fill, centred in its cell", ESlateSizeRule::Fill, 3, HAlign_Center, VAlign_Center, {110 + 83.75f, 40, 50, 20}},
      {"fill, at the end, at the bottom", ESlateSizeRule::Fill, 3, HAlign_Right, VAlign_Bottom, {277.5f, 80, 50, 20}},
      {"fill weight 0 gets nothing", ESlateSizeRule::Fill, 0, HAlign_Fill, VAlign_Top, {110, 0, 0, 20}},
  };
  for (const Case& C : Cases) {
    auto* Box = NewObject<UHorizontalBox>();
    auto* L = Leaf(Box, 100, 40);
    auto* M = Leaf(Box, 50, 20);
    // Has no size of its own, so the width it ends up with comes from its share alone.
    auto* R = Leaf(Box, 0, 0);
    Box->AddChildToHorizontalBox(L)->SetPadding({0, 0, 10, 0});
    UHorizontalBoxSlot* S = Box->AddChildToHorizontalBox(M);
    S->SetSize(FSlateChildSize(C.Rule, C.Weight));
    S->SetHorizontalAlignment(C.H);
    S->SetVerticalAlignment(C.V);
    // Takes what the others leave: 240 beside the automatic child, 72.5 against weight 3 and all
    // 290 against weight 0.
    Box->AddChildToHorizontalBox(R)->SetSize(FSlateChildSize(ESlateSizeRule::Fill, 1));
    Box->ArrangeChildren({0, 0, 400, 100});
    const FWidgetRect G = M->GetCachedGeometry();
    EXPECT_FLOAT_EQ(G.X, C.Expected.X) << C.Name;
    EXPECT_FLOAT_EQ(G.Y, C.Expected.Y) << C.Name;
    EXPECT_FLOAT_EQ(G.Width, C.Expected.Width) << C.Name;
    EXPECT_FLOAT_EQ(G.Height, C.Expected.Height) << C.Name;
    // Nothing runs past the box: the last fill child ends at its edge.
    const FWidgetRect RG = R->GetCachedGeometry();
    EXPECT_FLOAT_EQ(RG.X + RG.Width, 400.f) << C.Name;
  }
}

// Top keeps its 30, so Rest starts there and fills 300 - 30 = 270. Centred across, its 80 leave
// (200 - 80) / 2 = 60 on each side. Top's slot stays at its defaults, which stretch the 0 wide
// leaf to the full 200.
TEST(BoxLayout, AVerticalBoxStacksDownwardsWithTheSameRules) {
  auto* Box = NewObject<UVerticalBox>();
  auto* Top = Leaf(Box, 0, 30);
  auto* Rest = Leaf(Box, 80, 0);
  Box->AddChildToVerticalBox(Top);
  UVerticalBoxSlot* S = Box->AddChildToVerticalBox(Rest);
  S->SetSize(FSlateChildSize(ESlateSizeRule::Fill, 1));
  S->SetHorizontalAlignment(HAlign_Center);
  Box->ArrangeChildren({0, 0, 200, 300});
  EXPECT_FLOAT_EQ(Top->GetCachedGeometry().Width, 200.f);
  const FWidgetRect G = Rest->GetCachedGeometry();
  EXPECT_FLOAT_EQ(G.Y, 30.f);
  EXPECT_FLOAT_EQ(G.Height, 270.f);
  EXPECT_FLOAT_EQ(G.X, 60.f);
  EXPECT_FLOAT_EQ(G.Width, 80.f);
}

TEST_F(WidgetLayout, LayoutPropertiesSetTheWidgetsAndAHorizontalScrollBoxScrollsSideways) {
  auto* W = UUserWidget::Create<UTestSettingsWidget>(PC);
  ASSERT_NE(W, nullptr);
  // The layout's own settings are in place before the widget initialises; an unknown one is skipped.
  EXPECT_EQ(W->PagesSeenAtInit, 3);
  auto* Caption = Cast<UTextBlock>(W->GetWidgetFromName("Caption"));
  ASSERT_NE(Caption, nullptr);
  EXPECT_EQ(Caption->GetText().ToString(), "Hello");
  auto* Strip = Cast<UScrollBox>(W->GetWidgetFromName("Strip"));
  ASSERT_NE(Strip, nullptr);
  ASSERT_EQ(Strip->GetOrientation(), Orient_Horizontal);
  EXPECT_FLOAT_EQ(Strip->GetScrollOffsetOfEnd(), 110.f);  // 10 + 200 + 200 in 300
  W->AddToViewport();
  UWidget* A = W->GetWidgetFromName("A");
  UWidget* B = W->GetWidgetFromName("B");
  W->ArrangeChildren({0, 0, 1000, 1000});
  EXPECT_FLOAT_EQ(A->GetCachedGeometry().X, 10.f);
  EXPECT_FLOAT_EQ(A->GetCachedGeometry().Height, 100.f);
  EXPECT_FLOAT_EQ(B->GetCachedGeometry().X, 210.f);
  EXPECT_FLOAT_EQ(B->GetCachedGeometry().Y, 25.f);
  Strip->ScrollToEnd();
  // Arranged again so that the cached geometry takes in the new offset: B goes from 210 to 210 -
  // 110 = 100, and A from 10 to -100, so its right half is still in view.
  W->ArrangeChildren({0, 0, 1000, 1000});
  EXPECT_FLOAT_EQ(B->GetCachedGeometry().X, 100.f);
  EXPECT_TRUE(A->GetCachedGeometry().Width > 0.f);  // partly in view
  // An offset far past the content is clamped to the end offset of 110 straight away, without
  // another arrangement.
  Strip->SetScrollOffset(1e6f);
  EXPECT_FLOAT_EQ(Strip->GetScrollOffset(), 110.f);
}

TEST_F(WidgetLayout, KeysReachTheFocusedWidgetThenTheWidgetsHoldingIt) {
  struct Case {
    const char* Key;
    EUINavigationAction Action;
  } Actions[] = {{"Enter", EUINavigationAction::Accept},
                 {"SpaceBar", EUINavigationAction::Accept},
                 {"Gamepad_FaceButton_Bottom", EUINavigationAction::Accept},
                 {"Escape", EUINavigationAction::Back},
                 {"A", EUINavigationAction::Invalid},
                 {"", EUINavigationAction::Invalid}};
  for (const Case& C : Actions) EXPECT_EQ(GetNavigationActionFromKey(FName(C.Key)), C.Action) << C.Key;

  auto* Panel = UUserWidget::Create<UTestKeyPanel>(PC);
  ASSERT_NE(Panel, nullptr);
  // The button is not added to the panel as a child here. Its outer is the link that leads an
  // unhandled key from the button to the panel.
  auto* Button = NewObject<UTestKeyButton>(Panel, UTestKeyButton::StaticClass(), FName("Ok"));
  Panel->AddToViewport();
  FViewport& View = FViewport::For(World);
  EXPECT_FALSE(View.ReleaseKey("Enter"));  // nothing focused: nobody hears it
  Button->SetKeyboardFocus();
  EXPECT_TRUE(View.ReleaseKey("Enter"));
  EXPECT_TRUE(View.ReleaseKey("Escape"));  // the button passes it on to its panel
  // There is no "panel Enter", because a handled key goes no further, and the release with nothing
  // focused left no entry.
  EXPECT_EQ(Keys, (std::vector<std::string>{"button Enter", "button Escape", "panel Escape"}));
  // A widget that takes no focus is not given it.
  auto* Other = NewObject<UTestKeyButton>(Panel, UTestKeyButton::StaticClass(), FName("Off"));
  // Must come before the request for focus, which is then refused and leaves the focus with the
  // first button.
  Other->SetIsFocusable(false);
  Other->SetKeyboardFocus();
  EXPECT_EQ(View.GetFocusedWidget(), Button);
  // With its panel out of the viewport the button no longer hears keys, though the test never
  // cleared the focus itself.
  Panel->RemoveFromParent();
  EXPECT_FALSE(View.ReleaseKey("Enter"));
}

// A 0 means "use the texture's size" for that axis alone: 64 x 0 on a 256 x 128 texture gives 64 x
// 128. Without a texture the given size is kept and the resource stays null.
TEST(Brushes, ABrushFromATextureTakesItsSizeUnlessOneIsGiven) {
  auto* T = NewObject<UTexture2D>();
  T->Width = 256;
  T->Height = 128;
  struct Case {
    UTexture2D* Texture;
    int32 W, H;
    UObject* Resource;
    FVector2D Size;
  } Cases[] = {{T, 0, 0, T, {256, 128}}, {T, 64, 0, T, {64, 128}}, {T, 32, 32, T, {32, 32}}, {nullptr, 32, 32, nullptr, {32, 32}}};
  for (const Case& C : Cases) {
    FSlateBrush B = UWidgetBlueprintLibrary::MakeBrushFromTexture(C.Texture, C.W, C.H);
    EXPECT_EQ(B.ResourceObject.Get(), C.Resource);
    EXPECT_EQ(B.ImageSize, C.Size) << C.W << "x" << C.H;
  }
}
