/*
 * Runs the skin customisation screen around a selection widget. The controller creates that
 * widget, forwards key and axis input to it, and listens to its delegates: a temporary choice goes
 * to the pawn as a preview, a validated one is checked and stored before the main menu opens, and
 * a cancel opens the menu with nothing stored. The turn axis goes to the pawn too, where it moves
 * a target yaw that the model's Tick follows with the capture camera. Preview and turning do
 * nothing unless the pawn is an ADinoSkinModel.
 */
#include "quarbelt/menus/SkinCustomization.h"

#include <cmath>

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/menus/toolkit/MenuWidget.h"

// ---- ADinoSkinCustomizationController ------------------------------------------------------

ADinoSkinCustomizationController::ADinoSkinCustomizationController() { PrimaryActorTick.bCanEverTick = true; }

void ADinoSkinCustomizationController::BeginPlay() {
  Super::BeginPlay();
  UClass* C = CustomizeSkinWidgetClass.Get();
  // A missing or unrelated class leaves CustomizeSkinWidget null; the navigation handlers test for
  // that and do nothing.
  if (C && C->IsChildOf(UCustomizeSkinWidget::StaticClass()))
    CustomizeSkinWidget = Cast<UCustomizeSkinWidget>(UUserWidget::CreateWidgetInstance(*this, C));
  if (UCustomizeSkinWidget* W = CustomizeSkinWidget.Get()) {
    W->AddToViewport(0);
    SetInputMode(EInputMode::GameAndUI);
    W->SetKeyboardFocus();
    bShowMouseCursor = true;
    W->OnValidateSkinSelection.AddUniqueDynamic(this, &ADinoSkinCustomizationController::OnValidateSkinSelection);
    W->OnCancelSkinSelection.AddUniqueDynamic(this, &ADinoSkinCustomizationController::OnCancelSkinSelection);
    W->OnTemporarySkinSelectionChanged.AddUniqueDynamic(this,
                                                        &ADinoSkinCustomizationController::OnTemporarySkinSelectionChanged);
  }
  // The project settings replace the header's defaults of 0.1 and 0.5, which stay in force when
  // there is no settings object.
  if (const auto* S = GetDefault<UQuarbeltIslandSettings>()) {
    NavigationAxisDelay = S->NavigationAxisDelay;
    NavigationAxisSensitivity = S->NavigationAxisSensitivity;
  }
}

void ADinoSkinCustomizationController::SetupInputComponent() {
  Super::SetupInputComponent();
  UInputComponent* IC = InputComponent.Get();
  if (!IC) return;
  using ThisClass = ADinoSkinCustomizationController;
  IC->BindAxis("TurnX", this, &ThisClass::TurnCamera);
  // Actions fire on release, so holding a key gives one step; the two navigation axes at the end
  // can repeat, at the rate AxisPacing allows.
  IC->BindAction("UINavigationDown", IE_Released, this, &ThisClass::NavigateDown);
  IC->BindAction("UINavigationUp", IE_Released, this, &ThisClass::NavigateUp);
  IC->BindAction("UINavigationRight", IE_Released, this, &ThisClass::NavigateRight);
  IC->BindAction("UINavigationLeft", IE_Released, this, &ThisClass::NavigateLeft);
  IC->BindAction("UINavigationValidate", IE_Released, this, &ThisClass::NavigateValidate);
  IC->BindAction("UINavigationCancel", IE_Released, this, &ThisClass::NavigateCancel);
  IC->BindAxis("UINavigationHorizontal", this, &ThisClass::OnNavigationHorizontal);
  IC->BindAxis("UINavigationVertical", this, &ThisClass::OnNavigationVertical);
}

void ADinoSkinCustomizationController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // Hands the elapsed time to the pacing object that both axis handlers sample, which is one
  // reason the constructor turns ticking on.
  AxisPacing.Tick(DeltaSeconds);
}

void ADinoSkinCustomizationController::OnNavigationHorizontal(float V) {
  // Sample returns a signed step, and 0 means no move now. Above zero is right here and up in the
  // vertical handler.
  if (int32 Step = AxisPacing.Sample(V, NavigationAxisSensitivity, NavigationAxisDelay))
    Step > 0 ? NavigateRight() : NavigateLeft();
}

void ADinoSkinCustomizationController::OnNavigationVertical(float V) {
  if (int32 Step = AxisPacing.Sample(V, NavigationAxisSensitivity, NavigationAxisDelay))
    Step > 0 ? NavigateUp() : NavigateDown();
}

void ADinoSkinCustomizationController::OnTemporarySkinSelectionChanged(const FSkinPlayerDTO& Selection) {
  // Only the preview changes here; the profile is written on validation.
  if (auto* Model = Cast<ADinoSkinModel>(GetPawn()); IsValid(Model)) Model->SetSkinPlayerDTO(Selection);
}

std::string ADinoSkinCustomizationController::WhyNotStorable(const FSkinPlayerDTO& Choice) const {
  UGameInstance* GI = GetGameInstance();
  auto* Profile = GI ? GI->GetSubsystem<UPlayerProfilSubSystem>() : nullptr;
  // The profile is tested first because the last check calls into it, and the first failing check
  // gives the reason. Accessory ids are not tested: an empty one means that no accessory is worn.
  if (!Profile) return "there is no player profile to store it in";
  if (Choice.BodySkinId.empty() || Choice.HeadSkinId.empty()) return "a skin choice needs a body skin and a head skin";
  if (!Profile->CanWriteSaveSlot()) return "the save slot cannot be written";
  return {};
}

void ADinoSkinCustomizationController::OnValidateSkinSelection(const FSkinPlayerDTO& Choice) {
  // A choice the profile cannot keep must not look kept: the screen stays and
  // says why, and the player may change it or cancel.
  if (std::string Why = WhyNotStorable(Choice); !Why.empty()) {
    QB_LOG(UI, Warning, "the skin choice is not stored: {}", Why);
    if (UCustomizeSkinWidget* W = CustomizeSkinWidget.Get()) W->OnSkinSelectionNotStored(Why);
    return;
  }
  // The instance and the subsystem are used without a null test because WhyNotStorable has just
  // found both; keep that check ahead of this line.
  GetGameInstance()->GetSubsystem<UPlayerProfilSubSystem>()->SetSkinProfile(Choice);
  BackToMainMenu();
}

void ADinoSkinCustomizationController::OnCancelSkinSelection() { BackToMainMenu(); }

void ADinoSkinCustomizationController::BackToMainMenu() { UGameplayStatics::OpenLevel(this, MainMenuLevelName, true); }

void ADinoSkinCustomizationController::TurnCamera(float Value) {
  if (auto* Model = Cast<ADinoSkinModel>(GetPawn()); IsValid(Model)) Model->AddCameraTurn(Value);
}

// ---- ADinoSkinModel ----------------------------------------------------------------------

ADinoSkinModel::ADinoSkinModel() {
  PrimaryActorTick.bCanEverTick = true;
  CameraCapture = CreateDefaultSubobject<USceneCaptureComponent2D>("Camera");
  CameraCapture->SetupAttachment(GetRootComponent());
}

void ADinoSkinModel::AddCameraTurn(float Value) {
  // A NaN or infinity would stay in the target yaw, and Tick would carry it into the current yaw
  // and the camera's position.
  if (!std::isfinite(Value)) return;
  TargetCameraYaw += Value * CameraMoveSpeed;
  // Both move by a whole turn, so the gap between them, and the camera's
  // visible direction, stay as they were.
  if (TargetCameraYaw >= 360.f) {
    // With a target of 359, a current yaw of 350 and a turn of 2, the target reaches 361 and the
    // pair becomes 1 and -10. The gap is still 11, so the camera goes on the short way instead of
    // swinging back through a whole turn.
    TargetCameraYaw -= 360.f;
    CurrentCameraYaw -= 360.f;
  } else if (TargetCameraYaw <= -360.f) {
    TargetCameraYaw += 360.f;
    CurrentCameraYaw += 360.f;
  }
}

void ADinoSkinModel::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // Closes a share of the remaining gap, so the camera slows as it nears the target. At speed 10 a
  // frame of 0.016 s covers 16%: a gap of 11 degrees shrinks by 1.76.
  CurrentCameraYaw += DeltaSeconds * CameraTurnSpeed * (TargetCameraYaw - CurrentCameraYaw);
  USceneCaptureComponent2D* Cam = CameraCapture.Get();
  if (!Cam) return;
  FVector Origin = GetRootComponent() ? GetActorLocation() : FVector(0, 0, 0);
  // Only yaw turns the offset, so the height is kept and the camera runs on a level circle.
  // Distance 100 and height 0 at yaw 90 give (0, 100, 0).
  FVector Offset = FRotator(0.f, CurrentCameraYaw, 0.f).RotateVector(FVector(CameraDistance, 0.f, CameraHeight));
  // The world position must be set before the relative one is read back: the look direction below
  // is worked out in the parent's space.
  Cam->SetWorldLocation(Origin + Offset);
  // Looking back at the model with the world's up as up: a look along the
  // negated relative location has no roll, so its rotator is that vector's.
  FVector Rel = Cam->GetRelativeLocation();
  FRotator Look = (Rel * -1.f).Rotation();
  // Added after the look is computed, so it tilts the view without moving the camera off its
  // circle.
  Look.Pitch += CameraPitchOffset;
  Cam->SetRelativeLocationAndRotation(Rel, Look);
}

// ---- Registration ------------------------------------------------------------------------

QB_IMPLEMENT_CLASS(ADinoSkinCustomizationController, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CustomizeSkinWidgetClass", &ThisClass::CustomizeSkinWidgetClass);
  C.Property("TestWidgetClass", &ThisClass::TestWidgetClass);
  // Registered without edit flags, as BeginPlay fills it from CustomizeSkinWidgetClass.
  C.Property("CustomizeSkinWidget", &ThisClass::CustomizeSkinWidget, CPF_None);
  C.Property("MainMenuLevelName", &ThisClass::MainMenuLevelName);
  C.Function("OnTemporarySkinSelectionChanged");
  C.Function("OnValidateSkinSelection");
  C.Function("OnCancelSkinSelection");
  C.Function("TurnCamera");
  C.Function("OnHeadAccessoryChanged");
  C.Function("OnBodyAccessoryChanged");
}

QB_IMPLEMENT_CLASS(ADinoSkinModel, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CameraCapture", &ThisClass::CameraCapture);
  C.Property("LookRotationSpeed", &ThisClass::LookRotationSpeed);
  C.Property("CameraMoveSpeed", &ThisClass::CameraMoveSpeed);
  C.Property("CameraTurnSpeed", &ThisClass::CameraTurnSpeed);
  C.Property("CameraPitchOffset", &ThisClass::CameraPitchOffset);
  C.Property("CameraDistance", &ThisClass::CameraDistance);
  C.Property("CameraHeight", &ThisClass::CameraHeight, CPF_Edit | CPF_BlueprintVisible);
}

// These three classes add nothing to their bases; registering them gives the map its own types to
// name.
QB_IMPLEMENT_CLASS(ADinoSkinCustomizationGameMode, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ADinoSkinCustomizationHUD, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ADinoSkinCustomizationPlayerState, QB_PACKAGE_GAME, CLASS_None) {}
