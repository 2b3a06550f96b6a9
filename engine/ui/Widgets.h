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
  // A slot holds what it shows (a widget made elsewhere and added here too).
  void AddReferencedObjects(FReferenceCollector& Collector) const override {
    Super::AddReferencedObjects(Collector);
    Collector.AddReferencedObject(Content);
  }
  TObjectPtr<UWidget> Content;
  TWeakObjectPtr<UPanelWidget> Parent;
  FMargin Padding;
  void SetPadding(const FMargin& P) { Padding = P; }
  // Slot settings from a layout entry's "slot" object.
  virtual void ReadLayout(const nlohmann::json& J);
};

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
// Where a child sits in the space its slot gives it: Fill stretches it over
// that space, the others keep the child's own size (its rect; 0 stretches too).
enum EHorizontalAlignment : uint8 { HAlign_Fill = 0, HAlign_Left = 1, HAlign_Center = 2, HAlign_Right = 3 };
QB_DECLARE_ENUM(EHorizontalAlignment)
enum EVerticalAlignment : uint8 { VAlign_Fill = 0, VAlign_Top = 1, VAlign_Center = 2, VAlign_Bottom = 3 };
QB_DECLARE_ENUM(EVerticalAlignment)
enum class ESlateSizeRule : uint8 { Automatic = 0, Fill = 1 };
QB_DECLARE_ENUM(ESlateSizeRule)
enum EOrientation : uint8 { Orient_Horizontal = 0, Orient_Vertical = 1 };
enum class EDescendantScrollDestination : uint8 { IntoView, TopOrLeft, Center, BottomOrRight };
QB_DECLARE_ENUM(EOrientation)

// A box child's length along the box: its own (Automatic), or a share by
// weight (Value) of what the automatic children leave (Fill).
struct FSlateChildSize {
  QB_STRUCT(FSlateChildSize)
  float Value = 1.f;
  ESlateSizeRule SizeRule = ESlateSizeRule::Automatic;
  FSlateChildSize() = default;
  explicit FSlateChildSize(ESlateSizeRule Rule, float Weight = 1.f) : Value(Weight), SizeRule(Rule) {}
};

class UAlignedSlot : public UPanelSlot {
 public:
  QB_CLASS(UAlignedSlot, UPanelSlot)
  EHorizontalAlignment HorizontalAlignment = HAlign_Fill;
  EVerticalAlignment VerticalAlignment = VAlign_Fill;
  void SetHorizontalAlignment(EHorizontalAlignment A) { HorizontalAlignment = A; }
  void SetVerticalAlignment(EVerticalAlignment A) { VerticalAlignment = A; }
  // Reads "hAlign" ("Fill", "Left", "Center", "Right") and "vAlign" ("Fill", "Top", "Center", "Bottom").
  void ReadLayout(const nlohmann::json& J) override;
  // The child's rectangle inside Cell, by the alignments.
  FWidgetRect Align(const FWidgetRect& Cell) const;
};

class UBoxSlot : public UAlignedSlot {
 public:
  QB_CLASS(UBoxSlot, UAlignedSlot)
  FSlateChildSize Size;
  void SetSize(const FSlateChildSize& S) { Size = S; }
  // Also reads "fill": a weight, for a Fill size.
  void ReadLayout(const nlohmann::json& J) override;
};
class UVerticalBoxSlot : public UBoxSlot {
 public:
  QB_CLASS(UVerticalBoxSlot, UBoxSlot)
};
class UHorizontalBoxSlot : public UBoxSlot {
 public:
  QB_CLASS(UHorizontalBoxSlot, UBoxSlot)
};
class UScrollBoxSlot : public UAlignedSlot {
 public:
  QB_CLASS(UScrollBoxSlot, UAlignedSlot)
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
  void ArrangeChildren(const FWidgetRect& Abs) override;

 protected:
  UClass* GetSlotClass() const override { return UVerticalBoxSlot::StaticClass(); }
};

class UHorizontalBox : public UPanelWidget {
 public:
  QB_CLASS(UHorizontalBox, UPanelWidget)
  UHorizontalBoxSlot* AddChildToHorizontalBox(UWidget* Content) { return Cast<UHorizontalBoxSlot>(AddChild(Content)); }
  void ArrangeChildren(const FWidgetRect& Abs) override;

 protected:
  UClass* GetSlotClass() const override { return UHorizontalBoxSlot::StaticClass(); }
};

// A list along its orientation (vertical unless set), moved back by the
// scroll offset; children outside its own rectangle cannot be pointed at.
class UScrollBox : public UPanelWidget {
 public:
  QB_CLASS(UScrollBox, UPanelWidget)
  void SetScrollOffset(float Offset);
  float GetScrollOffset() const { return ScrollOffset; }
  float GetScrollOffsetOfEnd() const;
  void ScrollToEnd() { SetScrollOffset(GetScrollOffsetOfEnd()); }
  void SetOrientation(EOrientation O) { Orientation = O; }
  EOrientation GetOrientation() const { return Orientation; }
  EOrientation Orientation = Orient_Vertical;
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
  bool IsHorizontal() const { return Orientation == Orient_Horizontal; }
  // A slot's length along the scroll axis, its padding included.
  float ExtentOf(const UPanelSlot& Slot) const;
  float ScrollOffset = 0.f;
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

class UTexture2D;

class UImage : public UWidget {
 public:
  QB_CLASS(UImage, UWidget)
  void SetBrush(const FSlateBrush& B) { Brush = B; }
  // The texture as the brush's image; bMatchSize takes the texture's size too.
  void SetBrushFromTexture(UTexture2D* Texture, bool bMatchSize = false);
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

namespace UWidgetBlueprintLibrary {
// A brush showing Texture (none when it is null) at Width x Height, or at the
// texture's own size where one of them is 0 or less.
FSlateBrush MakeBrushFromTexture(UTexture2D* Texture, int32 Width = 0, int32 Height = 0);
}
