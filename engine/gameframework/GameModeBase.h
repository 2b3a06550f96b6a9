#pragma once
// The rules of a map, on the server only: which classes the match uses, how a
// player logs in, where their pawn starts, and the match states of AGameMode.
#include "engine/gameframework/GameStateBase.h"
#include "engine/gameframework/HUD.h"
#include "engine/gameframework/PlayerController.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/gameframework/PlayerState.h"

class AGameModeBase : public AInfo {
 public:
  QB_CLASS(AGameModeBase, AInfo)
  AGameModeBase();

  TSubclassOf<AGameStateBase> GameStateClass;
  TSubclassOf<APlayerController> PlayerControllerClass;
  TSubclassOf<APlayerState> PlayerStateClass;
  TSubclassOf<APawn> DefaultPawnClass;
  TSubclassOf<AHUD> HUDClass;
  bool bUseSeamlessTravel = false;
  bool bStartPlayersAsSpectators = false;

  // Map start: the world calls InitGame, then spawns the game state.
  virtual void InitGame(const std::string& MapName, const std::string& Options);
  virtual void InitGameState();
  AGameStateBase* GetGameState() const { return GameState.Get(); }
  template <class T>
  T* GetGameState() const { return Cast<T>(GameState.Get()); }
  virtual void StartPlay();

  // Login. PreLogin answers an error message, empty to accept; it refuses a
  // player past GetMaxPlayers. A networked machine asks it when a client
  // introduces itself, and Login asks again when the client has the map.
  virtual std::string PreLogin(const std::string& Options, const std::string& Address);
  // Players this mode takes at once, whoever hosts included; 0 for no limit.
  virtual int32 GetMaxPlayers() const { return 0; }
  static constexpr const char* FullRefusal = "the party is full";
  virtual APlayerController* Login(const std::string& Options, bool bLocalPlayer, std::string& OutError);
  virtual APlayerController* SpawnPlayerController(ENetRole InRemoteRole, const std::string& Options);
  virtual void PostLogin(APlayerController* NewPlayer);
  virtual void Logout(AController* Exiting);
  // Login and PostLogin for the player sitting at this machine.
  APlayerController* LoginLocalPlayer(const std::string& Options = {});

  virtual void HandleStartingNewPlayer(APlayerController* NewPlayer);
  virtual bool PlayerCanRestart(APlayerController* Player);
  virtual void RestartPlayer(AController* NewPlayer);
  virtual void RestartPlayerAtPlayerStart(AController* NewPlayer, AActor* StartSpot);
  virtual APawn* SpawnDefaultPawnFor(AController* NewPlayer, AActor* StartSpot);
  virtual UClass* GetDefaultPawnClassForController(AController* InController);
  virtual void GenericPlayerInitialization(AController* C);

  AActor* FindPlayerStart(AController* Player, const std::string& IncomingName = {});
  AActor* ChoosePlayerStart(AController* Player) { return ChoosePlayerStart_Implementation(Player); }
  virtual AActor* ChoosePlayerStart_Implementation(AController* Player);

  // Seamless travel: the new map's controllers replace the old ones.
  virtual void SwapPlayerControllers(APlayerController* OldPC, APlayerController* NewPC);
  virtual void HandleSeamlessTravelPlayer(AController*& C);
  virtual void PostSeamlessTravel();
  virtual void GetSeamlessTravelActorList(bool bToTransition, std::vector<AActor*>& ActorList) {}

  int32 GetNumPlayers() const;
  bool HasMatchStarted() const { return bMatchStarted; }

 protected:
  TObjectPtr<AGameStateBase> GameState;
  std::string OptionsString;
  bool bMatchStarted = false;
  int32 NextPlayerId = 256;
};

class AGameMode : public AGameModeBase {
 public:
  QB_CLASS(AGameMode, AGameModeBase)
  FName GetMatchState() const { return MatchState; }
  virtual void SetMatchState(FName NewState);
  virtual void StartMatch();
  virtual void EndMatch();
  virtual bool ReadyToStartMatch();
  virtual bool ReadyToEndMatch() { return false; }
  bool IsMatchInProgress() const { return MatchState == MatchState::InProgress; }
  bool bDelayedStart = false;

  void StartPlay() override;
  void Tick(float DeltaSeconds) override;
  void PostLogin(APlayerController* NewPlayer) override;
  void Logout(AController* Exiting) override;
  bool PlayerCanRestart(APlayerController* Player) override;

  // Copies of players who left, for a return within the same map.
  void AddInactivePlayer(APlayerState* PlayerState, APlayerController* PC);
  APlayerState* FindInactivePlayer(APlayerController* PC);
  const std::vector<TObjectPtr<APlayerState>>& GetInactivePlayers() const { return InactivePlayerArray; }

  AGameMode();

 protected:
  virtual void OnMatchStateSet();
  virtual void HandleMatchIsWaitingToStart() {}
  virtual void HandleMatchHasStarted();
  virtual void HandleMatchHasEnded() {}
  FName MatchState = MatchState::EnteringMap;
  std::vector<TObjectPtr<APlayerState>> InactivePlayerArray;
};
