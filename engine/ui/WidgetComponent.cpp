/*
 * Keeps one user widget placed over the game view at its component's location. Beginning play
 * creates the widget and enlists the component with the world's viewport. The viewport then drives
 * UpdateScreenPlacement, which either sets the widget's rectangle and adds it to the viewport or
 * takes it off. Ending play, destruction and a switch to world space all take the widget off and
 * withdraw the component from the viewport's list.
 */
#include "engine/ui/WidgetComponent.h"

#include "engine/gameframework/CameraComponent.h"
#include "engine/world/World.h"

UWidgetComponent::UWidgetComponent() { SetCollisionProfileName(FName("NoCollision")); }

void UWidgetComponent::BeginPlay() {
  Super::BeginPlay();
  InitWidget();
  Enlist();
}

void UWidgetComponent::Enlist() {
  UWorld* W = GetWorld();
  // A space set before play begins is picked up by the call in BeginPlay.
  if (!W || !HasBegunPlay() || Space != EWidgetSpace::Screen || W->GetNetMode() == ENetMode::DedicatedServer) return;
  FViewport::For(W).AddScreenComponent(this);
}

void UWidgetComponent::EndPlay(EEndPlayReason Reason) {
  TakeOffScreen();
  if (UWorld* W = GetWorld()) FViewport::For(W).RemoveScreenComponent(this);
  Super::EndPlay(Reason);
}

void UWidgetComponent::OnComponentDestroyed() {
  TakeOffScreen();
  if (UWorld* W = GetWorld()) FViewport::For(W).RemoveScreenComponent(this);
  Super::OnComponentDestroyed();
}

void UWidgetComponent::InitWidget() {
  if (Widget || !WidgetClass || !HasBegunPlay()) return;
  Widget = UUserWidget::CreateWidgetInstance(*this, WidgetClass.Get());
}

void UWidgetComponent::SetWidgetClass(TSubclassOf<UUserWidget> NewClass) {
  if (WidgetClass == NewClass) return;
  WidgetClass = NewClass;
  if (!HasBegunPlay()) return;
  // The old widget has to go first, since InitWidget does nothing while one exists. A null class
  // therefore leaves no widget.
  SetWidget(nullptr);
  InitWidget();
}

void UWidgetComponent::SetWidget(UUserWidget* NewWidget) {
  if (Widget.Get() == NewWidget) return;
  // Must precede the assignment: TakeOffScreen acts on the widget currently held.
  TakeOffScreen();
  Widget = NewWidget;
}

void UWidgetComponent::SetWidgetSpace(EWidgetSpace NewSpace) {
  if (Space == NewSpace) return;
  Space = NewSpace;
  if (Space == EWidgetSpace::Screen) return Enlist();
  TakeOffScreen();
  if (UWorld* W = GetWorld()) FViewport::For(W).RemoveScreenComponent(this);
}

void UWidgetComponent::SetDrawSize(FVector2D Size) {
  // A NaN or infinite size is ignored and the old one kept; negative lengths become 0.
  if (!std::isfinite(Size.X) || !std::isfinite(Size.Y)) return;
  DrawSize = FVector2D(FMath::Max(0.f, Size.X), FMath::Max(0.f, Size.Y));
}

FVector2D UWidgetComponent::GetCurrentDrawSize() const {
  if (bDrawAtDesiredSize && Widget)
    if (UWidget* Root = Widget->GetRootWidget(); Root && !Root->GetRect().IsEmpty())
      return FVector2D(Root->GetRect().Width, Root->GetRect().Height);
  return DrawSize;
}

void UWidgetComponent::TakeOffScreen() {
  bOnScreen = false;
  if (UUserWidget* U = Widget.Get(); U && U->IsInViewport()) U->RemoveFromParent();
}

void UWidgetComponent::UpdateScreenPlacement(FViewport& Viewport) {
  UUserWidget* U = Widget.Get();
  AActor* Owner = GetOwner();
  UWorld* W = GetWorld();
  APlayerController* Viewer = nullptr;
  // The first valid local controller decides the view; later ones are not considered.
  if (W)
    for (const auto& P : W->GetPlayerControllers())
      if (APlayerController* PC = P.Get(); IsValid(PC) && PC->IsLocalController()) {
        Viewer = PC;
        break;
      }
  const bool bShown = IsValid(U) && Viewer && IsVisible() && !bHiddenInGame && Owner && !Owner->IsHidden() &&
                      Space == EWidgetSpace::Screen;
  FVector2D At;
  if (!bShown ||
      !Viewer->GetCameraView().ProjectWorldToScreen(GetComponentLocation(), Viewport.Width, Viewport.Height, At))
    return TakeOffScreen();
  const FVector2D Size = GetCurrentDrawSize();
  // With pivot 0.5, 0.5, size 500 by 500 and a projected point of 800, 600, the corner lands at
  // 550, 350.
  ScreenRect = {At.X - Pivot.X * Size.X, At.Y - Pivot.Y * Size.Y, Size.X, Size.Y};
  U->SetRect(ScreenRect);
  if (!U->IsInViewport()) U->AddToViewport(LayerZOrder);
  // Read back from the widget, so the flag holds what AddToViewport achieved.
  bOnScreen = U->IsInViewport();
}

QB_IMPLEMENT_ENUM(EWidgetSpace, QB_PACKAGE_ENGINE, World, Screen)

QB_IMPLEMENT_CLASS(UWidgetComponent, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("WidgetClass", &ThisClass::WidgetClass);
  C.Property("Space", &ThisClass::Space);
  C.Property("DrawSize", &ThisClass::DrawSize);
  C.Property("Pivot", &ThisClass::Pivot);
  C.Property("bDrawAtDesiredSize", &ThisClass::bDrawAtDesiredSize);
  C.Property("LayerZOrder", &ThisClass::LayerZOrder);
  C.Function("GetUserWidgetObject").Pure();
  C.Function("SetWidgetClass").Callable();
  C.Function("SetDrawSize").Callable();
}
