/*
 * Drives a window of picture pages. TutorialImageIndex is the state the rest follows: navigation
 * clamps and stores it, GetCurrentImage reads it, and UpdateSelectionKnobs copies it into the
 * knobs, which are built when the widget is initialized. Closing has several entrances that meet
 * in FireCloseEvent, where bClosed lets one broadcast through until NativeConstruct clears it for
 * the next showing.
 */
#include "quarbelt/island/TutorialWidgets.h"

#include <algorithm>

#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"

void UTutorialWidget::BindWidgets() {
  BindWidget(TutorialDisplayImage, "TutorialDisplayImage");
  BindWidget(SelectionKnobsBox, "SelectionKnobsBox");
}

void UTutorialWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();
  // Emptied first, so that knobs placed in the layout do not stand beside the ones created below.
  if (SelectionKnobsBox) SelectionKnobsBox->ClearChildren();
  APlayerController* PC = GetOwningPlayer();
  for (size_t i = 0; i < TutorialImages.size(); ++i) {
    // Without an owning player or a knob class no knobs are made; paging still works, as the index
    // does not depend on them.
    auto* Knob = PC && SelectionKnobClass ? UUserWidget::Create<UTutorialImageSelectionKnob>(PC, SelectionKnobClass) : nullptr;
    if (!Knob) continue;
    if (UHorizontalBoxSlot* S = SelectionKnobsBox ? SelectionKnobsBox->AddChildToHorizontalBox(Knob) : nullptr) {
      S->SetHorizontalAlignment(HAlign_Center);
      S->SetVerticalAlignment(VAlign_Center);
      S->SetSize(FSlateChildSize(ESlateSizeRule::Fill, 1.f));
    }
    // Kept even when there is no box to show it in, because UpdateSelectionKnobs takes the
    // position in this list as the page number.
    SelectionKnobs.push_back(Knob);
  }
  UpdateSelectionKnobs();
}

void UTutorialWidget::NativeConstruct() {
  Super::NativeConstruct();
  bClosed = false;  // on the screen again: a new opening
}

// Without pages, left stays at 0 and right goes to -1 (no page).
void UTutorialWidget::NavigateLeft() {
  const int32 Previous = std::max(TutorialImageIndex - 1, 0);
  // The upper clamp matters when the index lies past the last page: with 3 images and index 7,
  // Previous is 6 and the result is 2.
  TutorialImageIndex = GetImageCount() > 0 ? std::min(Previous, GetImageCount() - 1) : Previous;
  UpdateSelectionKnobs();
}

void UTutorialWidget::NavigateRight() {
  const int32 Next = TutorialImageIndex + 1;
  // With 3 images, index 2 gives Next 3 and stays at 2. From -1, Next is 0, so the first page is
  // reached once there are pages.
  TutorialImageIndex = Next < 0 ? 0 : std::min(Next, GetImageCount() - 1);
  UpdateSelectionKnobs();
}

UTexture2D* UTutorialWidget::GetCurrentImage() const {
  // Tested before the cast below, since -1 as a size_t would be a huge index.
  if (TutorialImageIndex < 0 || TutorialImageIndex >= GetImageCount()) return nullptr;
  return TutorialImages[size_t(TutorialImageIndex)].Get();
}

// Writes the flag on all knobs, so the previously selected one is cleared too; at index -1 none is
// selected.
void UTutorialWidget::UpdateSelectionKnobs() {
  for (size_t i = 0; i < SelectionKnobs.size(); ++i)
    if (UTutorialImageSelectionKnob* K = SelectionKnobs[i].Get()) K->IsSelected = int32(i) == TutorialImageIndex;
}

void UTutorialWidget::FireCloseEvent() {
  if (bClosed) return;
  // Marked first: the listener removes this window from inside the broadcast.
  bClosed = true;
  OnClosed.Broadcast();
}

void UTutorialWidget::RemoveFromParent() {
  // Read before the base call, which detaches the widget and would make both tests false.
  // GetParent covers a window nested in another panel.
  const bool bWasShown = IsInViewport() || GetParent();
  Super::RemoveFromParent();
  if (bWasShown) FireCloseEvent();
}

// For a window that was shown, RemoveFromParent has already told the listeners, and bClosed turns
// the second call into a no-op.
void UTutorialWidget::Quit() {
  RemoveFromParent();
  FireCloseEvent();  // also when it was never on the screen
}

QB_IMPLEMENT_CLASS_DELEGATE(UTutorialWidget, FOnClosed)

QB_IMPLEMENT_CLASS(UTutorialImageSelectionKnob, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("IsSelected", &ThisClass::IsSelected, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("SetIsSelected").Callable();
}
QB_IMPLEMENT_CLASS(UTutorialWidget, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 Read = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("TutorialImages", &ThisClass::TutorialImages, CPF_Edit | Read);
  C.Property("TutorialDisplayImage", &ThisClass::TutorialDisplayImage, Read);
  C.Property("TutorialImageIndex", &ThisClass::TutorialImageIndex, Read);
  C.Property("SelectionKnobsBox", &ThisClass::SelectionKnobsBox, CPF_BlueprintVisible);
  C.Property("SelectionKnobClass", &ThisClass::SelectionKnobClass);
  C.Property("SelectionKnobs", &ThisClass::SelectionKnobs, CPF_None);
  C.Function("NavigateLeft").Callable();
  C.Function("NavigateRight").Callable();
  C.Function("GetCurrentImage").Pure();
  C.Function("GetImageCount").Pure();
  C.Function("UpdateSelectionKnobs").Callable();
  C.Function("FireCloseEvent").Callable();
  C.Function("Quit").Callable();
}
QB_IMPLEMENT_CLASS(UTutoMiniGameWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("MiniGameDataAsset", &ThisClass::MiniGameDataAsset, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  // An event, so content can supply the behaviour that the empty C++ body leaves out.
  C.Function("RefreshValue", EFunctionKind::Event);
}
