/*
 * Dresses the island HUD, the minigame explanation, the end-of-game widget, the rockets and the
 * end sequence. The end widget reads everything from the cinematic end actor: Refresh puts the
 * rocket pictures up, NativeTick writes the counts, and the CREDIT step switches to the winner's
 * picture. A rocket's speed comes from a timeline that writes actualSpeed while it plays, so
 * flying in space and crashing both stop the timeline before they set a speed of their own.
 * Widgets missing from a layout are skipped.
 */
#include "content/Blueprints/IslandHUDContentClasses.h"

#include <cmath>
#include <string>

#include "content/Blueprints/IslandWidgetContentClasses.h"
#include "engine/core/SoftObjectPtr.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/island/IslandPlayerState.h"

namespace {
// Accepts a null block, so callers need not check whether the layout has it.
void SetText(UTextBlock* T, const std::string& S) {
  if (T) T->SetText(FText::FromString(S));
}
// Blocks until the asset is loaded, so the result can be used at once.
template <class T>
T* LoadContent(const char* Path) {
  return TSoftObjectPtr<T>(FSoftObjectPath(Path)).LoadSynchronous();
}
}  // namespace

ABP_IslandDinoHUD::ABP_IslandDinoHUD() {
  MainWidgetClass = UWBP_IslandMainWidget::StaticClass();
  IslandDeliveryTasksWidgetClass = UWBP_DeliveryTasks::StaticClass();
  TutorialWidgetClass = UWBP_Tutorial::StaticClass();
  TutoMiniGameClass = UWBP_TutoMiniGame::StaticClass();
  EndGameWidgetClass = UWBP_EndGameCinematic::StaticClass();
}

// ---- minigame explanation ---------------------------------------------------------

void UWBP_TutoMiniGame::BindWidgets() {
  BindWidget(TitleText, "TitleText");
  BindWidget(MiniGameIcon, "MiniGameIcon");
  BindWidget(ExplanationText, "ExplanationText");
}

void UWBP_TutoMiniGame::RefreshValue() {
  UMiniGameDataAsset* Asset = MiniGameDataAsset.Get();
  // No minigame could be chosen: the island says so rather than show nothing.
  SetText(TitleText, Asset ? Asset->mapName : "No minigame today");
  // Without an asset the brush is given a null texture, so the icon of an earlier minigame does
  // not stay up.
  if (MiniGameIcon) MiniGameIcon->SetBrushFromTexture(Asset ? Asset->icon.Get() : nullptr);
  std::string Lines;
  if (Asset)
    for (const auto& Page : Asset->ExplicationDataAssets)
      if (UExplicationDataAsset* P = Page.Get()) Lines += (Lines.empty() ? "" : "\n") + P->Descritpion.ToString();
  // Written even when there are no pages, which clears an older explanation.
  SetText(ExplanationText, Lines);
}

// ---- end of the campaign ----------------------------------------------------------

void UWBP_EndGameCinematic::BindWidgets() {
  // The layout must name its widgets RocketView0, ScoreText0 and so on, counting from zero up to
  // Views - 1.
  for (int32 i = 0; i < Views; ++i) {
    BindWidget(RocketView[i], FName("RocketView" + std::to_string(i)));
    BindWidget(ScoreText[i], FName("ScoreText" + std::to_string(i)));
  }
  BindWidget(CreditView, "CreditView");
  BindWidget(WinnerText, "WinnerText");
}

void UWBP_EndGameCinematic::Refresh() {
  ACinematicEndActor* Actor = GetCinematicEndActor();
  const auto* Targets = Actor ? &Actor->GetRenderTargets() : nullptr;
  for (int32 i = 0; i < Views; ++i) {
    // There may be fewer render targets than views, or no actor at all. Those views get a null
    // texture instead of a read past the end.
    UTextureRenderTarget2D* RT = Targets && i < int32(Targets->size()) ? (*Targets)[size_t(i)].Get() : nullptr;
    if (RocketView[i]) RocketView[i]->SetBrushFromTexture(RT);
  }
  // The credits start hidden and without a name; ShowCredits fills both in later.
  if (CreditView) CreditView->SetVisibility(ESlateVisibility::Collapsed);
  SetText(WinnerText, "");
}

// The unique binding means that calling this again does not make OnStep run twice for a step.
// Without an end actor nothing is bound.
void UWBP_EndGameCinematic::RegisterEvent() {
  if (ACinematicEndActor* Actor = GetCinematicEndActor())
    Actor->OnStepCinematic.AddUniqueDynamic(this, &UWBP_EndGameCinematic::OnStep);
}

void UWBP_EndGameCinematic::OnStep(ECinematicEndStep Step) {
  if (Step == ECinematicEndStep::CREDIT) ShowCredits();
}

// The winner's id doubles as the index of its render target. An id outside the list, such as -1,
// leaves the picture empty, and a winner that is no longer valid leaves the name empty, but the
// credits still replace the rocket views.
void UWBP_EndGameCinematic::ShowCredits() {
  ACinematicEndActor* Actor = GetCinematicEndActor();
  if (!Actor) return;
  const int32 Id = Actor->GetWinnerID();
  const auto& Targets = Actor->GetRenderTargets();
  if (CreditView) {
    CreditView->SetBrushFromTexture(Id >= 0 && Id < int32(Targets.size()) ? Targets[size_t(Id)].Get() : nullptr);
    // Visible, but lets the mouse through.
    CreditView->SetVisibility(ESlateVisibility::HitTestInvisible);
  }
  for (const auto& View : RocketView)
    if (View) View->SetVisibility(ESlateVisibility::Collapsed);
  AIslandPlayerState* Winner = Actor->GetWinner();
  SetText(WinnerText, IsValid(Winner) ? Winner->GetPlayerName() + " wins!" : "");
}

void UWBP_EndGameCinematic::NativeTick(float DeltaTime) {
  Super::NativeTick(DeltaTime);
  ACinematicEndActor* Actor = GetCinematicEndActor();
  // An empty score list means that no count is running, and the texts are blanked.
  const bool bCounting = Actor && !Actor->GetIncrementScoresPlayer().empty();
  for (int32 i = 0; i < Views; ++i) {
    if (!ScoreText[i]) continue;
    const bool bPlays = bCounting && i < int32(Actor->GetIncrementScoresPlayer().size());
    // Rounds down, so a score counting through 12.7 shows 12 and a number appears only once it is
    // reached. The index was checked above, so no score is asked for beyond the list.
    SetText(ScoreText[i], bPlays ? std::to_string(int32(std::floor(Actor->GetScoreByIndex(i)))) : "");
  }
}

// ---- rockets and the end sequence -------------------------------------------------

ABP_IslandRocket::ABP_IslandRocket() {
  LaunchTimeline = CreateDefaultSubobject<UTimelineComponent>("LaunchTimeline");
}

// The mesh and the sound are loaded only where none is set. The launch curve is added here once,
// so StartTimeLine has only to play it.
void ABP_IslandRocket::BeginPlay() {
  if (SkeletalMesh && !SkeletalMesh->GetSkeletalMeshAsset())
    SkeletalMesh->SetSkeletalMesh(LoadContent<USkeletalMesh>("/Game/Art/Meshes/SK_Rocket.SK_Rocket"));
  if (RocketFireSound && !RocketFireSound->GetSound())
    RocketFireSound->SetSound(LoadContent<USoundBase>("/Game/Art/Sounds/S_RocketFire.S_RocketFire"));
  if (UTimelineComponent* T = LaunchTimeline.Get()) {
    FOnTimelineFloat Speed;
    // While the timeline plays, each update overwrites actualSpeed with the curve's value. The
    // weak binding keeps the callback from running on a rocket that is gone.
    Speed.BindWeakLambda(this, [this](float V) { actualSpeed = V; });
    T->Timeline.AddInterpFloat(LoadContent<UCurveFloat>("/Game/Data/Island/C_RocketLaunchSpeed.C_RocketLaunchSpeed"),
                               std::move(Speed), "Speed");
    // The launch lasts until the curve's last key, so editing the curve changes the duration
    // without touching this code.
    T->Timeline.SetTimelineLengthMode(ETimelineLengthMode::TL_LastKeyFrame);
  }
  Super::BeginPlay();
}

void ABP_IslandRocket::StartTimeLine() {
  // Starts from the beginning each time, even if an earlier launch was stopped halfway.
  if (UTimelineComponent* T = LaunchTimeline.Get()) T->Timeline.PlayFromStart();
}

void ABP_IslandRocket::FlyingSpaceBp() {
  // In front of its camera now: it holds its place in the picture.
  if (UTimelineComponent* T = LaunchTimeline.Get()) T->Timeline.Stop();
  actualSpeed = 0.f;
}

void ABP_IslandRocket::CrashBP() {
  if (UTimelineComponent* T = LaunchTimeline.Get()) T->Timeline.Stop();
  actualSpeed = -25.f;  // falls out of the picture
  // The third value is roll: the rocket tips 70 degrees to the side, on top of the rotation it
  // already has.
  SetActorRotation(GetActorRotation() + FRotator(0.f, 0.f, 70.f));
  if (RocketFireSound) RocketFireSound->Deactivate();
}

void ABP_CinematicEndActor::BeginPlay() {
  if (!EndMusicSound) EndMusicSound = LoadContent<USoundBase>("/Game/Art/Sounds/S_EndMusic.S_EndMusic");
  Super::BeginPlay();
}

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandDinoHUD, "BP_IslandDinoHUD", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_TutoMiniGame, "WBP_TutoMiniGame", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_EndGameCinematic, "WBP_EndGameCinematic", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  // OnStep is bound as a dynamic delegate, which calls its function by name, so it has to be
  // registered under that name.
  C.Function("OnStep");
}
QB_IMPLEMENT_CLASS_NAMED(ABP_IslandRocket, "BP_IslandRocket", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("LaunchTimeline", &ThisClass::LaunchTimeline, CPF_None);
}
QB_IMPLEMENT_CLASS_NAMED(ABP_CinematicEndActor, "BP_CinematicEndActor", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
