#include "engine/ui/UserWidget.h"

#include <algorithm>
#include <unordered_map>

UUserWidget* UUserWidget::CreateWidgetInstance(APlayerController& Owner, UClass* WidgetClass, FName Name) {
  if (!WidgetClass || !WidgetClass->IsChildOf(UUserWidget::StaticClass()) || WidgetClass->IsAbstract()) return nullptr;
  if (!Owner.IsLocalController()) return nullptr;
  UUserWidget* W = Cast<UUserWidget>(StaticConstructObject(WidgetClass, &Owner, Name));
  if (!W) return nullptr;
  W->OwningPlayer = &Owner;
  W->bInitialized = true;
  W->NativeOnInitialized();
  return W;
}

UWorld* UUserWidget::GetWorld() const {
  APlayerController* PC = OwningPlayer.Get();
  return PC ? PC->GetWorld() : UObject::GetWorld();
}

void UUserWidget::AddToViewport(int32 InZOrder) {
  if (bInViewport) return;
  UWorld* W = GetWorld();
  if (!W) return;
  ZOrder = InZOrder;
  bInViewport = true;
  FViewport::For(W).Add(this, InZOrder);
  NativeConstruct();
}

void UUserWidget::RemoveFromParent() {
  if (!bInViewport) return;
  bInViewport = false;
  if (UWorld* W = GetWorld()) FViewport::For(W).Remove(this);
  NativeDestruct();
}

void UUserWidget::TickWidget(float DeltaTime) {
  if (bInViewport) NativeTick(DeltaTime);
}

namespace {
std::unordered_map<const UWorld*, FViewport>& Viewports() {
  static std::unordered_map<const UWorld*, FViewport> V;
  return V;
}
}  // namespace

FViewport& FViewport::For(UWorld* World) { return Viewports()[World]; }
void FViewport::Forget(UWorld* World) { Viewports().erase(World); }

void FViewport::Add(UUserWidget* W, int32) {
  Widgets.push_back(W);
  std::stable_sort(Widgets.begin(), Widgets.end(), [](const auto& a, const auto& b) {
    return (a.Get() ? a->GetZOrder() : 0) < (b.Get() ? b->GetZOrder() : 0);
  });
}

void FViewport::Remove(UUserWidget* W) { std::erase(Widgets, TWeakObjectPtr<UUserWidget>(W)); }

void FViewport::RemoveAllWidgets() {
  auto Copy = Widgets;
  for (auto& W : Copy)
    if (UUserWidget* U = W.Get()) U->RemoveFromParent();
  Widgets.clear();
}

std::vector<UUserWidget*> FViewport::GetWidgets() const {
  std::vector<UUserWidget*> Out;
  for (auto& W : Widgets)
    if (UUserWidget* U = W.Get()) Out.push_back(U);
  return Out;
}

void FViewport::Tick(float DeltaTime) {
  for (UUserWidget* W : GetWidgets()) W->TickWidget(DeltaTime);
}

QB_IMPLEMENT_CLASS(UWidget, QB_PACKAGE_ENGINE, CLASS_None) {}
QB_IMPLEMENT_CLASS(UUserWidget, QB_PACKAGE_ENGINE, CLASS_None) {}
