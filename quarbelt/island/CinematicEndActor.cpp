/*
 * Plays the end-of-match sequence as a state machine driven by Tick: it polls the game state until
 * the match has ended, then moves through countdown, launch, race and credits on one shared Timer.
 * Each change goes through SetActualStep, which resets the timer and runs the new step's entry
 * work before listeners hear of it. Entering the race picks the winner, sizes the counts and sets
 * their speed, and both the race ticks and the credits rely on those values. The constructor
 * builds the cameras and rocket positions, and BeginPlay gives the cameras pictures to draw into.
 */
#include "quarbelt/island/CinematicEndActor.h"

#include <cfloat>
#include <string>

#include "engine/world/World.h"
#include "quarbelt/framework/QuarbeltGameInstance.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

namespace {
constexpr FLinearColor Black(0.f, 0.f, 0.f, 1.f);
constexpr FLinearColor Blue(0.f, 0.f, 1.f, 1.f);
// The winner's count reaches its energy this long before the flight ends.
constexpr float CountEndsBeforeFlightEnds = 3.f;
// How far ahead of the listener's anchor the end is heard from.
constexpr float ListenerAhead = 4000.f;
}  // namespace

ACinematicEndActor::ACinematicEndActor() {
  PrimaryActorTick.bCanEverTick = true;
  RootSceneComponent = CreateDefaultSubobject<USceneComponent>("RootComponent");
  SetRootComponent(RootSceneComponent.Get());
  LaunchingComponent = CreateDefaultSubobject<USceneComponent>("LaunchingComponent");
  LaunchingComponent->SetupAttachment(RootSceneComponent.Get());
  LaunchingCamera = CreateDefaultSubobject<UCameraComponent>("LaunchingCamera");
  LaunchingCamera->SetupAttachment(LaunchingComponent.Get());
  FlyingComponent = CreateDefaultSubobject<USceneComponent>("FlyingComponent");
  FlyingComponent->SetupAttachment(RootSceneComponent.Get());
  for (int32 i = 0; i < MaxRockets; ++i) {
    // The index in the name keeps the subobjects apart, since default subobjects of one owner need
    // distinct names.
    auto* Camera = CreateDefaultSubobject<USceneCaptureComponent2D>(FName("CameraRocket" + std::to_string(i)));
    Camera->SetupAttachment(FlyingComponent.Get());
    // The cameras stand in a row along Y: with the default spacing of 5000, indices 0 to 3 sit at
    // 0, 5000, 10000 and 15000.
    Camera->SetRelativeLocation(FVector(0.f, float(i) * OffsetBetweenRockets, 0.f));
    Camera->FOVAngle = FOVAngle;
    FlyingCamera.push_back(Camera);
    auto* Position = CreateDefaultSubobject<USceneComponent>(FName("RocketFlyingPosition" + std::to_string(i)));
    // Attached to the camera rather than to FlyingComponent, so the rocket keeps its place in the
    // picture if the camera moves.
    Position->SetupAttachment(Camera);
    Position->SetRelativeLocation(FVector(FowardPositionRockets, 0.f, DownPositionRockets));
    RocketsFlyingPositions.push_back(Position);
  }
}

template <class T>
T* ACinematicEndActor::ForPlayer(const std::vector<TObjectPtr<T>>& Items, int32 I) {
  // The sign is tested before the cast below, because -1 as a size_t would become a huge index.
  // The MaxRockets test also turns away entries that content may have added past the fourth.
  if (I < 0 || I >= MaxRockets || I >= int32(Items.size())) return nullptr;
  T* Item = Items[size_t(I)].Get();
  return IsValid(Item) ? Item : nullptr;
}

// Gives null when there is no world yet, or when its game state is of another class, so callers
// have one pointer to test.
AIslandGameState* ACinematicEndActor::GetIslandGameState() const {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  return IsValid(GS) ? GS : nullptr;
}

UTextureRenderTarget2D* ACinematicEndActor::MakeRenderTarget(int32 Width, int32 Height) {
  UTextureRenderTarget2D* RT = UKismetRenderingLibrary::CreateRenderTarget2D(
      this, Width, Height, ETextureRenderTargetFormat::RTF_RGBA16f, Black, /*bAutoGenerateMipMaps=*/false);
  // The fill replaces the black given at creation. A failed creation skips it and returns null,
  // which callers have to expect.
  if (RT) UKismetRenderingLibrary::ClearRenderTarget2D(this, RT, Blue);
  return RT;
}

void ACinematicEndActor::BeginPlay() {
  Super::BeginPlay();
  // Applies the tunable values again, since the constructor could only use the defaults that stood
  // in the members at that time.
  SetValue();
  for (int32 i = 0; i < MaxRockets; ++i) {
    UTextureRenderTarget2D* RT = MakeRenderTarget(480, 1080);
    if (i < int32(FlyingCamera.size()))
      if (USceneCaptureComponent2D* Camera = FlyingCamera[size_t(i)].Get()) Camera->TextureTarget = RT;
    // One entry per player index, even when it could not be made, so the
    // pictures stay at their players' places.
    RenderTargets.push_back(RT);
  }
}

void ACinematicEndActor::SetValue() {
  for (const auto& Camera : FlyingCamera)
    if (Camera) Camera->FOVAngle = FOVAngle;
  for (const auto& Position : RocketsFlyingPositions) {
    if (!Position) continue;
    // AddLocalOffset adds to the present location, so the position goes back to zero first.
    // Without that, the constructor's offset would count twice: 15000 ahead instead of 7500 with
    // the defaults.
    Position->SetRelativeLocation(FVector::ZeroVector());
    Position->AddLocalOffset(FVector(FowardPositionRockets, 0.f, DownPositionRockets));
  }
}

// Before InitScore has run the list is empty, so every index reads as 0.
float ACinematicEndActor::GetScoreByIndex(int32 _index) const {
  return _index >= 0 && _index < int32(IncrementScoresPlayer.size()) ? IncrementScoresPlayer[size_t(_index)] : 0.f;
}

void ACinematicEndActor::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  switch (ActualStep) {
    case ECinematicEndStep::NONE: {
      UWorld* W = GetWorld();
      auto* GS = W ? Cast<AGameState>(W->GetGameState()) : nullptr;
      if (IsValid(GS) && GS->HasMatchEnded()) SetActualStep(ECinematicEndStep::COUNTDOWN);
      break;
    }
    case ECinematicEndStep::COUNTDOWN:
      if (Timer >= CountDownTimer) SetActualStep(ECinematicEndStep::ROCKET_START);
      else Timer += DeltaSeconds;
      break;
    case ECinematicEndStep::ROCKET_START:
      if (Timer >= RocketStartTimer) SetActualStep(ECinematicEndStep::ROCKET_FLY);
      else Timer += DeltaSeconds;
      break;
    case ECinematicEndStep::ROCKET_FLY:
      if (Timer >= RocketFlyTimer) {
        SetActualStep(ECinematicEndStep::CREDIT);
      } else {
        // Counts move only on ticks that stay in the race; the tick that switches to the credits
        // leaves them as they are.
        IncrementScore(DeltaSeconds);
        Timer += DeltaSeconds;
      }
      break;
    case ECinematicEndStep::CREDIT:
      break;
  }
}

void ACinematicEndActor::SetActualStep(ECinematicEndStep _nextStep) {
  if (_nextStep == ActualStep) return;
  // Timer is shared by the timed steps, so it must restart here or the next step would begin with
  // the time of the last one. ActualStep is set before the call below, which reads it to choose
  // the entry work.
  Timer = 0.f;
  ActualStep = _nextStep;
  OnRep_Step();
}

void ACinematicEndActor::OnRep_Step() {
  // PreviousStep is the last step fully handled, so a repeated call for the same step does
  // nothing. It is updated last: during the entry work and the broadcast it still names the step
  // being left, and listeners to ROCKET_FLY already find the winner and the counts set.
  if (ActualStep == PreviousStep) return;
  StepUpdated();
  OnStepCinematic.Broadcast(ActualStep);
  PreviousStep = ActualStep;
}

void ACinematicEndActor::StepUpdated() {
  switch (ActualStep) {
    case ECinematicEndStep::COUNTDOWN: return EnterCountdown();
    case ECinematicEndStep::ROCKET_START: return EnterRocketStart();
    case ECinematicEndStep::ROCKET_FLY: return EnterRocketFly();
    case ECinematicEndStep::CREDIT: return EnterCredit();
    case ECinematicEndStep::NONE: return;
  }
}

void ACinematicEndActor::EnterCountdown() {
  UWorld* W = GetWorld();
  if (APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr) {
    // A cut to the launch camera.
    PC->SetViewTargetWithBlend(this, 0.f, EViewTargetBlendFunction::VTBlend_Linear, 0.f, false);
    // The widget is requested during the entry work, ahead of the broadcast of COUNTDOWN in
    // OnRep_Step.
    if (auto* HUD = Cast<AIslandDinoHUD>(PC->GetHUD()); IsValid(HUD)) HUD->CreateEndGameWidget(this);
  }
  auto* GI = GetGameInstance<UQuarbeltGameInstance>();
  if (UAudioComponent* Music = IsValid(GI) ? GI->GetCurrentMusicComponent() : nullptr; IsValid(Music))
    Music->FadeOut(2.f, 0.f, EAudioFaderCurve::Linear);
}

void ACinematicEndActor::EnterRocketStart() {
  AIslandGameState* GS = GetIslandGameState();
  // Without an island game state the entry work is skipped, music included, but Tick still runs
  // the step's time, so the sequence does not stall.
  if (!GS) return;
  if (auto* GI = GetGameInstance<UQuarbeltGameInstance>(); IsValid(GI)) GI->ChangeMusic(EndMusicSound.Get(), 5.f, 10.f);
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState())
    if (AIslandRocket* Rocket = IsValid(PS) ? ForPlayer(StartRockets, PS->GetCachedPlayerIndex()) : nullptr)
      Rocket->Launching();
}

void ACinematicEndActor::EnterRocketFly() {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  // Must come before the first race tick, as IncrementScore needs the counts sized, the speed set
  // and WinnerID chosen.
  InitScore();
  const std::vector<AIslandPlayerState*> Players = GS->GetIslandPlayerState();
  for (AIslandPlayerState* PS : Players) {
    // An invalid player state becomes index -1, which ForPlayer answers with null, so that player
    // is skipped without a branch of its own.
    const int32 I = IsValid(PS) ? PS->GetCachedPlayerIndex() : -1;
    AIslandRocket* Rocket = ForPlayer(StartRockets, I);
    USceneComponent* Position = ForPlayer(RocketsFlyingPositions, I);
    if (Rocket && Position) Rocket->Flying(Position);
  }
  // The race is heard from ahead of the second flying position, whoever plays.
  UWorld* W = GetWorld();
  APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
  // With no component to follow, the location passed below is a fixed world point; the credits
  // later attach the listener to the winner's rocket instead.
  USceneComponent* Anchor = ForPlayer(RocketsFlyingPositions, 1);
  if (PC && Anchor && !Players.empty())
    PC->SetAudioListenerOverride(nullptr, Anchor->GetComponentLocation() + Anchor->GetForwardVector() * ListenerAhead,
                                 FRotator::ZeroRotator());
}

void ACinematicEndActor::EnterCredit() {
  // The winner's camera films in full screen; without a picture to draw
  // into, everything stays as it was.
  if (UTextureRenderTarget2D* RT = MakeRenderTarget(1920, 1080)) {
    if (USceneCaptureComponent2D* Camera = ForPlayer(FlyingCamera, WinnerID)) {
      // Widens the view from the racing angle, 25 degrees by default, for the full-screen shot.
      Camera->FOVAngle = 90.f;
      Camera->TextureTarget = RT;
      UWorld* W = GetWorld();
      APlayerController* PC = W ? W->GetFirstPlayerController() : nullptr;
      AIslandRocket* Rocket = ForPlayer(StartRockets, WinnerID);
      if (PC && Rocket && Rocket->GetRootComponent())
        PC->SetAudioListenerOverride(Rocket->GetRootComponent(), FVector(ListenerAhead, 0.f, 0.f), FRotator::ZeroRotator());
    }
    // The larger picture takes the winner's place in the list, so whoever reads RenderTargets by
    // WinnerID gets the full-screen one from now on.
    if (WinnerID >= 0 && WinnerID < MaxRockets && WinnerID < int32(RenderTargets.size()))
      RenderTargets[size_t(WinnerID)] = RT;
  }
  // Set even when no picture could be made, so the credits can be skipped in that case too.
  if (AIslandGameState* GS = GetIslandGameState()) GS->CanSkipCinematic = true;
}

void ACinematicEndActor::InitScore() {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  float Best = -999999.f;
  bool bChosen = false;
  int32 Slots = 0;
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState()) {
    if (!IsValid(PS)) continue;
    const float Energy = float(PS->GetEnergyCount());
    const int32 I = PS->GetCachedPlayerIndex();
    // Of equals, the lowest player index wins: the list's order is the order
    // in which this machine heard of the players, which differs between
    // machines, while the indices are the same everywhere.
    if (Best < Energy || (Best == Energy && bChosen && I < WinnerID)) {
      Winner = PS;
      WinnerID = I;
      Best = Energy;
      bChosen = true;
    }
    ++Slots;
    // A count for every index that plays, whatever indices those who left had.
    if (I >= 0 && I < MaxRockets) Slots = std::max(Slots, I + 1);
  }
  IncrementScoresPlayer.assign(size_t(std::min(Slots, MaxRockets)), 0.f);
  // With the default flight of 9 s, 6 s are left to count in. A best energy of 120 then gives 20
  // per second, so a player with 60 is done after 3 s while the winner takes the full 6.
  const float CountingTime = RocketFlyTimer - CountEndsBeforeFlightEnds;
  // A flight too short to count in shows every count at once.
  IncrementSpeed = CountingTime > 0.f ? Best / CountingTime : FLT_MAX;
}

void ACinematicEndActor::IncrementScore(float DeltaTime) {
  AIslandGameState* GS = GetIslandGameState();
  if (!GS) return;
  for (AIslandPlayerState* PS : GS->GetIslandPlayerState()) {
    if (!IsValid(PS)) continue;
    const int32 I = PS->GetCachedPlayerIndex();
    // Also covers a player whose index had no slot when InitScore sized the list.
    if (I < 0 || I >= int32(IncrementScoresPlayer.size())) continue;
    AIslandRocket* Rocket = ForPlayer(StartRockets, I);
    // A crashed rocket's count stays where it stopped, and a player without a rocket never starts
    // counting.
    if (!Rocket || Rocket->GetIsCrashed()) continue;
    const float Energy = float(PS->GetEnergyCount());
    float& Count = IncrementScoresPlayer[size_t(I)];
    const float Next = Count + DeltaTime * IncrementSpeed;
    // The cap stops a long frame from showing more than the player's energy. With IncrementSpeed
    // at FLT_MAX a frame longer than a second overflows to infinity, and the finite test then
    // gives the energy itself.
    Count = std::isfinite(Next) ? std::min(Next, Energy) : Energy;
    // A losing player with no energy meets this on the first race tick, since 0 already equals the
    // goal. The winner is exempt and flies on into the credits.
    if (Count >= Energy && I != WinnerID) Rocket->Crash();
  }
}

QB_IMPLEMENT_ENUM(ECinematicEndStep, QB_PACKAGE_GAME, NONE, COUNTDOWN, ROCKET_START, ROCKET_FLY, CREDIT)
QB_IMPLEMENT_DELEGATE(FOnStepCinematic, QB_PACKAGE_GAME, "ActualStep")

QB_IMPLEMENT_CLASS(ACinematicEndActor, QB_PACKAGE_GAME, CLASS_None) {
  // Content may read the pictures, the winner and the counts, but only the code here fills them.
  constexpr uint32 ReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("Timer", &ThisClass::Timer, CPF_None);
  C.Property("CountDownTimer", &ThisClass::CountDownTimer);
  C.Property("RocketStartTimer", &ThisClass::RocketStartTimer);
  C.Property("RocketFlyTimer", &ThisClass::RocketFlyTimer);
  C.Property("StartRockets", &ThisClass::StartRockets);
  C.Property("OnStepCinematic", &ThisClass::OnStepCinematic, CPF_BlueprintAssignable);
  // Registered as a plain property, not a replicated one: SetActualStep calls OnRep_Step itself on
  // each machine.
  C.Property("ActualStep", &ThisClass::ActualStep, CPF_None);
  C.Property("PreviousStep", &ThisClass::PreviousStep, CPF_None);
  C.Property("OffsetBetweenRockets", &ThisClass::OffsetBetweenRockets);
  C.Property("FowardPositionRockets", &ThisClass::FowardPositionRockets);
  C.Property("DownPositionRockets", &ThisClass::DownPositionRockets);
  C.Property("FOVAngle", &ThisClass::FOVAngle);
  C.Property("EndMusicSound", &ThisClass::EndMusicSound);
  C.Property("RootSceneComponent", &ThisClass::RootSceneComponent, CPF_None);
  C.Property("LaunchingComponent", &ThisClass::LaunchingComponent);
  C.Property("LaunchingCamera", &ThisClass::LaunchingCamera);
  C.Property("FlyingComponent", &ThisClass::FlyingComponent);
  C.Property("FlyingCamera", &ThisClass::FlyingCamera);
  C.Property("RocketsFlyingPositions", &ThisClass::RocketsFlyingPositions);
  C.Property("RenderTargets", &ThisClass::RenderTargets, ReadOnly);
  C.Property("Winner", &ThisClass::Winner, ReadOnly);
  C.Property("WinnerID", &ThisClass::WinnerID, ReadOnly);
  C.Property("IncrementScoresPlayer", &ThisClass::IncrementScoresPlayer, ReadOnly);
  C.Property("IncrementSpeed", &ThisClass::IncrementSpeed, CPF_None);
  C.Function("GetScoreByIndex").Pure();
  for (const char* F : {"SetActualStep", "StepUpdated", "OnRep_Step", "InitScore", "IncrementScore", "SetValue"})
    C.Function(F);
}

QB_IMPLEMENT_CLASS(UEndGameCinematicWidget, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("cinematicEndActor", &ThisClass::cinematicEndActor, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("RegisterEvent", EFunctionKind::Event);
  C.Function("Refresh", EFunctionKind::Event);
}
