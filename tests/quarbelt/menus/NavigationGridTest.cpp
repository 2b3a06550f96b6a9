// The navigation grid, menu widget and menu button.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "engine/core/Paths.h"
#include "engine/audio/AudioDevice.h"

namespace {
using qbtest::FMenuShape;

enum class EOp { Up, Down, Left, Right, Default, Hover, HoverOutsider, Leave };
struct FOp {
  EOp Op;
  FWidgetGridIndex Target{};  // for Hover
};

// The menu is already initialised when the ops begin, so a widget is normally selected: with {3}
// and no default it is {0, 0}, and Down leads to {0, 1}. The counts cover what the ops cause over
// all grid buttons together, without that first selection.
struct FGridCase {
  const char* Name;
  FMenuShape Shape;
  std::vector<FOp> Ops;
  FWidgetGridIndex Index;     // after the ops
  FWidgetGridIndex Selected;  // {-1,-1}: nothing selected
  // A move unselects one button and selects the next, so a plain step counts 1, 1, 1 even when it
  // ends on the same button. Hovering {1, 2} from {0, 0} selects {1, 0} first and {1, 2} after it,
  // giving 2, 2, 2.
  int SelectedEvents, UnselectedEvents, Sounds;
};

class NavigationGrid : public ::testing::TestWithParam<FGridCase> {};

TEST_P(NavigationGrid, OperationsLeadToTheIndexSelectionEventsAndSounds) {
  const FGridCase& C = GetParam();
  qbtest::FLocalPlayerWorld L;
  qbtest::NextMenuShape = C.Shape;
  auto* Sound = NewObject<USoundWave>(GetTransientPackage(), nullptr, "S_GridSelect");
  // Buttons exist only once the menu initialises; count from then on.
  auto* M = UUserWidget::Create<UTestMenu>(L.PC);
  ASSERT_NE(M, nullptr);
  int Sel = 0, Unsel = 0;
  for (auto& Col : M->Buttons)
    for (UMenuButton* B : Col) {
      // Sound and handlers are attached after Create has made the first selection, so that one is
      // neither heard nor counted.
      B->SelectedSound = Sound;
      B->OnSelected.AddLambda([&](USelectableWidget*) { ++Sel; });
      B->OnUnselected.AddLambda([&](USelectableWidget*) { ++Unsel; });
    }
  // The audio device is shared by the tests of this process, so earlier plays are cleared before
  // counting.
  FAudioDevice::Get().ClearEvents();
  UNavigationGrid* G = M->GetNavigationGrid();
  for (const FOp& O : C.Ops) {
    switch (O.Op) {
      case EOp::Up: M->NavigateUp(); break;
      case EOp::Down: M->NavigateDown(); break;
      case EOp::Left: M->NavigateLeft(); break;
      case EOp::Right: M->NavigateRight(); break;
      case EOp::Default: G->SelectDefaultWidget(); break;
      case EOp::Hover: M->Buttons[size_t(O.Target.Column)][size_t(O.Target.Row)]->NativeOnMouseEnter(); break;
      case EOp::HoverOutsider: M->Outsider->NativeOnMouseEnter(); break;
      case EOp::Leave:
        for (auto& Col : M->Buttons)
          for (UMenuButton* B : Col)
            if (B->isSelected) B->NativeOnMouseLeave();
        break;
    }
  }
  // Index and selection are checked apart because they can differ: the empty grid keeps index {0,
  // 0} with nothing selected, while leaving the selected widget puts the index at {-1, -1}.
  EXPECT_EQ(G->CurrentColumnIndex, C.Index.Column);
  EXPECT_EQ(G->CurrentRowIndex, C.Index.Row);
  USelectableWidget* Expected = C.Selected.Column < 0 ? nullptr
                                                      : M->Buttons[size_t(C.Selected.Column)][size_t(C.Selected.Row)];
  EXPECT_EQ(G->CachedSelectedWidget.Get(), Expected);
  // The grid's cached widget is not enough: adding up the flags also finds a button that kept
  // isSelected after the selection moved on.
  int Flags = 0;
  for (auto& Col : M->Buttons)
    for (UMenuButton* B : Col) Flags += B->isSelected;
  EXPECT_EQ(Flags, Expected ? 1 : 0);
  if (Expected) {
    EXPECT_TRUE(Expected->isSelected);
    EXPECT_EQ(G->FindWidgetIndex(Expected).Column, C.Selected.Column);
  }
  EXPECT_EQ(Sel, C.SelectedEvents);
  EXPECT_EQ(Unsel, C.UnselectedEvents);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "S_GridSelect"), size_t(C.Sounds));
}

const FWidgetGridIndex None{-1, -1};
// A shape reads as columns, column wrap, row wrap, default: {{3}, false, true, {0, 2}} is one
// column of three with wrapping rows, starting on the last, so Down goes to row 0. Hovering {1,
// 1}, leaving and pressing Left counts 3, 3, 3: two pairs for the hover, one unselect for the
// leave, and one select for the fallback to {0, 0}. The case name becomes part of the test name,
// so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationGrid,
    ::testing::Values(
        FGridCase{"DownMovesOneRow", {{3}}, {{EOp::Down}}, {0, 1}, {0, 1}, 1, 1, 1},
        FGridCase{"UpAtRowZeroReselectsTheSameWidget", {{3}}, {{EOp::Up}}, {0, 0}, {0, 0}, 1, 1, 1},
        FGridCase{"DownAtTheLastRowStays", {{2}, false, false, {0, 1}}, {{EOp::Down}}, {0, 1}, {0, 1}, 1, 1, 1},
        FGridCase{"UpWithRowWrapGoesToTheLastRow", {{3}, false, true}, {{EOp::Up}}, {0, 2}, {0, 2}, 1, 1, 1},
        FGridCase{"DownWithRowWrapGoesToRowZero", {{3}, false, true, {0, 2}}, {{EOp::Down}}, {0, 0}, {0, 0}, 1, 1, 1},
        FGridCase{"LeftAtColumnZeroResetsTheRow", {{2, 2, 2}, false, false, {0, 1}}, {{EOp::Left}}, {0, 0}, {0, 0}, 1, 1, 1},
        FGridCase{"RightMovesToRowZeroOfTheNextColumn", {{2, 2}, false, false, {0, 1}}, {{EOp::Right}}, {1, 0}, {1, 0}, 1, 1, 1},
        FGridCase{"RightWithColumnWrapFromTheLastColumn", {{2, 2, 2}, true, false, {2, 1}}, {{EOp::Right}}, {0, 0}, {0, 0}, 1, 1, 1},
        FGridCase{"LeftWithColumnWrapFromColumnZero", {{2, 2, 2}, true, false, {0, 1}}, {{EOp::Left}}, {2, 0}, {2, 0}, 1, 1, 1},
        FGridCase{"HoveringRowTwoPassesOverRowZero", {{1, 3}}, {{EOp::Hover, {1, 2}}}, {1, 2}, {1, 2}, 2, 2, 2},
        FGridCase{"HoveringTheSelectedWidgetChangesNothing", {{3}}, {{EOp::Hover, {0, 0}}}, {0, 0}, {0, 0}, 0, 0, 0},
        FGridCase{"AWidgetOutsideTheGridAsksInVain", {{3}}, {{EOp::HoverOutsider}}, {0, 0}, {0, 0}, 0, 0, 0},
        FGridCase{"LeavingClearsTheSelection", {{3}}, {{EOp::Leave}}, {-1, -1}, None, 0, 1, 0},
        FGridCase{"AfterLeavingNavigationSelectsTheDefault", {{3}, false, false, {0, 2}}, {{EOp::Leave}, {EOp::Down}}, {0, 2}, {0, 2}, 1, 1, 1},
        FGridCase{"AfterLeavingWithoutDefaultColumnZeroRowZero", {{2, 2}, false, false, {}}, {{EOp::Hover, {1, 1}}, {EOp::Leave}, {EOp::Left}}, {0, 0}, {0, 0}, 3, 3, 3},
        FGridCase{"ADefaultOutsideTheGridSelectsNothing", {{2}, false, false, {9, 9}}, {{EOp::Default}, {EOp::Down}}, {-1, -1}, None, 0, 0, 0},
        FGridCase{"AnEmptyGridSelectsNothing", {{}}, {{EOp::Down}, {EOp::Right}, {EOp::Default}}, {0, 0}, None, 0, 0, 0}),
    [](const auto& I) { return std::string(I.param.Name); });

class MenuToolkit : public ::testing::Test {
 protected:
  qbtest::FLocalPlayerWorld L;
};
}  // namespace

TEST_F(MenuToolkit, ValidateActivatesTheSelectedWidgetAndAnEmptyGridRaisesNothing) {
  qbtest::NextMenuShape = {{2}};
  auto* M = UUserWidget::Create<UTestMenu>(L.PC);
  auto* Click = NewObject<USoundWave>(GetTransientPackage(), nullptr, "S_GridActivate");
  std::vector<USelectableWidget*> Activated;
  for (UMenuButton* B : M->Buttons[0]) {
    B->ActivateSound = Click;
    B->OnActivate.AddLambda([&](USelectableWidget* W) { Activated.push_back(W); });
  }
  FAudioDevice::Get().ClearEvents();
  // Moves the selection from row 0 to row 1, so Validate has to activate the second button and not
  // the first.
  M->NavigateDown();
  M->Validate();
  EXPECT_EQ(Activated, (std::vector<USelectableWidget*>{M->Buttons[0][1]}));
  EXPECT_EQ(M->Validated, 1);
  EXPECT_EQ(FAudioDevice::Get().CountEvents(EAudioEvent::Play2D, "S_GridActivate"), 1u);
  // A press activates a widget whether selected or not.
  M->Buttons[0][0]->NativeOnMouseButtonDown();
  EXPECT_EQ(Activated.back(), M->Buttons[0][0]);
  EXPECT_FALSE(M->Buttons[0][0]->isSelected);

  // Without columns nothing can be selected, so Validate stops before OnValidate; Cancel needs no
  // selection and still reaches OnCancel.
  qbtest::NextMenuShape = {{}};
  auto* Empty = UUserWidget::Create<UTestMenu>(L.PC);
  Empty->Validate();
  EXPECT_EQ(Empty->Validated, 0);
  Empty->Cancel();
  EXPECT_EQ(Empty->Cancelled, 1);
}

TEST_F(MenuToolkit, ARebuiltGridLeavesNoBindingsOnTheOldOne) {
  qbtest::NextMenuShape = {{3}};
  auto* M = UUserWidget::Create<UTestMenu>(L.PC);
  UNavigationGrid* Old = M->GetNavigationGrid();
  M->NavigateDown();
  UMenuButton* Was = M->Buttons[0][1];
  ASSERT_TRUE(Was->isSelected);
  // The buttons exist already, so this second run puts the same three into a new grid; a query
  // binding left over from the old grid would raise the counts below to 2.
  M->InitNavigationGrid();
  UNavigationGrid* New = M->GetNavigationGrid();
  ASSERT_NE(New, Old);
  EXPECT_FALSE(IsValid(Old));
  EXPECT_FALSE(Was->isSelected);  // the old grid's selection does not linger
  for (UMenuButton* B : M->Buttons[0]) {
    EXPECT_EQ(B->OnInternalSelectionQuery.NumBindings(), 1);
    EXPECT_EQ(B->OnInternalUnSelectionQuery.NumBindings(), 1);
  }
  int Selected = 0;
  M->Buttons[0][2]->OnSelected.AddLambda([&](USelectableWidget*) { ++Selected; });
  M->Buttons[0][2]->NativeOnMouseEnter();
  EXPECT_EQ(Selected, 1);
  EXPECT_EQ(New->CachedSelectedWidget.Get(), M->Buttons[0][2]);
}

TEST_F(MenuToolkit, MenuButtonSynchronisesItsLayoutAndTintsWhileSelected) {
  auto* B = UUserWidget::Create<UMenuButton>(L.PC);
  ASSERT_NE(B->ButtonBorder, nullptr);
  ASSERT_NE(B->ButtonTextBlock, nullptr);
  ASSERT_NE(B->ButtonIcon, nullptr);
  B->ButtonTextValue = FText::FromString("Play");
  B->FontColor = FLinearColor(1, 0, 0, 1);
  B->SelectedTin = FLinearColor(0, 1, 0, 1);
  // BaseTint is taken from the border when the button goes on screen, so the colour has to be set
  // before AddToViewport, like the text and the font colour.
  B->ButtonBorder->SetBrushColor(FLinearColor(0.2f, 0.2f, 0.2f, 1));
  B->AddToViewport();
  EXPECT_EQ(B->ButtonTextBlock->GetText().ToString(), "Play");
  EXPECT_EQ(B->ButtonTextBlock->ColorAndOpacity.SpecifiedColor, FLinearColor(1, 0, 0, 1));
  EXPECT_EQ(B->BaseTint, FLinearColor(0.2f, 0.2f, 0.2f, 1));
  EXPECT_EQ(B->ButtonIcon->GetVisibility(), ESlateVisibility::Collapsed);
  // Only the flag changes here, without a query or an event; the border follows on the next
  // viewport tick and returns to BaseTint once the flag is cleared.
  B->isSelected = true;
  FViewport::For(L.World).Tick(0.1f);
  EXPECT_EQ(B->ButtonBorder->GetBrushColor(), FLinearColor(0, 1, 0, 1));
  B->isSelected = false;
  FViewport::For(L.World).Tick(0.1f);
  EXPECT_EQ(B->ButtonBorder->GetBrushColor(), FLinearColor(0.2f, 0.2f, 0.2f, 1));
  auto* WithIcon = UUserWidget::Create<UMenuButton>(L.PC);
  // Set before AddToViewport, which settles the icon's visibility; left at its default, as for B
  // above, the icon is collapsed.
  WithIcon->EnableIcon = true;
  WithIcon->AddToViewport();
  EXPECT_EQ(WithIcon->ButtonIcon->GetVisibility(), ESlateVisibility::Visible);
}

TEST_F(MenuToolkit, ThePointerSelectsAndActivatesAButtonThroughTheViewport) {
  qbtest::NextMenuShape = {{2}};
  auto* M = UUserWidget::Create<UTestMenu>(L.PC);
  M->AddToViewport();
  UMenuButton* B = M->Buttons[0][1];
  // As position and size, the rectangle spans 100 to 500 across and 300 to 380 down: (150, 320)
  // lies inside it and (5, 5) outside.
  B->SetRect({100, 300, 400, 80});
  B->AddToViewport(1);  // buttons made in code sit on screen by themselves
  int Activated = 0;
  B->OnActivate.AddLambda([&](USelectableWidget*) { ++Activated; });
  FViewport::For(L.World).SetPointerPosition(150, 320);
  EXPECT_EQ(M->GetNavigationGrid()->CachedSelectedWidget.Get(), B);
  FViewport::For(L.World).PressPointer();
  EXPECT_EQ(Activated, 1);
  FViewport::For(L.World).SetPointerPosition(5, 5);
  EXPECT_EQ(M->GetNavigationGrid()->CachedSelectedWidget.Get(), nullptr);
}

namespace {
class UTestIconlessButton : public UMenuButton {
 public:
  QB_CLASS(UTestIconlessButton, UMenuButton)
};
}  // namespace
QB_IMPLEMENT_CLASS(UTestIconlessButton, "/Script/QuarbeltTest", CLASS_None) {}

TEST_F(MenuToolkit, AMenuButtonWithoutAnIconInItsLayoutStillWorks) {
  FPaths::SetContentDirOverride(std::filesystem::path(QB_TEST_FIXTURES_DIR) / "content");
  qb::log::FCapture Log;
  auto* B = UUserWidget::Create<UTestIconlessButton>(L.PC);
  // The override is lifted before ASSERT_NE, which returns from the test on failure and would
  // leave later tests reading the fixture content.
  FPaths::SetContentDirOverride({});
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->ButtonIcon, nullptr);
  EXPECT_EQ(Log.Count(), 0u);  // the icon is optional
  // Asks for an icon the layout lacks, so going on screen has to cope with a null ButtonIcon and
  // still set the text.
  B->EnableIcon = true;
  B->ButtonTextValue = FText::FromString("Quit");
  B->AddToViewport();
  EXPECT_EQ(B->ButtonTextBlock->GetText().ToString(), "Quit");
}
