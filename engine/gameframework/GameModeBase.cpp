/*
 * Takes a player from login to a pawn in the world, and drives a match through its states. Login
 * checks the player limit, spawns a controller and fills in its player state; PostLogin then hands
 * over the HUD and, if PlayerCanRestart agrees, goes through RestartPlayer to find a start, spawn
 * a pawn and possess it. A login alone gives neither HUD nor pawn, so PostLogin has to follow it.
 * Seamless travel rejoins the same path at the HUD step. AGameMode holds pawns back until the
 * match is in progress, so there the state change may be what spawns them.
 */
#include "engine/gameframework/GameModeBase.h"

#include <algorithm>

#include "engine/core/StringUtil.h"
#include "engine/gameframework/LoginOptions.h"
#include "engine/world/World.h"

AGameModeBase::AGameModeBase() {
  // DefaultPawnClass gets no value here; while it is null, SpawnDefaultPawnFor returns null and
  // players stay without a pawn.
  GameStateClass = AGameStateBase::StaticClass();
  PlayerControllerClass = APlayerController::StaticClass();
  PlayerStateClass = APlayerState::StaticClass();
  HUDClass = AHUD::StaticClass();
}

void AGameModeBase::InitGame(const std::string&, const std::string& Options) { OptionsString = Options; }

void AGameModeBase::InitGameState() {
  UWorld* W = GetWorld();
  if (!W) return;
  // A game state that already exists is kept, so a second call spawns nothing.
  if (!GameState) {
    UClass* Class = GameStateClass ? GameStateClass.Get() : AGameStateBase::StaticClass();
    GameState = Cast<AGameStateBase>(W->SpawnActor(Class, FTransform()));
  }
}

void AGameModeBase::StartPlay() { bMatchStarted = true; }

std::string AGameModeBase::PreLogin(const std::string&, const std::string&) {
  // The count does not yet include the player asking: with a limit of 4, the fourth is let in at a
  // count of 3 and the fifth is refused at 4.
  const int32 Max = GetMaxPlayers();
  return Max > 0 && GetNumPlayers() >= Max ? FullRefusal : std::string();
}

// Returns null with OutError filled, or a controller with OutError empty. The limit is checked
// before anything is spawned, so a refusal leaves nothing to undo.
APlayerController* AGameModeBase::Login(const std::string& Options, bool bLocalPlayer, std::string& OutError) {
  OutError = PreLogin(Options, {});
  if (!OutError.empty()) return nullptr;
  APlayerController* PC = SpawnPlayerController(bLocalPlayer ? ENetRole::None : ENetRole::AutonomousProxy, Options);
  if (!PC) {
    OutError = "could not spawn a player controller";
    return nullptr;
  }
  PC->SetAsLocalPlayerController(bLocalPlayer);
  if (APlayerState* PS = PC->GetPlayerState()) {
    // The id must be set before the name, whose fallback is built from it. Ids start at 256, so
    // the first player gets "Player1" (256 - 255) and the next "Player2".
    PS->SetPlayerId(NextPlayerId++);
    // The name comes from the joining machine: only what is safe to show is kept.
    PS->SetPlayerName(qb::SanitizeName(FLoginOptions::Get(Options, "Name"), APlayerState::MaxNameBytes,
                                       "Player" + std::to_string(PS->GetPlayerId() - 255)));
    PS->SetUniqueId(FLoginOptions::Get(Options, "Id"));
  }
  return PC;
}

// Returns a controller with its player state set up, which Login reads straight afterwards. Adding
// it to the world's list is what makes GetNumPlayers count it, so the next PreLogin sees this
// player.
APlayerController* AGameModeBase::SpawnPlayerController(ENetRole InRemoteRole, const std::string&) {
  UWorld* W = GetWorld();
  if (!W) return nullptr;
  UClass* Class = PlayerControllerClass ? PlayerControllerClass.Get() : APlayerController::StaticClass();
  APlayerController* PC = Cast<APlayerController>(W->SpawnActor(Class, FTransform(), {}));
  if (!PC) return nullptr;
  PC->SetRemoteRoleForBackwardsCompat(InRemoteRole);
  PC->InitPlayerState();
  W->AddPlayerController(PC);
  return PC;
}

void AGameModeBase::PostLogin(APlayerController* NewPlayer) {
  if (!IsValid(NewPlayer)) return;
  GenericPlayerInitialization(NewPlayer);
  HandleStartingNewPlayer(NewPlayer);
}

APlayerController* AGameModeBase::LoginLocalPlayer(const std::string& Options) {
  std::string Error;
  APlayerController* PC = Login(Options, true, Error);
  if (!PC) {
    QB_LOG(GameMode, Error, "the local player could not log in: {}", Error);
    return nullptr;
  }
  PostLogin(PC);
  return PC;
}

// Only takes a player controller off the world's list; other controllers are ignored, and the
// controller itself is not destroyed here.
void AGameModeBase::Logout(AController* Exiting) {
  if (auto* PC = Cast<APlayerController>(Exiting))
    if (UWorld* W = GetWorld()) W->RemovePlayerController(PC);
}

void AGameModeBase::GenericPlayerInitialization(AController* C) {
  if (auto* PC = Cast<APlayerController>(C)) PC->ClientSetHUD(HUDClass);
}

void AGameModeBase::HandleStartingNewPlayer(APlayerController* NewPlayer) {
  if (PlayerCanRestart(NewPlayer)) RestartPlayer(NewPlayer);
}

bool AGameModeBase::PlayerCanRestart(APlayerController* Player) { return IsValid(Player) && !bStartPlayersAsSpectators; }

void AGameModeBase::RestartPlayer(AController* NewPlayer) {
  if (!IsValid(NewPlayer)) return;
  if (APawn* Pawn = NewPlayer->GetPawn()) {
    // Given its pawn before its machine had the map (a travel): the word of it
    // could not reach that machine then, so it goes now. The start it stands
    // on stays its own; choosing one again would take a second.
    if (auto* PC = Cast<APlayerController>(NewPlayer)) PC->ClientRestart(Pawn);
    return;
  }
  // No start name is passed, so the choice falls to ChoosePlayerStart. A null start is allowed:
  // the pawn then spawns with a default transform.
  AActor* Start = FindPlayerStart(NewPlayer);
  RestartPlayerAtPlayerStart(NewPlayer, Start);
}

// A pawn the player already has is kept, and only the view is turned to the start. If no pawn can
// be spawned, the control rotation is left alone too.
void AGameModeBase::RestartPlayerAtPlayerStart(AController* NewPlayer, AActor* StartSpot) {
  if (!IsValid(NewPlayer)) return;
  if (!NewPlayer->GetPawn()) {
    APawn* P = SpawnDefaultPawnFor(NewPlayer, StartSpot);
    if (!P) return;
    NewPlayer->Possess(P);
  }
  // Only yaw is taken, so a tilted start does not tilt the view: pitch 10, yaw 90 becomes pitch 0,
  // yaw 90.
  if (StartSpot) NewPlayer->SetControlRotation(FRotator(0, StartSpot->GetActorRotation().Yaw, 0));
}

UClass* AGameModeBase::GetDefaultPawnClassForController(AController*) { return DefaultPawnClass.Get(); }

APawn* AGameModeBase::SpawnDefaultPawnFor(AController* NewPlayer, AActor* StartSpot) {
  UClass* Class = GetDefaultPawnClassForController(NewPlayer);
  UWorld* W = GetWorld();
  if (!Class || !W) return nullptr;
  FTransform T = StartSpot ? FTransform(FRotator(0, StartSpot->GetActorRotation().Yaw, 0), StartSpot->GetActorLocation())
                           : FTransform();
  return Cast<APawn>(W->SpawnActor(Class, T, {}));
}

// A name that matches no start tag is not an error; the search falls through to ChoosePlayerStart.
// Case is ignored in the comparison.
AActor* AGameModeBase::FindPlayerStart(AController* Player, const std::string& IncomingName) {
  UWorld* W = GetWorld();
  if (!W) return nullptr;
  if (!IncomingName.empty())
    for (APlayerStart* S : W->GetActorsOfClass<APlayerStart>())
      if (qb::EqualsIgnoreCase(S->PlayerStartTag.ToString(), IncomingName)) return S;
  return ChoosePlayerStart(Player);
}

// Gives the first start in the world whoever asks, so players share it unless a subclass overrides
// this.
AActor* AGameModeBase::ChoosePlayerStart_Implementation(AController*) {
  UWorld* W = GetWorld();
  if (!W) return nullptr;
  auto Starts = W->GetActorsOfClass<APlayerStart>();
  return Starts.empty() ? nullptr : Starts.front();
}

// Carries over the local flag, the connection and the remote role. The player state is not
// touched; HandleSeamlessTravelPlayer copies that itself.
void AGameModeBase::SwapPlayerControllers(APlayerController* OldPC, APlayerController* NewPC) {
  if (!IsValid(OldPC) || !IsValid(NewPC)) return;
  NewPC->SetAsLocalPlayerController(OldPC->IsLocalController());
  NewPC->SetNetConnection(OldPC->GetNetConnection());
  NewPC->SetRemoteRoleForBackwardsCompat(OldPC->GetRemoteRole());
}

// C is a reference because the controller may be replaced: on return it points to the one now in
// use, and the caller must drop older pointers.
void AGameModeBase::HandleSeamlessTravelPlayer(AController*& C) {
  auto* PC = Cast<APlayerController>(C);
  if (!PC) return;
  UClass* Wanted = PlayerControllerClass ? PlayerControllerClass.Get() : APlayerController::StaticClass();
  // The classes must be equal, so a controller of a class derived from the wanted one is replaced
  // as well.
  if (PC->GetClass() != Wanted) {
    // The new map uses another controller class: make one and move the player over.
    APlayerController* NewPC = SpawnPlayerController(PC->GetRemoteRole(), {});
    // If the spawn fails, the player goes on with the old controller.
    if (NewPC) {
      SwapPlayerControllers(PC, NewPC);
      if (APlayerState* OldPS = PC->GetPlayerState())
        if (APlayerState* NewPS = NewPC->GetPlayerState()) OldPS->CopyProperties(NewPS);
      // The old controller goes last, since the swap and the player state copy both read from it.
      PC->Destroy();
      C = NewPC;
      PC = NewPC;
    }
  }
  GenericPlayerInitialization(PC);
  HandleStartingNewPlayer(PC);
}

void AGameModeBase::PostSeamlessTravel() {}

int32 AGameModeBase::GetNumPlayers() const {
  UWorld* W = GetWorld();
  if (!W) return 0;
  int32 n = 0;
  for (auto& P : W->GetPlayerControllers()) n += P.IsValid();
  return n;
}

// ---- AGameMode -------------------------------------------------------------------

AGameMode::AGameMode() {
  // Tick polls for the start and end of the match, so without this flag a match not ready in
  // StartPlay would wait for an explicit StartMatch.
  PrimaryActorTick.bCanEverTick = true;
  GameStateClass = AGameState::StaticClass();
}

// Can pass from EnteringMap to InProgress in one call when a player is already here. The base
// version is not called: bMatchStarted is set in HandleMatchHasStarted, once the match really
// starts.
void AGameMode::StartPlay() {
  if (MatchState == MatchState::EnteringMap) SetMatchState(MatchState::WaitingToStart);
  if (MatchState == MatchState::WaitingToStart && ReadyToStartMatch()) StartMatch();
}

void AGameMode::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  // Both checks read the state afresh, so a match started by the first can be ended by the second
  // in the same tick.
  if (MatchState == MatchState::WaitingToStart && ReadyToStartMatch()) StartMatch();
  if (MatchState == MatchState::InProgress && ReadyToEndMatch()) EndMatch();
}

// With bDelayedStart set this stays false, and the match waits until StartMatch is called
// directly.
bool AGameMode::ReadyToStartMatch() { return !bDelayedStart && GetNumPlayers() > 0; }

void AGameMode::StartMatch() {
  if (MatchState == MatchState::InProgress) return;
  SetMatchState(MatchState::InProgress);
}

void AGameMode::EndMatch() {
  if (MatchState != MatchState::InProgress) return;
  SetMatchState(MatchState::WaitingPostMatch);
}

// Setting the current state again does nothing, so handlers run once per change. They run before
// the game state is told, so a handler that reads the game state still finds the old value there.
void AGameMode::SetMatchState(FName NewState) {
  if (MatchState == NewState) return;
  MatchState = NewState;
  OnMatchStateSet();
  if (auto* GS = Cast<AGameState>(GameState.Get())) GS->SetMatchState(NewState);
}

void AGameMode::OnMatchStateSet() {
  if (MatchState == MatchState::WaitingToStart) HandleMatchIsWaitingToStart();
  else if (MatchState == MatchState::InProgress) HandleMatchHasStarted();
  else if (MatchState == MatchState::WaitingPostMatch) HandleMatchHasEnded();
}

// Relies on SetMatchState having stored InProgress already: PlayerCanRestart tests it and would
// otherwise turn the waiting players away.
void AGameMode::HandleMatchHasStarted() {
  bMatchStarted = true;
  // Players who logged in before the start get their pawns now.
  if (UWorld* W = GetWorld())
    for (auto& P : W->GetPlayerControllers())
      if (APlayerController* PC = P.Get(); PC && !PC->GetPawn() && PlayerCanRestart(PC)) RestartPlayer(PC);
}

void AGameMode::PostLogin(APlayerController* NewPlayer) {
  if (!IsValid(NewPlayer)) return;
  // A returning player takes back what their inactive copy kept.
  if (APlayerState* Old = FindInactivePlayer(NewPlayer)) {
    // The kept state goes back before the base call, so the pawn is started with it in place.
    if (APlayerState* New = NewPlayer->GetPlayerState()) New->OverrideWith(Old);
    Old->Destroy();
  }
  Super::PostLogin(NewPlayer);
}

bool AGameMode::PlayerCanRestart(APlayerController* Player) {
  return MatchState == MatchState::InProgress && Super::PlayerCanRestart(Player);
}

void AGameMode::Logout(AController* Exiting) {
  if (auto* PC = Cast<APlayerController>(Exiting))
    if (APlayerState* PS = PC->GetPlayerState(); PS && !PS->IsABot()) AddInactivePlayer(PS, PC);
  Super::Logout(Exiting);
}

void AGameMode::AddInactivePlayer(APlayerState* PS, APlayerController*) {
  if (!PS) return;
  APlayerState* Copy = PS->Duplicate();
  if (!Copy) return;
  InactivePlayerArray.push_back(Copy);
  // Keep the list bounded: the oldest copies go first.
  while (InactivePlayerArray.size() > 16) {
    if (APlayerState* Old = InactivePlayerArray.front().Get()) Old->Destroy();
    InactivePlayerArray.erase(InactivePlayerArray.begin());
  }
}

APlayerState* AGameMode::FindInactivePlayer(APlayerController* PC) {
  APlayerState* New = PC ? PC->GetPlayerState() : nullptr;
  // An empty id matches nobody; otherwise players without one would take over each other's copies.
  if (!New || New->GetUniqueId().empty()) return nullptr;
  for (auto it = InactivePlayerArray.begin(); it != InactivePlayerArray.end(); ++it) {
    APlayerState* Old = it->Get();
    if (Old && Old->GetUniqueId() == New->GetUniqueId()) {
      // Off the list, the copy is the caller's to destroy, as PostLogin does. Old was read first
      // because erasing invalidates the iterator.
      InactivePlayerArray.erase(it);
      return Old;
    }
  }
  return nullptr;
}

QB_IMPLEMENT_CLASS(AGameModeBase, QB_PACKAGE_ENGINE, CLASS_None) {
  C.Property("GameStateClass", &ThisClass::GameStateClass);
  C.Property("PlayerControllerClass", &ThisClass::PlayerControllerClass);
  C.Property("PlayerStateClass", &ThisClass::PlayerStateClass);
  C.Property("DefaultPawnClass", &ThisClass::DefaultPawnClass);
  C.Property("HUDClass", &ThisClass::HUDClass);
  C.Property("bUseSeamlessTravel", &ThisClass::bUseSeamlessTravel);
}
QB_IMPLEMENT_CLASS(AGameMode, QB_PACKAGE_ENGINE, CLASS_None) { C.Property("bDelayedStart", &ThisClass::bDelayedStart); }
