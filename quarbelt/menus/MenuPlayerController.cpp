/*
 * Runs menus from the player controller itself, with its own main widget, modal list and repeat
 * timer, separate from those of AMenuHUD. Input bound in SetupInputComponent reaches the top
 * widget: actions directly, stick axes through the gate that Tick maintains. A change to the HUD's
 * navigation therefore does not carry over to this class.
 */
#include "quarbelt/menus/MenuPlayerController.h"

AMenuPlayerController::AMenuPlayerController() { PrimaryActorTick.bCanEverTick = true; }

void AMenuPlayerController::SetupInputComponent() {
  // InputComponent is read only after the base setup has run; if it is still null, nothing is
  // bound and this controller passes no input to its menus.
  Super::SetupInputComponent();
  UInputComponent* IC = InputComponent.Get();
  if (!IC) return;
  IC->BindAction("UINavigationDown", IE_Released, this, &AMenuPlayerController::OnNavigateDown);
  IC->BindAction("UINavigationUp", IE_Released, this, &AMenuPlayerController::OnNavigateUp);
  IC->BindAction("UINavigationRight", IE_Released, this, &AMenuPlayerController::OnNavigateRight);
  IC->BindAction("UINavigationLeft", IE_Released, this, &AMenuPlayerController::OnNavigateLeft);
  IC->BindAction("UINavigationValidate", IE_Released, this, &AMenuPlayerController::OnNavigateValidate);
  IC->BindAction("UINavigationCancel", IE_Released, this, &AMenuPlayerController::OnNavigateCancel);
  IC->BindAxis("UINavigationHorizontal", this, &AMenuPlayerController::OnNavigationHorizontal);
  IC->BindAxis("UINavigationVertical", this, &AMenuPlayerController::OnNavigationVertical);
}

void AMenuPlayerController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // With a delay of 0.1 and ticks of 0.05 the timer goes 0.05, 0, and the third tick reopens the
  // gate.
  if (AxisNavigationTimer > 0.f) {
    AxisNavigationTimer -= DeltaSeconds;
    CanNavigateByAxis = false;
  } else {
    CanNavigateByAxis = true;
  }
}

void AMenuPlayerController::ChangeMenu(TSubclassOf<UMenuWidget> NewMenuClass) {
  // The member is emptied before the first removal, so a callback that edits the modal list does
  // not disturb this loop.
  auto Modals = ModalWidgets;
  ModalWidgets.clear();
  for (auto& M : Modals)
    if (UMenuWidget* W = M.Get()) W->RemoveFromViewport();
  if (UMenuWidget* Old = CurrentMainWidget.Get(); IsValid(Old)) Old->RemoveFromViewport();
  CurrentMainWidget = nullptr;
  UClass* Class = NewMenuClass.Get();
  // Checked after the old menus are taken down, so passing an empty class is a way to close
  // everything.
  if (!Class || !Class->IsChildOf(UMenuWidget::StaticClass())) return;
  // This controller is the owning player, so no lookup is needed as in the HUD.
  CurrentMainWidget = Cast<UMenuWidget>(UUserWidget::CreateWidgetInstance(*this, Class));
  if (UMenuWidget* W = CurrentMainWidget.Get(); IsValid(W)) W->AddToViewport(0);
}

UMenuWidget* AMenuPlayerController::GetTopWidget() const {
  return TopMenuOf(CurrentMainWidget, ModalWidgets);
}

// A press with no valid menu on top is ignored.
#define QB_FORWARD(Handler, Op)                                          \
  void AMenuPlayerController::Handler() {                                \
    if (UMenuWidget* W = GetTopWidget(); IsValid(W)) W->Op();            \
  }
QB_FORWARD(OnNavigateUp, NavigateUp)
QB_FORWARD(OnNavigateDown, NavigateDown)
QB_FORWARD(OnNavigateLeft, NavigateLeft)
QB_FORWARD(OnNavigateRight, NavigateRight)
QB_FORWARD(OnNavigateValidate, Validate)
QB_FORWARD(OnNavigateCancel, Cancel)
#undef QB_FORWARD

void AMenuPlayerController::OnNavigationHorizontal(float V) {
  if (!CanNavigateByAxis) return;
  if (int32 Step = StickStep(V, NavigationAxisSensivity)) Step > 0 ? OnNavigateRight() : OnNavigateLeft();
  AxisNavigationTimer = NavigationAxisDelay;
}

void AMenuPlayerController::OnNavigationVertical(float V) {
  if (!CanNavigateByAxis) return;
  // This controller's vertical stick is mirrored.
  if (int32 Step = StickStep(V, NavigationAxisSensivity)) Step > 0 ? OnNavigateDown() : OnNavigateUp();
  // Both axes share this timer, but the flag closes only at the next Tick, so horizontal and
  // vertical calls made before it can both step.
  AxisNavigationTimer = NavigationAxisDelay;
}

QB_IMPLEMENT_CLASS(AMenuPlayerController, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("StartWidgetClass", &ThisClass::StartWidgetClass);
  C.Property("CurrentMainWidget", &ThisClass::CurrentMainWidget, CPF_None);
  C.Property("ModalWidgets", &ThisClass::ModalWidgets, CPF_None);
  // Delay and sensitivity are properties of this class; the HUD overwrites its own from the
  // project settings.
  C.Property("NavigationAxisDelay", &ThisClass::NavigationAxisDelay);
  C.Property("NavigationAxisSensivity", &ThisClass::NavigationAxisSensivity);
  C.Function("ChangeMenu").Callable();
  C.Function("GetTopWidget").Pure();
  C.Function("OnNavigateUp");
  C.Function("OnNavigateDown");
  C.Function("OnNavigateLeft");
  C.Function("OnNavigateRight");
  C.Function("OnNavigateValidate");
  C.Function("OnNavigateCancel");
  C.Function("OnNavigationHorizontal");
  C.Function("OnNavigationVertical");
}
