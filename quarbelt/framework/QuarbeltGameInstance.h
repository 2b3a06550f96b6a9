#pragma once
// What the modes hand each other across map travel: the stored game mode, the
// island day counter, the minigame rotation, the party size and the music
// that keeps playing from map to map. Content hooks the session plug-in here.
#include "engine/audio/AudioComponent.h"
#include "engine/online/AdvancedFriendsGameInstance.h"
#include "quarbelt/framework/QuarbeltModule.h"

enum class EGameModeQuarbelt : uint8 { NORMAL = 0, ARCADE = 1, MAX = 2 };
QB_DECLARE_ENUM(EGameModeQuarbelt)

class UQuarbeltGameInstance : public UAdvancedFriendsGameInstance {
 public:
  QB_CLASS(UQuarbeltGameInstance, UAdvancedFriendsGameInstance)
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnSessionListUpdate, const std::vector<FBlueprintSessionResult>&);
  QB_DYNAMIC_MULTICAST_DELEGATE(FOnCreatingSessionFailed);
  FOnSessionListUpdate OnSessionListUpdate;
  FOnCreatingSessionFailed OnCreatingSessionFailed;

  void ChangeMusic(USoundBase* MusicSound, float FadeInTime, float StartTime);
  void EndSession();
  // Leaving for another map: ends the online session, then opens Level. A
  // level that is not set or cannot be opened is refused with a warning, and
  // the session is kept, since the player stays where they are.
  bool OpenLevelEndingSession(FName Level, const std::string& Options = {});
  // Content ends the online session; the native side does nothing.
  virtual void EndSessionBP() {}
  // Content searches for sessions and broadcasts OnSessionListUpdate.
  virtual void RefreshSessions() {}

  void GenerateMinigamesRotation();
  FName GetCurrentDayMiniGame();
  std::vector<FName> GetMiniGamesRotation() const { return MinigamesRotations; }

  EGameModeQuarbelt GetDinoGameMode() const { return DinoGameMode; }
  // Remote calls on an object that is never replicated: they run where they are called.
  void SetDinoGameMode(EGameModeQuarbelt _value);
  virtual void SetDinoGameMode_Implementation(EGameModeQuarbelt _value);
  int32 GetNumberPlayerParty() const { return NumberPlayerParty; }
  void SetNumberPlayerParty(int32 _num);
  virtual void SetNumberPlayerParty_Implementation(int32 _num);

  int32 GetTurnCount() const { return CurrentGameTurnCount; }
  void IncrementTurnCount() { ++CurrentGameTurnCount; }
  void ResetTurnCount() { CurrentGameTurnCount = 0; }
  void SetTurnCount(int32 NewTurnCount) { CurrentGameTurnCount = NewTurnCount; }

  UAudioComponent* GetCurrentMusicComponent() const { return CurrentMusicComponent.Get(); }

 protected:
  TObjectPtr<UAudioComponent> CurrentMusicComponent;
  int32 CurrentGameTurnCount = 0;
  std::vector<FName> MinigamesRotations;

 private:
  int32 NumberPlayerParty = -1;
  EGameModeQuarbelt DinoGameMode = EGameModeQuarbelt::ARCADE;
};

class UQuarbeltGameInstanceSubsystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(UQuarbeltGameInstanceSubsystem, UGameInstanceSubsystem)
};
