/*
 * Plays an intro video and then opens the main menu level. The controller's BeginPlay subscribes
 * to the HUD and starts it, the HUD puts up the widget, and the widget opens the media. The news
 * that the video has opened travels back from widget to HUD to controller, whose handler does
 * nothing. The video's end and an accepted skip both finish in EndCinematic. The dinosaur actor
 * stands apart from this flow: it builds its meshes in the constructor and puts on its skin in
 * BeginPlay.
 */
#include "quarbelt/menus/CinematicIntro.h"

#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/dinosaur/SkinActorComponent.h"

// ---- UCinematicIntroWidget ---------------------------------------------------

void UCinematicIntroWidget::NativeOnInitialized() {
  Super::NativeOnInitialized();  // an empty grid
  CanSkip = false;
  if (UMediaPlayer* P = CinematicMediaPlayer.Get(); IsValid(P)) {
    // Both handlers are bound before OpenSource, so a source that opens at once still finds them
    // listening.
    P->OnMediaOpened.AddUniqueDynamic(this, &UCinematicIntroWidget::OnCimematicMediaOpened);
    P->OnEndReached.AddDynamic(this, &UCinematicIntroWidget::OnCinematicEnded);
    if (!IsValid(CinematicSource.Get()))
      QB_LOG(UI, Warning, "{}: no media source; the intro ends only when skipped", GetClass()->GetName());
    P->OpenSource(CinematicSource.Get());
  } else {
    QB_LOG(UI, Warning, "{}: no media player; nothing plays and the intro ends only when skipped",
           GetClass()->GetName());
  }
  // Started with or without a media player, since skipping is then the only way out. The last
  // argument makes it fire once.
  if (UWorld* W = GetWorld())
    W->GetTimerManager().SetTimer(SkipTimerHandle, this, &UCinematicIntroWidget::EnableSkip, SkipDelay, false);
}

// The opened address is not needed; only the fact is passed on.
void UCinematicIntroWidget::OnCimematicMediaOpened(std::string) { OnVideoStarted.Broadcast(); }

void UCinematicIntroWidget::OnCinematicEnded() { EndCinematic(); }

// Until EnableSkip has run, the input reaches the base class and goes no further.
void UCinematicIntroWidget::Validate() {
  Super::Validate();
  if (!CanSkip) return;
  // The media player is an object apart from this widget, so it is closed explicitly before the
  // level changes.
  if (UMediaPlayer* P = CinematicMediaPlayer.Get(); IsValid(P)) P->Close();
  EndCinematic();
}

void UCinematicIntroWidget::EndCinematic() {
  if (UWorld* W = GetWorld()) {
    FTimerManager& TM = W->GetTimerManager();
    // A 5 second video with the default 8 second delay ends while the timer is still pending.
    // After a skip the timer has normally fired already, hence the test.
    if (TM.TimerExists(SkipTimerHandle)) TM.ClearTimer(SkipTimerHandle);
  }
  SkipTimerHandle.Invalidate();
  // The level name lives on the HUD, so under any other HUD class no level is opened. The final
  // true asks for absolute travel, which does not carry over the current level's options.
  if (auto* H = Cast<ACinematicHUD>(GetMenuHUD()); IsValid(H))
    UGameplayStatics::OpenLevel(H, H->MainMenuLevelName, true);
}

// ---- ACinematicHUD -------------------------------------------------------------

void ACinematicHUD::StartCinematic() {
  ChangeMenu(CinematicIntroWidgetClass);
  // CurrentMainWidget is read only after ChangeMenu, which puts the new widget there. If the
  // configured class is another kind of menu widget the cast gives null and no video start is
  // relayed.
  if (auto* W = Cast<UCinematicIntroWidget>(CurrentMainWidget.Get()); IsValid(W))
    W->OnVideoStarted.AddDynamic(this, &ACinematicHUD::OnCinematicStarted);
}

// Repeats the widget's signal on the HUD's own delegate, so the controller can listen without
// knowing the widget.
void ACinematicHUD::OnCinematicStarted() { OnVideoStarted.Broadcast(); }

// ---- ACinematicPlayerController ------------------------------------------------

ACinematicPlayerController::ACinematicPlayerController() {
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("RootComponent"));
}

void ACinematicPlayerController::BeginPlay() {
  Super::BeginPlay();
  SetInputMode(EInputMode::GameOnly);
  SetShowMouseCursor(false);
  if (auto* H = Cast<ACinematicHUD>(GetHUD()); IsValid(H)) {
    // Subscribed before StartCinematic, so that a start signal relayed by the HUD is not missed.
    H->OnVideoStarted.AddDynamic(this, &ACinematicPlayerController::OnCinematicStarted);
    H->StartCinematic();
  }
}

// The base call puts the new HUD in place, so GetHUD is asked only afterwards. Binding the
// navigation inputs here ties them to the HUD just set.
void ACinematicPlayerController::ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) {
  Super::ClientSetHUD_Implementation(NewHUDClass);
  if (auto* H = Cast<ACinematicHUD>(GetHUD()); IsValid(H)) H->BindNavigationInputs(GetInputComponent());
}

// ---- ACinematicDinoCharacter ---------------------------------------------------

ACinematicDinoCharacter::ACinematicDinoCharacter() {
  PrimaryActorTick.bCanEverTick = true;
  SetRootComponent(CreateDefaultSubobject<USceneComponent>("Root"));
  Body = CreateDefaultSubobject<USkeletalMeshComponent>("Body");
  Body->SetupAttachment(GetRootComponent());
  Head = CreateDefaultSubobject<USkeletalMeshComponent>("Head");
  // The head hangs on the body, and each accessory on its own part, so moving the body carries
  // everything along.
  Head->SetupAttachment(Body.Get());
  SkinActorComponent = CreateDefaultSubobject<USkinActorComponent>("SkinActorComponent");
  HeadAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Head Accessory");
  HeadAccessoryMesh->SetupAttachment(Head.Get());
  BodyAccessoryMesh = CreateDefaultSubobject<UStaticMeshComponent>("Body Accessory");
  BodyAccessoryMesh->SetupAttachment(Body.Get());
  // The order is head, body, head accessory, body accessory. Each pair shares a type, so swapped
  // arguments would still compile.
  if (USkinActorComponent* S = SkinActorComponent.Get())
    S->SetTargets(Head.Get(), Body.Get(), HeadAccessoryMesh.Get(), BodyAccessoryMesh.Get());
}

void ACinematicDinoCharacter::BeginPlay() {
  Super::BeginPlay();
  if (USkinActorComponent* S = SkinActorComponent.Get(); IsValid(S)) {
    FSkinPlayerDTO Skin;
    Skin.BodySkinId = "Body_01";
    Skin.HeadSkinId = "RexHead_01";
    Skin.HeadAccessoryId = "poulpy";
    // The ids and the material index are stored first, because LoadSkinFromCachedInfo takes no
    // arguments and works from what was set before it.
    S->SetCachedSkinPlayerDto(Skin);
    S->SetSkinMaterialIndexValue(1);
    S->LoadSkinFromCachedInfo();
  }
  // Custom mode keeps the meshes from running an animation blueprint or clip of their own, leaving
  // the pose to the scene.
  for (USkeletalMeshComponent* M : {Head.Get(), Body.Get()})
    if (IsValid(M)) M->SetAnimationMode(EAnimationMode::AnimationCustomMode);
}

// ---- Registration --------------------------------------------------------------

QB_IMPLEMENT_CLASS_DELEGATE(UCinematicIntroWidget, FOnVideoStarted)
QB_IMPLEMENT_CLASS(UCinematicIntroWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CinematicMediaPlayer", &ThisClass::CinematicMediaPlayer);
  C.Property("CinematicSource", &ThisClass::CinematicSource);
  C.Property("SkipDelay", &ThisClass::SkipDelay);
  C.Property("CanSkip", &ThisClass::CanSkip, CPF_BlueprintVisible);
  C.Property("OnVideoStarted", &ThisClass::OnVideoStarted, CPF_BlueprintAssignable);
  C.Function("EnableSkip");
  // Dynamic delegates find their handler by name, so this string has to match the method exactly,
  // spelling included.
  C.Function("OnCimematicMediaOpened");
  C.Function("OnCinematicEnded");
}

QB_IMPLEMENT_CLASS_DELEGATE(ACinematicHUD, FOnVideoStarted)
QB_IMPLEMENT_CLASS(ACinematicHUD, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("CinematicIntroWidgetClass", &ThisClass::CinematicIntroWidgetClass);
  C.Property("MainMenuLevelName", &ThisClass::MainMenuLevelName);
  C.Function("OnCinematicStarted");
}

// The handler is empty but still registered, because BeginPlay binds it to the HUD's delegate.
QB_IMPLEMENT_CLASS(ACinematicPlayerController, QB_PACKAGE_GAME, CLASS_None) { C.Function("OnCinematicStarted"); }
QB_IMPLEMENT_CLASS(ACinematicGameMode, QB_PACKAGE_GAME, CLASS_None) {}

QB_IMPLEMENT_CLASS(ACinematicDinoCharacter, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("Body", &ThisClass::Body);
  C.Property("Head", &ThisClass::Head);
  C.Property("SkinActorComponent", &ThisClass::SkinActorComponent);
  C.Property("HeadAccessoryMesh", &ThisClass::HeadAccessoryMesh, CPF_Edit | CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("BodyAccessoryMesh", &ThisClass::BodyAccessoryMesh);
}

// These classes add no properties or functions; registering them is what lets content derive from
// them.
QB_IMPLEMENT_CLASS(ATransitionGameMode, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ATransitionHUD, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ATransitionPlayerController, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_CLASS(ULoadingScreenWidget, QB_PACKAGE_GAME, CLASS_None) {}
