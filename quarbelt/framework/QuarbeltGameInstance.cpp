/*
 * Keeps the state that outlives a map: the music component, the turn counter, the minigame
 * rotation, the stored mode and the party size. The rotation is built from the catalogue's table
 * on first need and then indexed by the turn counter. Leaving for another map checks the target
 * before it ends the session, and the setters for mode and party size go through remote-call
 * wrappers to their _Implementation bodies.
 */
#include "quarbelt/framework/QuarbeltGameInstance.h"

#include "engine/core/InputLimits.h"
#include "engine/core/Sort.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"

QB_IMPLEMENT_ENUM(EGameModeQuarbelt, QB_PACKAGE_GAME, NORMAL, ARCADE, MAX)

void UQuarbeltGameInstance::ChangeMusic(USoundBase* MusicSound, float FadeInTime, float StartTime) {
  UAudioComponent* Current = CurrentMusicComponent.Get();
  if (IsValid(Current)) {
    // With a component already there, a null sound changes nothing and the current music plays on.
    if (!IsValid(MusicSound)) return;
    USoundBase* Held = Current->GetSound();
    // Compares asset names, ignoring case, not pointers. The same track already playing is left
    // alone, so asking for it again on the next map does not restart it; the same track stopped is
    // faded in again.
    bool bDifferent = !Held || !qb::EqualsIgnoreCase(Held->GetName(), MusicSound->GetName());
    if (bDifferent || !Current->IsPlaying()) {
      Current->SetSound(MusicSound);
      Current->FadeIn(FadeInTime, 1.f, StartTime, EAudioFaderCurve::Linear);
    }
    // Reusing the component keeps a second track from starting beside the first.
    return;
  }
  // Reached on the first request, or once the earlier component is no longer valid.
  UAudioComponent* Created = UGameplayStatics::CreateSound2D(GetWorld(), MusicSound, 1.f, 1.f, 0.f, nullptr,
                                                             /*bPersistAcrossLevelTransition=*/true,
                                                             /*bAutoDestroy=*/true);
  CurrentMusicComponent = Created;
  if (IsValid(Created)) Created->FadeIn(FadeInTime, 1.f, StartTime, EAudioFaderCurve::Linear);
}

void UQuarbeltGameInstance::EndSession() { EndSessionBP(); }

bool UQuarbeltGameInstance::OpenLevelEndingSession(FName Level, const std::string& Options) {
  if (Level.IsNone()) {
    QB_LOG(Travel, Warning, "no level to open: the level name is not set; the session stays");
    return false;
  }
  if (!FTravelRequests::MapExists(Level.ToString())) {
    QB_LOG(Travel, Warning, "cannot open '{}': no such map; the session stays", qb::Excerpt(Level.ToString()));
    return false;
  }
  // Comes after both checks because it cannot be undone: from here on the session has been ended,
  // whatever OpenLevel returns.
  EndSession();
  return UGameplayStatics::OpenLevel(this, Level, true, Options);
}

void UQuarbeltGameInstance::GenerateMinigamesRotation() {
  UMiniGamesSubsystem* Catalogue = GetSubsystem<UMiniGamesSubsystem>();
  // Without the catalogue the old rotation stays; a catalogue without a table empties it.
  if (!Catalogue) return;
  UDataTable* Table = Catalogue->miniGamesDataTable.Get();
  MinigamesRotations = Table ? Table->GetRowNames() : std::vector<FName>{};
  // A shuffle by sorting under a coin toss; the sort stays in bounds whatever it answers.
  Algo::Sort(MinigamesRotations, [](const FName&, const FName&) { return (FGameRandom::Rand() & 0x7FFF) >= 16384; });
}

FName UQuarbeltGameInstance::GetCurrentDayMiniGame() {
  // Built only while empty, so later calls in the same run keep one order.
  if (MinigamesRotations.empty()) GenerateMinigamesRotation();
  int32 n = int32(MinigamesRotations.size());
  if (n == 0) return FName();
  // Turns count from 1 and wrap: with three games, turns 1, 2 and 3 give indices 0, 1 and 2, and
  // turn 4 gives 3 % 3 = 0 again.
  int32 i = (CurrentGameTurnCount - 1) % n;  // truncating: day 0 gives -1 unless n == 1
  // Catches the negative remainder of a turn count below 1: turn 0 with three games gives -1, so
  // no name is returned.
  if (i < 0 || i >= n) return FName();
  return MinigamesRotations[i];
}

void UQuarbeltGameInstance::SetDinoGameMode(EGameModeQuarbelt _value) { QB_REMOTE(SetDinoGameMode, _value); }
void UQuarbeltGameInstance::SetDinoGameMode_Implementation(EGameModeQuarbelt _value) { DinoGameMode = _value; }

void UQuarbeltGameInstance::SetNumberPlayerParty(int32 _num) { QB_REMOTE(SetNumberPlayerParty, _num); }
void UQuarbeltGameInstance::SetNumberPlayerParty_Implementation(int32 _num) {
  // -1 means not set yet, so the first real value sticks: after 4, a later call with 2 leaves 4.
  if (NumberPlayerParty == -1) NumberPlayerParty = _num;
}

QB_IMPLEMENT_CLASS_DELEGATE(UQuarbeltGameInstance, FOnSessionListUpdate, "SessionResults")
QB_IMPLEMENT_CLASS_DELEGATE(UQuarbeltGameInstance, FOnCreatingSessionFailed)

QB_IMPLEMENT_CLASS(UQuarbeltGameInstance, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnSessionListUpdate", &ThisClass::OnSessionListUpdate, CPF_BlueprintAssignable | CPF_BlueprintCallable);
  C.Property("OnCreatingSessionFailed", &ThisClass::OnCreatingSessionFailed, CPF_BlueprintAssignable | CPF_BlueprintCallable);
  C.Property("CurrentMusicComponent", &ThisClass::CurrentMusicComponent, CPF_Edit);
  // Content can read the counter but not assign it; it changes the value through the turn count
  // functions registered below.
  C.Property("CurrentGameTurnCount", &ThisClass::CurrentGameTurnCount, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Property("MinigamesRotations", &ThisClass::MinigamesRotations, CPF_BlueprintVisible | CPF_BlueprintReadOnly);
  C.Function("ChangeMusic").Callable();
  C.Function("EndSession");
  C.Function("OpenLevelEndingSession").Callable();
  C.Function("EndSessionBP", EFunctionKind::Event);
  C.Function("RefreshSessions", EFunctionKind::Event);
  C.Function("GenerateMinigamesRotation").Callable();
  C.Function("GetCurrentDayMiniGame").Callable();
  C.Function("GetMiniGamesRotation").Callable();
  C.Function("GetDinoGameMode");
  C.Multicast("SetDinoGameMode", &ThisClass::SetDinoGameMode_Implementation);
  C.Function("GetNumberPlayerParty");
  C.Server("SetNumberPlayerParty", &ThisClass::SetNumberPlayerParty_Implementation);
  C.Function("GetTurnCount").Pure();
  C.Function("IncrementTurnCount").Callable();
  C.Function("ResetTurnCount").Callable();
  C.Function("SetTurnCount").Callable();
}

QB_IMPLEMENT_CLASS(UQuarbeltGameInstanceSubsystem, QB_PACKAGE_GAME, CLASS_None) {}
