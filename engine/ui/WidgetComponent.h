#pragma once
// A user widget that belongs to an actor. In screen space it is drawn over
// the game where its component projects through the local player's view, at
// its layer's Z order, while the component is visible and in front of the
// camera; each machine with a screen makes its own widget.
#include "engine/ui/UserWidget.h"
#include "engine/world/PrimitiveComponent.h"

enum class EWidgetSpace : uint8 { World, Screen };
QB_DECLARE_ENUM(EWidgetSpace)

class UWidgetComponent : public UPrimitiveComponent {
 public:
  QB_CLASS(UWidgetComponent, UPrimitiveComponent)
  UWidgetComponent();

  void BeginPlay() override;
  void EndPlay(EEndPlayReason Reason) override;
  void OnComponentDestroyed() override;

  // Makes the widget of WidgetClass if there is none yet (at the start of
  // play; a class set later makes one at once).
  void InitWidget();
  void SetWidgetClass(TSubclassOf<UUserWidget> NewClass);
  TSubclassOf<UUserWidget> GetWidgetClass() const { return WidgetClass; }
  UUserWidget* GetUserWidgetObject() const { return Widget.Get(); }
  UUserWidget* GetWidget() const { return Widget.Get(); }
  void SetWidget(UUserWidget* NewWidget);

  void SetWidgetSpace(EWidgetSpace NewSpace);
  EWidgetSpace GetWidgetSpace() const { return Space; }
  void SetDrawSize(FVector2D Size);
  FVector2D GetDrawSize() const { return DrawSize; }
  void SetDrawAtDesiredSize(bool b) { bDrawAtDesiredSize = b; }
  bool GetDrawAtDesiredSize() const { return bDrawAtDesiredSize; }
  // Which point of the widget sits on the projected location (0..1 each way).
  void SetPivot(FVector2D P) { Pivot = P; }
  FVector2D GetPivot() const { return Pivot; }

  // Where it was drawn this frame; false when it is not on screen.
  bool IsOnScreen() const { return bOnScreen; }
  FWidgetRect GetScreenRect() const { return ScreenRect; }
  // The size it is drawn at: its layout's size when drawn at the desired size, else DrawSize.
  FVector2D GetCurrentDrawSize() const;

  // Called by the viewport each frame.
  void UpdateScreenPlacement(FViewport& Viewport);

  int32 LayerZOrder = -100;  // below the game's interface, which sits at 0 and up

 protected:
  void TakeOffScreen();
  void Enlist();

  TSubclassOf<UUserWidget> WidgetClass;
  TObjectPtr<UUserWidget> Widget;
  EWidgetSpace Space = EWidgetSpace::World;
  FVector2D DrawSize{500.f, 500.f};
  FVector2D Pivot{0.5f, 0.5f};
  bool bDrawAtDesiredSize = false;
  bool bOnScreen = false;
  FWidgetRect ScreenRect;
};
