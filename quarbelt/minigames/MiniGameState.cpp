/*
 * Carries the minigame's step from the authority to its listeners. SetGameStep stores and
 * broadcasts it on the authority; elsewhere the replicated value arrives and OnRep_GameStepUpdate
 * fires the same delegate, so one handler serves both cases.
 */
#include "quarbelt/minigames/MiniGameState.h"

#include "quarbelt/framework/QuarbeltGameInstance.h"

QB_IMPLEMENT_ENUM(EGameStep, QB_PACKAGE_GAME, WAITING, SETUP, IN_GAME, END_GAME, FINISH)
QB_IMPLEMENT_DELEGATE(FTestDelegate, QB_PACKAGE_GAME)
QB_IMPLEMENT_DELEGATE(FGameStepDelegate, QB_PACKAGE_GAME, "EgameStep")

void AMiniGameState::BeginPlay() {
  Super::BeginPlay();
  // The music carried over from the previous map gives way to the minigame.
  auto* GI = GetGameInstance<UQuarbeltGameInstance>();
  if (!IsValid(GI)) return;
  // The fade lasts one second and ends at volume 0.
  if (UAudioComponent* Music = GI->GetCurrentMusicComponent(); IsValid(Music))
    Music->FadeOut(1.f, 0.f, EAudioFaderCurve::Linear);
}

void AMiniGameState::SetGameStep(EGameStep Step) {
  if (!HasAuthority()) return;
  GameStep = Step;
  // The replication notify serves machines that receive the value, so the authority announces the
  // step itself. It does so after storing it: a listener that calls GetGameStep already reads the
  // new step.
  OnGameStepUpdate.Broadcast(Step);
}

void AMiniGameState::OnRep_GameStepUpdate() { OnGameStepUpdate.Broadcast(GameStep); }

QB_IMPLEMENT_CLASS(AMiniGameState, QB_PACKAGE_GAME, CLASS_None) {
  constexpr uint32 ReadOnly = CPF_BlueprintVisible | CPF_BlueprintReadOnly;
  C.Property("OnGameStepUpdate", &ThisClass::OnGameStepUpdate, CPF_BlueprintAssignable);
  // Only the step has a notify; the durations below replicate without one, so a change to them is
  // not announced.
  C.Replicated("GameStep", &ThisClass::GameStep, ERepCondition::None, "OnRep_GameStepUpdate",
               &ThisClass::OnRep_GameStepUpdate);
  C.Replicated("CachedWaitingTimer", &ThisClass::CachedWaitingTimer, ERepCondition::None, {}, nullptr, ReadOnly);
  C.Replicated("CachedSetupTimer", &ThisClass::CachedSetupTimer, ERepCondition::None, {}, nullptr, ReadOnly);
  C.Replicated("CachedResultTimer", &ThisClass::CachedResultTimer, ERepCondition::None, {}, nullptr, ReadOnly);
  C.Replicated("CachedGameTimer", &ThisClass::CachedGameTimer, ERepCondition::None, {}, nullptr, ReadOnly);
  C.Replicated("CachedStopTimer", &ThisClass::CachedStopTimer, ERepCondition::None, {}, nullptr, ReadOnly);
  C.Function("GetCachedWaitingTimer").Pure();
  C.Function("GetCachedSetupTimer").Pure();
  C.Function("GetCachedResulTimer").Pure();
  C.Function("GetCachedGameTimer").Pure();
  C.Function("GetCachedStopTimer").Pure();
  C.Function("GetGameStep").Callable();
  C.Function("SetGameStep").Callable();
  C.Function("OnRep_GameStepUpdate");
}
