#pragma once
// The widgets layouts are made of: panels with slots (canvas, boxes, scroll
// box, border, button) and leaves (text, image, slider, progress bar).
#include <nlohmann/json_fwd.hpp>

#include "engine/ui/UserWidget.h"

struct FSlateBrush {
  QB_STRUCT(FSlateBrush)
  TObjectPtr<UObject> ResourceObject;
  FLinearColor TintColor = FLinearColor::White();
  FVector2D ImageSize{32.f, 32.f};
  bool operator==(const FSlateBrush& o) const {
    return ResourceObject.Get() == o.ResourceObject.Get() && TintColor == o.TintColor && ImageSize.X == o.ImageSize.X &&
           ImageSize.Y == o.ImageSize.Y;
  }
};

struct FSlateFontInfo {
  QB_STRUCT(FSlateFontInfo)
  std::string FontObject = "/Engine/EngineFonts/Roboto";
  FName TypefaceFontName = FName("Default");
  int32 Size = 24;
  bool operator==(const FSlateFontInfo& o) const {
    return FontObject == o.FontObject && TypefaceFontName == o.TypefaceFontName && Size == o.Size;
  }
};

struct FSlateColor {
  QB_STRUCT(FSlateColor)
  FLinearColor SpecifiedColor = FLinearColor::White();
  FSlateColor() = default;
  FSlateColor(const FLinearColor& C) : SpecifiedColor(C) {}
  FLinearColor GetSpecifiedColor() const { return SpecifiedColor; }
};

struct FMargin {
  QB_STRUCT(FMargin)
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class UPanelSlot : public UObject {
 public:
  QB_CLASS(UPanelSlot, UObject)
  TObjectPtr<UWidget> Content;
  TWeakObjectPtr<UPanelWidget> Parent;
  FMargin Padding;
  void SetPadding(const FMargin& InPadding) { Padding = InPadding; }
  // Slot settings from a layout entry's "slot" object.
  virtual void ReadLayout(const nlohmann::json& J);
};

enum class ESlateSizeRule : uint8 { Automatic, Fill };
struct FSlateChildSize {
  float Value = 1.f;
  ESlateSizeRule SizeRule = ESlateSizeRule::Automatic;
};
enum EHorizontalAlignment : uint8 { HAlign_Fill, HAlign_Left, HAlign_Center, HAlign_Right };
enum EVerticalAlignment : uint8 { VAlign_Fill, VAlign_Top, VAlign_Center, VAlign_Bottom };
enum EOrientation : uint8 { Orient_Horizontal, Orient_Vertical };
enum class EDescendantScrollDestination : uint8 { IntoView, TopOrLeft, Center, BottomOrRight };

class UCanvasPanelSlot : public UPanelSlot {
 public:
  QB_CLASS(UCanvasPanelSlot, UPanelSlot)
  int32 ZOrder = 0;
  void SetZOrder(int32 Z) { ZOrder = Z; }
  // The child's layout position and size in the canvas (zero without a child).
  FVector2D GetPosition() const;
  FVector2D GetSize() const;
  void SetPosition(FVector2D P);
  void SetSize(FVector2D S);
  void ReadLayout(const nlohmann::json& J) override;
};
// A child of a vertical box: centred or right-aligned children of their own
// width sit inside the box's width; filled ones take it all.
class UVerticalBoxSlot : public UPanelSlot {
 public:
  QB_CLASS(UVerticalBoxSlot, UPanelSlot)
  FSlateChildSize Size;
  EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
  EVerticalAlignment VerticalAlignment = VAlign_Fill;
  void SetSize(FSlateChildSize InSize) { Size = InSize; }
  void SetHorizontalAlignment(EHorizontalAlignment A) { HorizontalAlignment = A; }
  void SetVerticalAlignment(EVerticalAlignment A) { VerticalAlignment = A; }
};
class UHorizontalBoxSlot : public UPanelSlot {
 public:
  QB_CLASS(UHorizontalBoxSlot, UPanelSlot)
};
class UScrollBoxSlot : public UPanelSlot {
 public:
  QB_CLASS(UScrollBoxSlot, UPanelSlot)
};
class UBorderSlot : public UPanelSlot {
 public:
  QB_CLASS(UBorderSlot, UPanelSlot)
};
class UButtonSlot : public UPanelSlot {
 public:
  QB_CLASS(UButtonSlot, UPanelSlot)
};

class UPanelWidget : public UWidget {
 public:
  QB_CLASS(UPanelWidget, UWidget)
  // Null when Content is null, already has a parent, or this panel is full.
  UPanelSlot* AddChild(UWidget* Content);
  bool RemoveChild(UWidget* Content);
  void ClearChildren();
  int32 GetChildrenCount() const { return int32(Slots.size()); }
  UWidget* GetChildAt(int32 Index) const;
  int32 GetChildIndex(const UWidget* Content) const;
  const std::vector<TObjectPtr<UPanelSlot>>& GetSlots() const { return Slots; }
  void ForEachChild(const std::function<void(UWidget*)>& Fn) const override;
  void ArrangeChildren(const FWidgetRect& Abs) override;
  virtual bool CanHaveMultipleChildren() const { return true; }

 protected:
  virtual UClass* GetSlotClass() const { return UPanelSlot::StaticClass(); }
  // Where the child of Slot goes, given this panel's placement.
  virtual FWidgetRect PlaceChild(UPanelSlot& Slot, int32 Index, const FWidgetRect& Abs, float& Cursor) const;
  std::vector<TObjectPtr<UPanelSlot>> Slots;
};

class UCanvasPanel : public UPanelWidget {
 public:
  QB_CLASS(UCanvasPanel, UPanelWidget)
  UCanvasPanelSlot* AddChildToCanvas(UWidget* Content) { return Cast<UCanvasPanelSlot>(AddChild(Content)); }
  void ForEachChild(const std::function<void(UWidget*)>& Fn) const override;  // by slot Z order

 protected:
  UClass* GetSlotClass() const override { return UCanvasPanelSlot::StaticClass(); }
};

class UVerticalBox : public UPanelWidget {
 public:
  QB_CLASS(UVerticalBox, UPanelWidget)
  UVerticalBoxSlot* AddChildToVerticalBox(UWidget* Content) { return Cast<UVerticalBoxSlot>(AddChild(Content)); }

 protected:
  UClass* GetSlotClass() const override { return UVerticalBoxSlot::StaticClass(); }
  FWidgetRect PlaceChild(UPanelSlot& Slot, int32 Index, const FWidgetRect& Abs, float& Cursor) const override;
};

class UHorizontalBox : public UPanelWidget {
 public:
  QB_CLASS(UHorizontalBox, UPanelWidget)
  UHorizontalBoxSlot* AddChildToHorizontalBox(UWidget* Content) { return Cast<UHorizontalBoxSlot>(AddChild(Content)); }

 protected:
  UClass* GetSlotClass() const override { return UHorizontalBoxSlot::StaticClass(); }
  FWidgetRect PlaceChild(UPanelSlot& Slot, int32 Index, const FWidgetRect& Abs, float& Cursor) const override;
};

// A list (vertical unless a layout says "orientation": "Horizontal") moved
// back by the scroll offset; children outside its own rectangle cannot be
// pointed at.
class UScrollBox : public UPanelWidget {
 public:
  QB_CLASS(UScrollBox, UPanelWidget)
  void SetScrollOffset(float Offset);
  float GetScrollOffset() const { return ScrollOffset; }
  float GetScrollOffsetOfEnd() const;
  void ScrollToEnd() { SetScrollOffset(GetScrollOffsetOfEnd()); }
  void SetOrientation(EOrientation O) { Orientation = O; }
  EOrientation GetOrientation() const { return Orientation; }
  // Scrolls so that the child holding Widget stands where Destination says,
  // Padding short of it. Nothing is drawn in between, so an animated scroll
  // lands at once; what was asked is kept in WasLastScrollAnimated.
  void ScrollWidgetIntoView(UWidget* Widget, bool AnimateScroll = true,
                            EDescendantScrollDestination Destination = EDescendantScrollDestination::IntoView,
                            float Padding = 0.f);
  bool WasLastScrollAnimated() const { return bLastScrollAnimated; }

 protected:
  UClass* GetSlotClass() const override { return UScrollBoxSlot::StaticClass(); }
  FWidgetRect PlaceChild(UPanelSlot& Slot, int32 Index, const FWidgetRect& Abs, float& Cursor) const override;
  // A slot's length along the scroll axis, its padding included.
  float ExtentOf(const UPanelSlot& Slot) const;
  float ScrollOffset = 0.f;
  EOrientation Orientation = Orient_Vertical;
  bool bLastScrollAnimated = false;
};

class UContentWidget : public UPanelWidget {
 public:
  QB_CLASS(UContentWidget, UPanelWidget)
  bool CanHaveMultipleChildren() const override { return false; }
  UWidget* GetContent() const { return GetChildAt(0); }
  UPanelSlot* SetContent(UWidget* Content);
};

class UBorder : public UContentWidget {
 public:
  QB_CLASS(UBorder, UContentWidget)
  void SetBrush(const FSlateBrush& B) { Background = B; }
  const FSlateBrush& GetBrush() const { return Background; }
  void SetBrushColor(FLinearColor C) { BrushColor = C; }
  FLinearColor GetBrushColor() const { return BrushColor; }

  FSlateBrush Background;
  FLinearColor BrushColor = FLinearColor::White();

 protected:
  UClass* GetSlotClass() const override { return UBorderSlot::StaticClass(); }
};

// Clicked = pressed and released while the pointer stays on the button.
class UButton : public UContentWidget {
 public:
  QB_CLASS(UButton, UContentWidget)
  TMulticastDelegate<> OnClicked;
  TMulticastDelegate<> OnPressed;
  TMulticastDelegate<> OnReleased;
  TMulticastDelegate<> OnHovered;
  TMulticastDelegate<> OnUnhovered;

  bool IsPressed() const { return bPressed; }
  void NativeOnMouseEnter() override;
  void NativeOnMouseLeave() override;
  FReply NativeOnMouseButtonDown() override;
  FReply NativeOnMouseButtonUp() override;

 protected:
  UClass* GetSlotClass() const override { return UButtonSlot::StaticClass(); }
  bool bPressed = false;
};

class UTextBlock : public UWidget {
 public:
  QB_CLASS(UTextBlock, UWidget)
  void SetText(const FText& T) { Text = T; }
  FText GetText() const { return Text; }
  // A bound text is read every frame the owning widget ticks.
  std::function<FText()> TextBinding;
  void TickBindings() override {
    if (TextBinding) Text = TextBinding();
  }
  void SetFont(const FSlateFontInfo& F) { Font = F; }
  void SetColorAndOpacity(const FSlateColor& C) { ColorAndOpacity = C; }

  FText Text;
  FSlateFontInfo Font;
  FSlateColor ColorAndOpacity;
};

class UImage : public UWidget {
 public:
  QB_CLASS(UImage, UWidget)
  void SetBrush(const FSlateBrush& B) { Brush = B; }
  void SetColorAndOpacity(FLinearColor C) { ColorAndOpacity = C; }
  FSlateBrush Brush;
  FLinearColor ColorAndOpacity = FLinearColor::White();
};

class USlider : public UWidget {
 public:
  QB_CLASS(USlider, UWidget)
  TMulticastDelegate<float> OnValueChanged;
  // Clamped into [MinValue, MaxValue] and snapped to StepSize; tells listeners when it changed.
  void SetValue(float V);
  float GetValue() const { return Value; }
  float Value = 0.f, MinValue = 0.f, MaxValue = 1.f, StepSize = 0.01f;
};

class UProgressBar : public UWidget {
 public:
  QB_CLASS(UProgressBar, UWidget)
  // Stored as given, past 1 or below 0 too: what fills the bar decides when
  // it is full. A value that is not finite is ignored.
  void SetPercent(float P);
  float GetPercent() const { return Percent; }
  // A bound value is read every frame the owning widget ticks (a speed bar).
  std::function<float()> PercentBinding;
  void TickBindings() override {
    if (PercentBinding) SetPercent(PercentBinding());
  }
  float Percent = 0.f;
  FLinearColor FillColorAndOpacity = FLinearColor::White();
};
