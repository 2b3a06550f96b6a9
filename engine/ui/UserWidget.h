#pragma once
// Headless widgets. A user widget belongs to a local player controller and,
// once added to the viewport, is constructed and ticked every frame until it
// is removed. Nothing is drawn; what is on screen can be asked.
#include "engine/gameframework/PlayerController.h"

class UWidget : public UObject {
  QB_CLASS(UWidget, UObject)
 public:
  enum class EVisibility : uint8 { Visible, Collapsed, Hidden, HitTestInvisible, SelfHitTestInvisible };
  void SetVisibility(EVisibility V) { Visibility = V; }
  EVisibility GetVisibility() const { return Visibility; }
  bool IsVisible() const { return Visibility != EVisibility::Collapsed && Visibility != EVisibility::Hidden; }

 protected:
  EVisibility Visibility = EVisibility::Visible;
};

class UUserWidget : public UWidget {
  QB_CLASS(UUserWidget, UWidget)
 public:
  // Made for a local player controller only; null for any other controller or class.
  static UUserWidget* CreateWidgetInstance(APlayerController& Owner, UClass* WidgetClass, FName Name = NAME_None);
  template <class T>
  static T* Create(APlayerController* Owner, UClass* WidgetClass = nullptr) {
    return Owner ? Cast<T>(CreateWidgetInstance(*Owner, WidgetClass ? WidgetClass : T::StaticClass())) : nullptr;
  }

  void AddToViewport(int32 ZOrder = 0);
  void RemoveFromParent();
  bool IsInViewport() const { return bInViewport; }
  int32 GetZOrder() const { return ZOrder; }
  APlayerController* GetOwningPlayer() const { return OwningPlayer.Get(); }
  UWorld* GetWorld() const override;

  // Called by the viewport each frame while on screen.
  void TickWidget(float DeltaTime);

 protected:
  virtual void NativeOnInitialized() {}
  virtual void NativeConstruct() {}
  virtual void NativeDestruct() {}
  virtual void NativeTick(float DeltaTime) {}

 private:
  TWeakObjectPtr<APlayerController> OwningPlayer;
  bool bInViewport = false;
  bool bInitialized = false;
  int32 ZOrder = 0;
};

// What one machine shows: its widgets by Z order.
class FViewport {
 public:
  static FViewport& For(UWorld* World);
  void Add(UUserWidget* W, int32 ZOrder);
  void Remove(UUserWidget* W);
  void RemoveAllWidgets();
  std::vector<UUserWidget*> GetWidgets() const;  // lowest Z first
  void Tick(float DeltaTime);
  static void Forget(UWorld* World);

 private:
  std::vector<TWeakObjectPtr<UUserWidget>> Widgets;
};
