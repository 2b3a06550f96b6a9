/*
 * Swaps the front end's menus and routes navigation to the topmost one. ChangeMenu drops the
 * modals and the old main widget before it creates the new one, while PushModalWidget and
 * ClearModalWidgets touch only the modal stack. Button actions go straight to the top widget;
 * stick axes first pass a gate that Tick opens and closes with a timer.
 */
#include "quarbelt/menus/MenuHUD.h"

#include "engine/world/SceneComponent.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"

AMenuHUD::AMenuHUD() {
  // Tick counts the repeat timer down; without it CanNavigateByAxis would keep its initial true
  // and a held stick would step on every axis call.
  PrimaryActorTick.bCanEverTick = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("RootComponent"));
}

void AMenuHUD::BeginPlay() {
  Super::BeginPlay();
  // The header's 0.1 and 0.5 stay in force when there is no settings object.
  if (const auto* S = GetDefault<UQuarbeltIslandSettings>()) {
    NavigationAxisDelay = S->NavigationAxisDelay;
    NavigationAxisSensitivity = S->NavigationAxisSensitivity;
  }
}

void AMenuHUD::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // The gate opens one tick after the timer runs out. With a delay of 0.1 and ticks of 0.04 the
  // timer goes 0.06, 0.02, -0.02, and the fourth tick allows navigation again.
  if (AxisNavigationTimer > 0.f) {
    AxisNavigationTimer -= DeltaSeconds;
    CanNavigateByAxis = false;
  } else {
    CanNavigateByAxis = true;
  }
}

void AMenuHUD::StartMenu() { ChangeMenu(StartWidgetClass); }

void AMenuHUD::ChangeMenu(TSubclassOf<UMenuWidget> NewMenuClass) {
  // Walks a copy with the member already empty, so code that runs during removal and changes
  // ModalWidgets cannot upset the loop.
  auto Modals = ModalWidgets;
  ModalWidgets.clear();
  for (auto& M : Modals)
    if (UMenuWidget* W = M.Get()) W->RemoveFromViewport();
  if (UMenuWidget* Old = CurrentMainWidget.Get(); IsValid(Old)) Old->RemoveFromViewport();
  CurrentMainWidget = nullptr;
  // The old menus are gone by now, so a null or non-menu class leaves the HUD with no main widget
  // at all.
  UClass* Class = NewMenuClass.Get();
  if (Class && !Class->IsChildOf(UMenuWidget::StaticClass())) Class = nullptr;
  APlayerController* PC = GetOwningPlayerController();
  if (!PC) return;
  CurrentMainWidget = Class ? Cast<UMenuWidget>(UUserWidget::CreateWidgetInstance(*PC, Class)) : nullptr;
  if (UMenuWidget* W = CurrentMainWidget.Get(); IsValid(W)) W->AddToViewport(0);
}

void AMenuHUD::PushModalWidget(TSubclassOf<UMenuWidget> ModalClass) {
  UClass* Class = ModalClass.Get();
  if (!Class || !Class->IsChildOf(UMenuWidget::StaticClass())) return;
  APlayerController* PC = GetOwningPlayerController();
  if (!PC) return;
  auto* W = Cast<UMenuWidget>(UUserWidget::CreateWidgetInstance(*PC, Class));
  if (!W) return;
  // On the stack before it is shown, so anything AddToViewport sets off already finds it there.
  ModalWidgets.push_back(W);
  W->AddToViewport(0);
}

// The main widget stays up, which is how UFriendsPanel::Cancel gets back to the menu beneath.
void AMenuHUD::ClearModalWidgets() {
  auto Modals = ModalWidgets;
  ModalWidgets.clear();
  for (auto& M : Modals)
    if (UMenuWidget* W = M.Get()) W->RemoveFromViewport();
}

UMenuWidget* AMenuHUD::GetTopWidget() const {
  return TopMenuOf(CurrentMainWidget, ModalWidgets);
}

// The top widget is looked up on each press, so input follows a menu change at once; with no menu
// the press is dropped.
#define QB_FORWARD(Handler, Op)                                     \
  void AMenuHUD::Handler() {                                        \
    if (UMenuWidget* W = GetTopWidget(); IsValid(W)) W->Op();       \
  }
QB_FORWARD(OnNavigateUp, NavigateUp)
QB_FORWARD(OnNavigateDown, NavigateDown)
QB_FORWARD(OnNavigateLeft, NavigateLeft)
QB_FORWARD(OnNavigateRight, NavigateRight)
QB_FORWARD(OnNavigateValidate, Validate)
QB_FORWARD(OnNavigateCancel, Cancel)
#undef QB_FORWARD

void AMenuHUD::OnNavigationHorizontal(float V) {
  if (!CanNavigateByAxis) return;
  if (int32 Step = StickStep(V, NavigationAxisSensitivity)) Step > 0 ? OnNavigateRight() : OnNavigateLeft();
  AxisNavigationTimer = NavigationAxisDelay;
}

void AMenuHUD::OnNavigationVertical(float V) {
  if (!CanNavigateByAxis) return;
  // A positive value means up here, the opposite of AMenuPlayerController.
  if (int32 Step = StickStep(V, NavigationAxisSensitivity)) Step > 0 ? OnNavigateUp() : OnNavigateDown();
  AxisNavigationTimer = NavigationAxisDelay;
}

void AMenuHUD::BindNavigationInputs(UInputComponent* IC) {
  if (!IsValid(IC)) return;
  // Actions fire on release, so a held key steps once; repeats come only from the axes.
  IC->BindAction("UINavigationDown", IE_Released, this, &AMenuHUD::OnNavigateDown);
  IC->BindAction("UINavigationUp", IE_Released, this, &AMenuHUD::OnNavigateUp);
  IC->BindAction("UINavigationRight", IE_Released, this, &AMenuHUD::OnNavigateRight);
  IC->BindAction("UINavigationLeft", IE_Released, this, &AMenuHUD::OnNavigateLeft);
  IC->BindAction("UINavigationValidate", IE_Released, this, &AMenuHUD::OnNavigateValidate);
  IC->BindAction("UINavigationCancel", IE_Released, this, &AMenuHUD::OnNavigateCancel);
  IC->BindAxis("UINavigationHorizontal", this, &AMenuHUD::OnNavigationHorizontal);
  IC->BindAxis("UINavigationVertical", this, &AMenuHUD::OnNavigationVertical);
}

QB_IMPLEMENT_CLASS(AMenuHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StartWidgetClass", &ThisClass::StartWidgetClass);
  C.Property("CurrentMainWidget", &ThisClass::CurrentMainWidget, CPF_None);
  C.Property("ModalWidgets", &ThisClass::ModalWidgets, CPF_None);
  C.Function("StartMenu").Callable();
  C.Function("ChangeMenu").Callable();
  C.Function("PushModalWidget").Callable();
  C.Function("ClearModalWidgets").Callable();
  C.Function("GetTopWidget").Pure();
  C.Function("OnNavigateUp");
  C.Function("OnNavigateDown");
  C.Function("OnNavigateLeft");
  C.Function("OnNavigateRight");
  C.Function("OnNavigateValidate");
  C.Function("OnNavigateCancel");
  C.Function("OnNavigationHorizontal");
  C.Function("OnNavigationVertical");
  C.Function("BindNavigationInputs").Callable();
}
