#pragma once
// Headless widgets. A user widget belongs to a local player controller and,
// once added to the viewport, is constructed and ticked every frame (with the
// user widgets nested in it) until it is removed. Nothing is drawn; what is on
// screen, where, and what the pointer is over can be asked.
//
// A user widget's children come from its layout, content/UI/<ClassName>.json
// (or that of the nearest super class that has one):
//   { "root": { "class": "CanvasPanel", "name": "Root", "rect": [0, 0, 1920, 1080],
//               "children": [ { "class": "Border", "name": "ButtonBorder", ... } ] } }
// "class" names a widget class (engine or "/Game/..." user widget); "rect" is
// x, y, width, height relative to the parent's origin (boxes stack their
// children and use only the size); "slot" sets the slot (padding, "hAlign",
// "vAlign", a box's "fill" weight); "properties" sets the widget's
// content-editable members, as a data asset's do, and a "properties" beside
// "root" sets the user widget's own.
#include <functional>

#include "engine/core/Text.h"
#include "engine/gameframework/PlayerController.h"

struct FWidgetRect {
  float X = 0, Y = 0, Width = 0, Height = 0;
  bool Contains(float PX, float PY) const { return PX >= X && PY >= Y && PX < X + Width && PY < Y + Height; }
  bool IsEmpty() const { return !(Width > 0 && Height > 0); }
};

struct FReply {
  bool bHandled = false;
  static FReply Handled() { return {true}; }
  static FReply Unhandled() { return {false}; }
  bool IsEventHandled() const { return bHandled; }
};

// What a key means to a focused widget, whatever the player's mappings.
enum class EUINavigationAction : uint8 { Invalid, Accept, Back };
QB_DECLARE_ENUM(EUINavigationAction)
// Enter, space bar and the gamepad's bottom face button accept; Escape,
// Backspace and the right face button go back; every other key is Invalid.
EUINavigationAction GetNavigationActionFromKey(FName Key);

enum class ESlateVisibility : uint8 { Visible, Collapsed, Hidden, HitTestInvisible, SelfHitTestInvisible };
QB_DECLARE_ENUM(ESlateVisibility)

class UPanelWidget;
class UPanelSlot;
class UUserWidget;
class UWidgetComponent;

class UWidget : public UObject {
 public:
  QB_CLASS(UWidget, UObject)
  using EVisibility = ESlateVisibility;
  virtual void SetVisibility(ESlateVisibility V) { Visibility = V; }
  ESlateVisibility GetVisibility() const { return Visibility; }
  bool IsVisible() const { return Visibility != ESlateVisibility::Collapsed && Visibility != ESlateVisibility::Hidden; }
  // This widget itself takes the pointer.
  bool IsSelfHitTestVisible() const { return Visibility == ESlateVisibility::Visible; }

  // Layout rectangle, relative to the parent's origin.
  void SetRect(const FWidgetRect& R) { Rect = R; }
  const FWidgetRect& GetRect() const { return Rect; }
  // The rectangle a box lays this widget out by: its own.
  virtual FWidgetRect GetDesiredRect() const { return Rect; }
  // Where it was last placed on screen.
  const FWidgetRect& GetCachedGeometry() const { return Geometry; }
  // Places this widget at Abs and its children inside it.
  virtual void ArrangeChildren(const FWidgetRect& Abs) { Geometry = Abs; }
  virtual void ForEachChild(const std::function<void(UWidget*)>&) const {}

  UPanelSlot* GetSlot() const;
  UPanelWidget* GetParent() const;
  // Detaches from the parent panel (a user widget on screen leaves the viewport).
  virtual void RemoveFromParent();

  virtual void SynchronizeProperties() {}
  // Bound values are pulled here, every frame the owning user widget ticks.
  virtual void TickBindings() {}
  bool IsHovered() const { return bHovered; }
  bool GetIsEnabled() const { return bIsEnabled; }
  void SetIsEnabled(bool b) { bIsEnabled = b; }

  // Pointer hooks, called by the viewport.
  virtual void NativeOnMouseEnter() { bHovered = true; }
  virtual void NativeOnMouseLeave() { bHovered = false; }
  virtual FReply NativeOnMouseButtonDown() { return FReply::Unhandled(); }
  virtual FReply NativeOnMouseButtonUp() { return FReply::Unhandled(); }

  // Keyboard focus, one widget per viewport.
  void SetKeyboardFocus();
  bool HasKeyboardFocus() const;
  virtual void NativeOnFocusReceived() {}
  virtual void NativeOnFocusLost() {}
  // Whether SetKeyboardFocus may give it focus.
  bool IsFocusable() const { return bIsFocusable; }
  void SetIsFocusable(bool b) { bIsFocusable = b; }

  // Key hooks, called by the viewport for the focused widget, then for each
  // widget that holds it until one handles the key.
  virtual FReply NativeOnKeyDown(FName Key) { return FReply::Unhandled(); }
  virtual FReply NativeOnKeyUp(FName Key) { return FReply::Unhandled(); }

  UWorld* GetWorld() const override;
  // The user widget whose layout holds this one (itself for a top user widget).
  UUserWidget* GetOwningUserWidget() const;

 protected:
  friend class UPanelWidget;
  ESlateVisibility Visibility = ESlateVisibility::Visible;
  FWidgetRect Rect;
  FWidgetRect Geometry;
  FWeakObjectPtr Slot;  // held by the parent panel
  bool bHovered = false;
  bool bIsEnabled = true;
  bool bIsFocusable = true;
};

class UUserWidget : public UWidget {
 public:
  QB_CLASS(UUserWidget, UWidget)
  // Made for a local player controller only; null for any other controller or class.
  static UUserWidget* CreateWidgetInstance(APlayerController& Owner, UClass* WidgetClass, FName Name = NAME_None);
  // For the world's first local player; null when it has none.
  static UUserWidget* CreateWidgetForLocalPlayer(UWorld& World, UClass* WidgetClass, FName Name = NAME_None);
  template <class T>
  static T* Create(APlayerController* Owner, UClass* WidgetClass = nullptr) {
    return Owner ? Cast<T>(CreateWidgetInstance(*Owner, WidgetClass ? WidgetClass : T::StaticClass())) : nullptr;
  }
  // A widget of no player, shown on Outer's world (Outer owns it); null on a
  // machine without a screen (a dedicated server) or for a class that is no user widget.
  static UUserWidget* CreateWidgetInstance(UObject& Outer, UClass* WidgetClass, FName Name = NAME_None);

  void AddToViewport(int32 ZOrder = 0);
  void RemoveFromViewport() { RemoveFromParent(); }
  void RemoveFromParent() override;
  bool IsInViewport() const { return bInViewport; }
  int32 GetZOrder() const { return ZOrder; }
  APlayerController* GetOwningPlayer() const { return OwningPlayer.Get(); }
  UWorld* GetWorld() const override;

  UWidget* GetRootWidget() const { return RootWidget.Get(); }
  // Without a size of its own (one made by code, not by a layout), the size of its layout's root.
  FWidgetRect GetDesiredRect() const override;
  // A widget of the layout by name (ignoring case), or null.
  UWidget* GetWidgetFromName(FName Name) const;
  void ArrangeChildren(const FWidgetRect& Abs) override;
  void ForEachChild(const std::function<void(UWidget*)>& Fn) const override;
  bool IsConstructed() const { return bConstructed; }
  // A widget that is not focusable never takes the keyboard focus.
  bool bIsFocusable = true;

  // Called by the viewport each frame while on screen; nested user widgets too.
  void TickWidget(float DeltaTime);

 protected:
  // Binds layout children to members; runs before NativeOnInitialized.
  virtual void BindWidgets() {}
  // Member = the layout child called Name when it is a T; a missing required
  // child is reported, and the member stays null.
  template <class T>
  T* BindWidget(TObjectPtr<T>& Member, FName Name, bool bOptional = false) {
    UWidget* W = GetWidgetFromName(Name);
    Member = Cast<T>(W);
    if (!Member && (W || !bOptional)) ReportBadBinding(Name, T::StaticClass(), W);
    return Member.Get();
  }

  virtual void NativeOnInitialized() {}
  virtual void NativeConstruct() {}
  virtual void NativeDestruct() {}
  virtual void NativeTick(float DeltaTime) {}

 private:
  friend class FViewport;
  void Initialize(APlayerController* Owner);
  void BuildFromLayout();
  void Construct();
  void Destruct();
  void ReportBadBinding(FName Name, UClass* Expected, UWidget* Found) const;

  TWeakObjectPtr<APlayerController> OwningPlayer;
  TObjectPtr<UWidget> RootWidget;
  bool bInViewport = false;
  bool bInitialized = false;
  bool bConstructed = false;
  int32 ZOrder = 0;
};

// What one machine shows: its widgets by Z order, the pointer and the focus.
class FViewport {
 public:
  static FViewport& For(UWorld* World);
  void Add(UUserWidget* W, int32 ZOrder);
  void Remove(UUserWidget* W);
  void RemoveAllWidgets();
  std::vector<UUserWidget*> GetWidgets() const;  // lowest Z first
  void Tick(float DeltaTime);
  static void Forget(UWorld* World);
  // Widgets on screen are held by the screen.
  void AddReferencedObjects(FReferenceCollector& Collector) const;

  float Width = 1920.f, Height = 1080.f;

  // The pointer (tests and scripted players move it).
  void SetPointerPosition(float X, float Y);
  void PressPointer();
  void ReleasePointer();
  // From the outermost to the deepest widget under the pointer.
  std::vector<UWidget*> GetWidgetsUnderPointer() const;

  // Keys go to the focused widget and bubble up to the widgets that hold it;
  // true when one handled it.
  bool PressKey(FName Key);
  bool ReleaseKey(FName Key);

  void SetFocus(UWidget* W);
  UWidget* GetFocusedWidget() const { return Focused.Get(); }

  // Widget components drawn in screen space: each frame, before the widgets
  // tick, each is placed where its component projects through the local
  // player's view, or taken off the screen.
  void AddScreenComponent(UWidgetComponent* C);
  void RemoveScreenComponent(UWidgetComponent* C);

 private:
  std::vector<UWidget*> HitTest(float X, float Y);
  void UpdateHover();
  std::vector<TWeakObjectPtr<UUserWidget>> Widgets;
  std::vector<TWeakObjectPtr<UWidgetComponent>> ScreenComponents;
  std::vector<TWeakObjectPtr<UWidget>> Hovered;
  TWeakObjectPtr<UWidget> Focused;
  float PointerX = -1.f, PointerY = -1.f;
  uint64 AddCounter = 0;
};

namespace UWidgetLayoutLibrary {
void RemoveAllWidgets(const UObject* WorldContext);
}
