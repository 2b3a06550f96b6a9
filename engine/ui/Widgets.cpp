/*
 * Lays out panels and their children, turns mouse input into button events, and guards the values
 * of sliders, images and progress bars. A panel holds slots, each tying one child to its layout
 * settings. ArrangeChildren passes absolute rectangles down the tree: the base version asks
 * PlaceChild for each child's place and hands along a running cursor, while the vertical and
 * horizontal boxes replace it, because sharing space by weight needs a pass over all children
 * first. Slots read their options from JSON, base class before derived. The registrations at the
 * end expose the types by name.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/Texture2D.h"

// ---- Slots ------------------------------------------------------------------

void UPanelSlot::ReadLayout(const nlohmann::json& J) {
  // Absent padding is no error and leaves Padding alone. Anything other than four numbers, even a
  // single number meant for all sides, is logged and also leaves it alone.
  if (!J.is_object() || !J.contains("padding")) return;
  const auto& P = J["padding"];
  if (P.is_array() && P.size() == 4 && std::all_of(P.begin(), P.end(), [](auto& v) { return v.is_number(); }))
    Padding = {P[0].get<float>(), P[1].get<float>(), P[2].get<float>(), P[3].get<float>()};
  else
    QB_LOG(UI, Warning, "slot padding wants [left, top, right, bottom]; kept 0");
}

void UCanvasPanelSlot::ReadLayout(const nlohmann::json& J) {
  UPanelSlot::ReadLayout(J);
  // A fractional or textual zOrder is passed over without a warning.
  if (J.is_object() && J.contains("zOrder") && J["zOrder"].is_number_integer()) ZOrder = J["zOrder"].get<int32>();
}

// Position and size live in the child's rectangle, not in the slot. A slot without content reads
// as 0, 0, and the setters then do nothing.
FVector2D UCanvasPanelSlot::GetPosition() const {
  const UWidget* C = Content.Get();
  return C ? FVector2D(C->GetRect().X, C->GetRect().Y) : FVector2D(0.f, 0.f);
}

FVector2D UCanvasPanelSlot::GetSize() const {
  const UWidget* C = Content.Get();
  return C ? FVector2D(C->GetRect().Width, C->GetRect().Height) : FVector2D(0.f, 0.f);
}

void UCanvasPanelSlot::SetPosition(FVector2D P) {
  if (UWidget* C = Content.Get()) {
    FWidgetRect R = C->GetRect();
    R.X = P.X;
    R.Y = P.Y;
    C->SetRect(R);
  }
}

void UCanvasPanelSlot::SetSize(FVector2D S) {
  if (UWidget* C = Content.Get()) {
    // Starts from the current rectangle so that the position survives a change of size, as the
    // size does in SetPosition.
    FWidgetRect R = C->GetRect();
    R.Width = S.X;
    R.Height = S.Y;
    C->SetRect(R);
  }
}

namespace {
// An enum value named by a layout's string member, if it names one.
// ("Center" or "HAlign_Center").
template <class E>
void ReadEnumMember(const nlohmann::json& J, const char* Key, const char* Prefix, E& Out) {
  // A missing member is normal and leaves Out as it was, without a warning.
  if (!J.is_object() || !J.contains(Key)) return;
  const auto& V = J[Key];
  std::optional<int64> Value;
  if (V.is_string()) {
    // The name is tried as written first, then with the prefix, so "Center" is looked up again as
    // "HAlign_Center".
    Value = TQbEnum<E>::Get()->ValueByName(V.get<std::string>());
    if (!Value) Value = TQbEnum<E>::Get()->ValueByName(Prefix + V.get<std::string>());
  }
  // A value that is not a string arrives here with Value still empty, so it gets the same warning
  // as an unknown name.
  if (Value) Out = E(*Value);
  else QB_LOG(UI, Warning, "slot {} is not a {} name; kept", Key, TQbEnum<E>::Get()->GetName());
}

// Start and length of a child of own length Own in a cell, for one axis.
std::pair<float, float> AlignAxis(float CellStart, float CellLength, float Own, int Where /*0 fill, 1 start, 2 centre, 3 end*/) {
  // A child with no length of its own fills the cell whatever its alignment; the negated test also
  // sends NaN this way. Otherwise, for a cell starting at 100 with length 200 and a child of 50,
  // centre gives 175 and end gives 250. A child longer than its cell is not shrunk: at 300, centre
  // starts it at 50 and it sticks out on both sides.
  if (Where == 0 || !(Own > 0.f)) return {CellStart, CellLength};
  if (Where == 2) return {CellStart + (CellLength - Own) * 0.5f, Own};
  if (Where == 3) return {CellStart + CellLength - Own, Own};
  return {CellStart, Own};
}
}  // namespace

void UAlignedSlot::ReadLayout(const nlohmann::json& J) {
  UPanelSlot::ReadLayout(J);
  ReadEnumMember(J, "hAlign", "HAlign_", HorizontalAlignment);
  ReadEnumMember(J, "vAlign", "VAlign_", VerticalAlignment);
}

FWidgetRect UAlignedSlot::Align(const FWidgetRect& Cell) const {
  const UWidget* C = Content.Get();
  // An empty slot yields zero lengths, which AlignAxis turns into the whole cell.
  const FWidgetRect Own = C ? C->GetDesiredRect() : FWidgetRect{};
  // The casts rely on both alignment enums numbering fill, start, centre and end as 0 to 3.
  auto [X, W] = AlignAxis(Cell.X, Cell.Width, Own.Width, int(HorizontalAlignment));
  auto [Y, H] = AlignAxis(Cell.Y, Cell.Height, Own.Height, int(VerticalAlignment));
  return {X, Y, W, H};
}

void UBoxSlot::ReadLayout(const nlohmann::json& J) {
  UAlignedSlot::ReadLayout(J);
  if (J.is_object() && J.contains("fill")) {
    // A weight of 0 is valid but differs from automatic: the child takes part as a fill child and
    // ends up with length 0 instead of its own.
    if (J["fill"].is_number() && J["fill"].get<float>() >= 0.f) Size = FSlateChildSize(ESlateSizeRule::Fill, J["fill"].get<float>());
    else QB_LOG(UI, Warning, "slot fill wants a weight of 0 or more; kept automatic");
  }
}

// ---- Panels -----------------------------------------------------------------

UPanelSlot* UPanelWidget::AddChild(UWidget* Content) {
  // A widget has one parent at a time, so one that already has a parent must be removed from it
  // before it can be added here. The null result is the only sign of a refusal.
  if (!IsValid(Content) || Content == this || Content->GetParent()) return nullptr;
  // The viewport counts as a parent too: a user widget shown there has to be taken off before it
  // can join a panel.
  if (auto* U = Cast<UUserWidget>(Content); U && U->IsInViewport()) return nullptr;
  if (!CanHaveMultipleChildren() && !Slots.empty()) return nullptr;
  // GetSlotClass picks the slot type, which decides the layout options the child gets; ArrangeBox,
  // for one, gives room only to children in a UBoxSlot.
  auto* S = Cast<UPanelSlot>(StaticConstructObject(GetSlotClass(), this));
  S->Content = Content;
  S->Parent = this;
  // Three links must agree: slot to child, slot to panel, and child back to slot. The last is
  // weak, so the child does not keep its slot alive.
  Content->Slot = FWeakObjectPtr(S);
  Slots.push_back(S);
  return S;
}

bool UPanelWidget::RemoveChild(UWidget* Content) {
  for (size_t i = 0; i < Slots.size(); ++i) {
    UPanelSlot* S = Slots[i].Get();
    if (S && S->Content.Get() == Content) {
      // Content can be null here: RemoveChild(nullptr) matches the first slot whose content is
      // gone and erases that slot.
      if (Content) Content->Slot = FWeakObjectPtr();
      Slots.erase(Slots.begin() + std::ptrdiff_t(i));
      return true;
    }
  }
  return false;
}

void UPanelWidget::ClearChildren() {
  while (!Slots.empty()) {
    UPanelSlot* S = Slots.back().Get();
    UWidget* C = S ? S->Content.Get() : nullptr;
    if (C) C->RemoveFromParent();
    // Pops the slot only if RemoveFromParent has not already taken it out. Without this check one
    // child could cost two slots, and without the pop an empty slot would keep the loop going for
    // ever.
    if (!Slots.empty() && Slots.back().Get() == S) Slots.pop_back();
  }
}

UWidget* UPanelWidget::GetChildAt(int32 Index) const {
  // Indices count slots in the order they were added, not by ZOrder, and a slot that has lost its
  // content still takes up an index.
  if (Index < 0 || Index >= int32(Slots.size()) || !Slots[size_t(Index)]) return nullptr;
  return Slots[size_t(Index)]->Content.Get();
}

int32 UPanelWidget::GetChildIndex(const UWidget* Content) const {
  for (size_t i = 0; i < Slots.size(); ++i)
    if (Slots[i] && Slots[i]->Content.Get() == Content) return int32(i);
  return -1;
}

void UPanelWidget::ForEachChild(const std::function<void(UWidget*)>& Fn) const {
  // Children are gathered before the first call, so Fn may add or remove children without
  // upsetting a walk over Slots.
  std::vector<UWidget*> Children;
  for (auto& S : Slots)
    if (S && S->Content) Children.push_back(S->Content.Get());
  for (UWidget* C : Children) Fn(C);
}

FWidgetRect UPanelWidget::PlaceChild(UPanelSlot& S, int32, const FWidgetRect& Abs, float&) const {
  // Overlay: the child's own rectangle, or the whole panel without one.
  FWidgetRect R = S.Content->GetRect();
  // In a panel of 800 by 600 with padding 10 on each side, a child with an empty rectangle gets
  // 780 by 580.
  if (R.IsEmpty()) R = {R.X, R.Y, Abs.Width - S.Padding.Left - S.Padding.Right, Abs.Height - S.Padding.Top - S.Padding.Bottom};
  return {Abs.X + S.Padding.Left + R.X, Abs.Y + S.Padding.Top + R.Y, R.Width, R.Height};
}

void UPanelWidget::ArrangeChildren(const FWidgetRect& Abs) {
  Geometry = Abs;
  float Cursor = 0.f;
  for (size_t i = 0; i < Slots.size(); ++i) {
    UPanelSlot* S = Slots[i].Get();
    if (!S || !S->Content) continue;
    if (S->Content->GetVisibility() == ESlateVisibility::Collapsed) {
      // Arranged with no size rather than skipped, so that neither it nor its own children keep a
      // rectangle from when they were shown. Cursor stays put, so the next child closes the gap.
      S->Content->ArrangeChildren({Abs.X, Abs.Y, 0, 0});
      continue;
    }
    S->Content->ArrangeChildren(PlaceChild(*S, int32(i), Abs, Cursor));
  }
}

void UCanvasPanel::ForEachChild(const std::function<void(UWidget*)>& Fn) const {
  std::vector<std::pair<int32, UWidget*>> Children;
  for (auto& S : Slots)
    if (S && S->Content) Children.emplace_back(Cast<UCanvasPanelSlot>(S.Get())->ZOrder, S->Content.Get());
  // Lowest ZOrder is visited first. The sort is stable, so children with equal ZOrder keep the
  // order in which they were added.
  std::stable_sort(Children.begin(), Children.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [Z, C] : Children) Fn(C);
}

namespace {
// Stacks a box's children along one axis: automatic ones take their own
// length, fill ones share what is left by weight; each is aligned in its cell.
void ArrangeBox(const std::vector<TObjectPtr<UPanelSlot>>& Slots, const FWidgetRect& Abs, bool bHorizontal) {
  auto Along = [&](const FWidgetRect& R) { return bHorizontal ? R.Width : R.Height; };
  auto PadAlong = [&](const FMargin& P) { return bHorizontal ? P.Left + P.Right : P.Top + P.Bottom; };
  auto Shown = [](UPanelSlot* S) { return S && S->Content && S->Content->GetVisibility() != ESlateVisibility::Collapsed; };
  // First pass: adds up what is spoken for, namely the padding of every shown child and the length
  // of the automatic ones, and totals the fill weights. It must skip the same slots as the second
  // pass, or the shares would not add up to the box.
  float Fixed = 0.f, Weights = 0.f;
  for (auto& SP : Slots) {
    auto* S = Cast<UBoxSlot>(SP.Get());
    if (!S || !Shown(S)) continue;
    Fixed += PadAlong(S->Padding);
    if (S->Size.SizeRule == ESlateSizeRule::Fill) Weights += std::max(0.f, S->Size.Value);
    else Fixed += Along(S->Content->GetDesiredRect());
  }
  // With a box of 300, one automatic child of 60 and fill weights 1 and 2, no padding, 240 is left
  // and the fill children get 80 and 160. If the fixed part is longer than the box, Spare is 0:
  // fill children shrink to nothing and automatic ones run past the end.
  const float Spare = std::max(0.f, Along(Abs) - Fixed);
  float Cursor = 0.f;
  for (auto& SP : Slots) {
    UPanelSlot* P = SP.Get();
    if (!P || !P->Content) continue;
    auto* S = Cast<UBoxSlot>(P);
    if (!S || !Shown(S)) {
      // Collapsed children and those in another kind of slot get an empty rectangle and do not
      // move Cursor.
      P->Content->ArrangeChildren({Abs.X, Abs.Y, 0, 0});
      continue;
    }
    const FMargin& M = S->Padding;
    const bool bFill = S->Size.SizeRule == ESlateSizeRule::Fill;
    // All weights may be 0, so the division is guarded.
    const float Length = bFill ? (Weights > 0.f ? Spare * std::max(0.f, S->Size.Value) / Weights : 0.f)
                               : Along(S->Content->GetDesiredRect());
    FWidgetRect Cell = bHorizontal
        ? FWidgetRect{Abs.X + Cursor + M.Left, Abs.Y + M.Top, Length, Abs.Height - M.Top - M.Bottom}
        : FWidgetRect{Abs.X + M.Left, Abs.Y + Cursor + M.Top, Abs.Width - M.Left - M.Right, Length};
    Cursor += PadAlong(M) + Length;
    // Along the stacking axis alignment matters for fill children only, as an automatic child's
    // cell is exactly its own length. Across the box it matters for both.
    S->Content->ArrangeChildren(S->Align(Cell));
  }
}
}  // namespace

void UVerticalBox::ArrangeChildren(const FWidgetRect& Abs) {
  Geometry = Abs;
  ArrangeBox(Slots, Abs, false);
}

void UHorizontalBox::ArrangeChildren(const FWidgetRect& Abs) {
  Geometry = Abs;
  ArrangeBox(Slots, Abs, true);
}

FWidgetRect UScrollBox::PlaceChild(UPanelSlot& S, int32, const FWidgetRect& Abs, float& Cursor) const {
  const FWidgetRect R = S.Content->GetDesiredRect();
  const FMargin& M = S.Padding;
  FWidgetRect Cell;
  if (IsHorizontal()) {
    // Cursor measures unscrolled content, and ScrollOffset is subtracted only when placing. For a
    // vertical box at Y 100 with Cursor 200, top padding 10 and offset 150, the child lands at
    // 160.
    Cell = {Abs.X + Cursor + M.Left - ScrollOffset, Abs.Y + M.Top, R.Width, Abs.Height - M.Top - M.Bottom};
    Cursor += M.Left + R.Width + M.Right;
  } else {
    Cell = {Abs.X + M.Left, Abs.Y + Cursor + M.Top - ScrollOffset, Abs.Width - M.Left - M.Right, R.Height};
    Cursor += M.Top + R.Height + M.Bottom;
  }
  auto* Aligned = Cast<UAlignedSlot>(&S);
  FWidgetRect Out = Aligned ? Aligned->Align(Cell) : Cell;
  // What is scrolled out of view cannot be pointed at: clip to the box.
  float Lo = IsHorizontal() ? std::max(Out.X, Abs.X) : std::max(Out.Y, Abs.Y);
  float Hi = IsHorizontal() ? std::min(Out.X + Out.Width, Abs.X + Abs.Width) : std::min(Out.Y + Out.Height, Abs.Y + Abs.Height);
  // A child wholly outside the box, or just touching its edge, keeps its position but loses its
  // size. One that shows in part keeps its full rectangle.
  if (Hi <= Lo) return {Out.X, Out.Y, 0, 0};
  return Out;
}

// Has to equal the amount PlaceChild adds to Cursor; otherwise the scroll range and the targets of
// ScrollWidgetIntoView would drift from where children are placed. The slot must have content.
float UScrollBox::ExtentOf(const UPanelSlot& S) const {
  const FWidgetRect R = S.Content->GetDesiredRect();
  return Orientation == Orient_Horizontal ? S.Padding.Left + R.Width + S.Padding.Right
                                          : S.Padding.Top + R.Height + S.Padding.Bottom;
}

float UScrollBox::GetScrollOffsetOfEnd() const {
  float Total = 0.f;
  for (auto& S : Slots)
    if (S && S->Content && S->Content->GetVisibility() != ESlateVisibility::Collapsed) {
      Total += ExtentOf(*S);
    }
  // Content of 500 in a view of 300 can scroll by 200; content that fits cannot scroll at all.
  return std::max(0.f, Total - (IsHorizontal() ? GetRect().Width : GetRect().Height));
}

void UScrollBox::SetScrollOffset(float Offset) {
  if (!std::isfinite(Offset)) return;
  // The limit is worked out from the children present at the call, so add new ones before
  // scrolling to them.
  ScrollOffset = std::clamp(Offset, 0.f, GetScrollOffsetOfEnd());
}

void UScrollBox::ScrollWidgetIntoView(UWidget* Widget, bool AnimateScroll, EDescendantScrollDestination Destination,
                                      float Padding) {
  // The child of this box that holds the widget (the widget itself when it is one).
  UWidget* Child = Widget;
  while (Child && Child->GetParent() != this) Child = Child->GetParent();
  // The climb ends in null when the widget is not inside this box, and nothing scrolls.
  if (!IsValid(Child)) return;
  float Start = 0.f, Size = 0.f;
  for (auto& S : Slots) {
    // Collapsed children are left out as in the layout, so Start matches the position PlaceChild
    // works from.
    if (!S || !S->Content || S->Content->GetVisibility() == ESlateVisibility::Collapsed) continue;
    if (S->Content.Get() == Child) {
      bool bH = Orientation == Orient_Horizontal;
      // Start now lies past the leading padding, at the child itself, and Size leaves out both
      // paddings.
      Start += bH ? S->Padding.Left : S->Padding.Top;
      Size = bH ? Child->GetDesiredRect().Width : Child->GetDesiredRect().Height;
      break;
    }
    Start += ExtentOf(*S);
  }
  float View = Orientation == Orient_Horizontal ? GetRect().Width : GetRect().Height;
  float Target = ScrollOffset;
  switch (Destination) {
    case EDescendantScrollDestination::TopOrLeft: Target = Start - Padding; break;
    case EDescendantScrollDestination::Center: Target = Start + Size / 2.f - View / 2.f; break;
    case EDescendantScrollDestination::BottomOrRight: Target = Start + Size - View + Padding; break;
    case EDescendantScrollDestination::IntoView:
      // Moves as little as possible, and not at all if the child is already in view. With a view
      // of 300 at offset 100, a child at 350 of size 80 and Padding 10 end at 440, past 400, so
      // the target is 140. The leading edge is tested first.
      if (Start - Padding < ScrollOffset) Target = Start - Padding;
      else if (Start + Size + Padding > ScrollOffset + View) Target = Start + Size + Padding - View;
      break;
  }
  // The wish to animate is recorded; the offset itself is set at once either way.
  bLastScrollAnimated = AnimateScroll;
  // Targets may lie outside the range, such as -10 for a first child with Padding 10;
  // SetScrollOffset clamps them.
  SetScrollOffset(Target);
}

UPanelSlot* UContentWidget::SetContent(UWidget* Content) {
  // Emptied first because AddChild refuses a second child where only one is allowed. If the new
  // content is then refused, or is null, the widget stays empty and null is returned.
  ClearChildren();
  return AddChild(Content);
}

// ---- Button -----------------------------------------------------------------

void UButton::NativeOnMouseEnter() {
  UWidget::NativeOnMouseEnter();
  OnHovered.Broadcast();
}

void UButton::NativeOnMouseLeave() {
  UWidget::NativeOnMouseLeave();
  OnUnhovered.Broadcast();
}

FReply UButton::NativeOnMouseButtonDown() {
  // A disabled button still reports the press as handled, but does not become pressed.
  if (!bIsEnabled) return FReply::Handled();
  bPressed = true;
  OnPressed.Broadcast();
  return FReply::Handled();
}

FReply UButton::NativeOnMouseButtonUp() {
  if (!bPressed) return FReply::Handled();
  // Cleared before the broadcast, so listeners already see the button as released.
  bPressed = false;
  OnReleased.Broadcast();
  // Checked after OnReleased, whose listeners may have disabled or destroyed the button. Letting
  // go away from the button gives a release without a click.
  if (bHovered && bIsEnabled && IsValid(this)) OnClicked.Broadcast();
  return FReply::Handled();
}

// ---- Leaves -----------------------------------------------------------------

void USlider::SetValue(float V) {
  if (!std::isfinite(V)) return;
  // The bounds may be given in either order.
  float Lo = std::min(MinValue, MaxValue), Hi = std::max(MinValue, MaxValue);
  V = std::clamp(V, Lo, Hi);
  // Steps count from the lower bound, not from 0: in a range of 1 to 10 with step 4, a value of 8
  // snaps to 9. Rounding can overshoot, hence the second clamp: from 0 to 10 with step 4, 10
  // rounds to 12 and comes back to 10. A step of 0 or less leaves the value unsnapped.
  if (StepSize > 0.f) V = std::clamp(Lo + std::round((V - Lo) / StepSize) * StepSize, Lo, Hi);
  // An unchanged value sends no event, so a listener that sets the same value again does not start
  // a loop.
  if (V == Value) return;
  Value = V;
  OnValueChanged.Broadcast(Value);
}

void UImage::SetBrushFromTexture(UTexture2D* Texture, bool bMatchSize) {
  Brush.ResourceObject = Texture;
  // Clearing the texture with null keeps the last ImageSize.
  if (bMatchSize && Texture) Brush.ImageSize = FVector2D(float(Texture->GetSizeX()), float(Texture->GetSizeY()));
}

FSlateBrush UWidgetBlueprintLibrary::MakeBrushFromTexture(UTexture2D* Texture, int32 Width, int32 Height) {
  FSlateBrush B;
  if (!IsValid(Texture)) {
    // Without a usable texture the brush still carries the requested size, with negative lengths
    // raised to 0.
    B.ImageSize = FVector2D(float(std::max(0, Width)), float(std::max(0, Height)));
    return B;
  }
  B.ResourceObject = Texture;
  // Each side falls back on its own: width 64 and height 0 with a texture of 256 by 128 give 64 by
  // 128, so proportions are not kept.
  B.ImageSize = FVector2D(float(Width > 0 ? Width : Texture->GetSizeX()), float(Height > 0 ? Height : Texture->GetSizeY()));
  return B;
}

void UProgressBar::SetPercent(float P) {
  // Guards against NaN and infinity only; a value such as 1.5 is stored as it is.
  if (std::isfinite(P)) Percent = P;
}

QB_IMPLEMENT_STRUCT(FSlateBrush, QB_PACKAGE_ENGINE) {
  S.Property("ResourceObject", &FSlateBrush::ResourceObject);
  S.Property("TintColor", &FSlateBrush::TintColor);
  S.Property("ImageSize", &FSlateBrush::ImageSize);
}
QB_IMPLEMENT_STRUCT(FSlateFontInfo, QB_PACKAGE_ENGINE) {
  S.Property("FontObject", &FSlateFontInfo::FontObject);
  S.Property("TypefaceFontName", &FSlateFontInfo::TypefaceFontName);
  S.Property("Size", &FSlateFontInfo::Size);
}
QB_IMPLEMENT_STRUCT(FSlateColor, QB_PACKAGE_ENGINE) { S.Property("SpecifiedColor", &FSlateColor::SpecifiedColor); }
QB_IMPLEMENT_STRUCT(FMargin, QB_PACKAGE_ENGINE) {
  S.Property("Left", &FMargin::Left);
  S.Property("Top", &FMargin::Top);
  S.Property("Right", &FMargin::Right);
  S.Property("Bottom", &FMargin::Bottom);
}

// The HAlign_ and VAlign_ prefixes here are the ones UAlignedSlot::ReadLayout passes to
// ReadEnumMember, so a change of prefix must be made in both places.
QB_IMPLEMENT_ENUM(EHorizontalAlignment, QB_PACKAGE_ENGINE, HAlign_Fill, HAlign_Left, HAlign_Center, HAlign_Right)
QB_IMPLEMENT_ENUM(EVerticalAlignment, QB_PACKAGE_ENGINE, VAlign_Fill, VAlign_Top, VAlign_Center, VAlign_Bottom)
QB_IMPLEMENT_ENUM(ESlateSizeRule, QB_PACKAGE_ENGINE, Automatic, Fill)
QB_IMPLEMENT_ENUM(EOrientation, QB_PACKAGE_ENGINE, Orient_Horizontal, Orient_Vertical)
QB_IMPLEMENT_STRUCT(FSlateChildSize, QB_PACKAGE_ENGINE) {
  S.Property("Value", &FSlateChildSize::Value);
  S.Property("SizeRule", &FSlateChildSize::SizeRule);
}

QB_IMPLEMENT_CLASS(UPanelSlot, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Padding", &ThisClass::Padding);
  C.Function("SetPadding").Callable();
}
QB_IMPLEMENT_CLASS(UAlignedSlot, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Property("HorizontalAlignment", &ThisClass::HorizontalAlignment);
  C.Property("VerticalAlignment", &ThisClass::VerticalAlignment);
  C.Function("SetHorizontalAlignment").Callable();
  C.Function("SetVerticalAlignment").Callable();
}
QB_IMPLEMENT_CLASS(UBoxSlot, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Property("Size", &ThisClass::Size);
  C.Function("SetSize").Callable();
}
QB_IMPLEMENT_CLASS(UCanvasPanelSlot, QB_PACKAGE_ENGINE, CLASS_None) {
  // Only ZOrder is a property; position and size belong to the child's rectangle and are reached
  // through functions.
  C.Property("ZOrder", &ThisClass::ZOrder);
  C.Function("SetZOrder").Callable();
  C.Function("GetPosition").Pure();
  C.Function("GetSize").Pure();
  C.Function("SetPosition").Callable();
  C.Function("SetSize").Callable();
}
QB_IMPLEMENT_CLASS(UVerticalBoxSlot, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UHorizontalBoxSlot, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UScrollBoxSlot, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UBorderSlot, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UButtonSlot, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UPanelWidget, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Function("AddChild").Callable();
  C.Function("RemoveChild").Callable();
  C.Function("ClearChildren").Callable();
  C.Function("GetChildrenCount").Pure();
  C.Function("GetChildAt").Pure();
}
QB_IMPLEMENT_CLASS(UCanvasPanel, QB_PACKAGE_ENGINE, CLASS_None) { C.Function("AddChildToCanvas").Callable(); }
QB_IMPLEMENT_CLASS(UVerticalBox, QB_PACKAGE_ENGINE, CLASS_None) { C.Function("AddChildToVerticalBox").Callable(); }
QB_IMPLEMENT_CLASS(UHorizontalBox, QB_PACKAGE_ENGINE, CLASS_None) { C.Function("AddChildToHorizontalBox").Callable(); }
QB_IMPLEMENT_CLASS(UScrollBox, QB_PACKAGE_ENGINE, CLASS_None) {
  // The offset is offered through functions rather than as a property, and SetScrollOffset keeps
  // it in range.
  C.Function("SetScrollOffset").Callable();
  C.Function("GetScrollOffset").Pure();
  C.Function("ScrollToEnd").Callable();
  C.Property("Orientation", &ThisClass::Orientation);
  C.Function("SetOrientation").Callable();
}
QB_IMPLEMENT_CLASS(UContentWidget, QB_PACKAGE_ENGINE, CLASS_Abstract) {
  C.Function("GetContent").Pure();
  C.Function("SetContent").Callable();
}
QB_IMPLEMENT_CLASS(UBorder, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Background", &ThisClass::Background);
  C.Property("BrushColor", &ThisClass::BrushColor);
  C.Function("SetBrush").Callable();
  C.Function("SetBrushColor").Callable();
}
QB_IMPLEMENT_CLASS(UButton, QB_PACKAGE_ENGINE, CLASS_None) { C.Function("IsPressed").Pure(); }
QB_IMPLEMENT_CLASS(UTextBlock, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Text", &ThisClass::Text);
  C.Property("Font", &ThisClass::Font);
  C.Property("ColorAndOpacity", &ThisClass::ColorAndOpacity);
  C.Function("SetText").Callable();
  C.Function("GetText").Pure();
  C.Function("SetFont").Callable();
  C.Function("SetColorAndOpacity").Callable();
}
QB_IMPLEMENT_CLASS(UImage, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Brush", &ThisClass::Brush);
  C.Property("ColorAndOpacity", &ThisClass::ColorAndOpacity);
  C.Function("SetBrush").Callable();
  C.Function("SetBrushFromTexture").Callable();
  C.Function("SetColorAndOpacity").Callable();
}
QB_IMPLEMENT_CLASS(USlider, QB_PACKAGE_ENGINE, CLASS_None) {
  // Bound to the member itself; clamping, snapping and OnValueChanged come from SetValue.
  C.Property("Value", &ThisClass::Value);
  C.Property("MinValue", &ThisClass::MinValue);
  C.Property("MaxValue", &ThisClass::MaxValue);
  C.Property("StepSize", &ThisClass::StepSize);
  C.Function("SetValue").Callable();
  C.Function("GetValue").Pure();
}
QB_IMPLEMENT_CLASS(UProgressBar, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("Percent", &ThisClass::Percent);
  C.Property("FillColorAndOpacity", &ThisClass::FillColorAndOpacity);
  C.Function("SetPercent").Callable();
  C.Function("GetPercent").Pure();
}
