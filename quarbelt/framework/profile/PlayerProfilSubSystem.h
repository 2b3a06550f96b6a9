#pragma once
// The local player's profile (name and skin choice), loaded from the save slot
// "QuarbeltSave" when the game instance starts, made with defaults when there
// is none, and saved back asynchronously on every change.
#include "engine/gameframework/GameInstance.h"
#include "engine/save/SaveGame.h"
#include "quarbelt/framework/catalogues/SkinSubSystem.h"

struct FPlayerProfil {
  QB_STRUCT(FPlayerProfil)
  std::string Pseudo;
  FSkinPlayerDTO SkinProfile;
  bool operator==(const FPlayerProfil&) const = default;
};

// The only object ever written to the save slot; its property names are the file format.
class UCustomSaveGame : public USaveGame {
 public:
  QB_CLASS(UCustomSaveGame, USaveGame)
  FPlayerProfil PlayerProfil;
};

QB_DYNAMIC_MULTICAST_DELEGATE(FOnPlayerProfil, FPlayerProfil);

class UPlayerProfilSubSystem : public UGameInstanceSubsystem {
 public:
  QB_CLASS(UPlayerProfilSubSystem, UGameInstanceSubsystem)
  static constexpr const char* DefaultPseudo = "New Quarbelt";

  void Initialize(FSubsystemCollectionBase& Collection) override;

  FPlayerProfil GetPlayerProfil() const { return PlayerProfil; }
  std::string GetPseudo();
  void SetPseudo(const std::string& PseudoValue);
  bool GetIsWriting() const { return isWriting; }
  void SaveDelegate(const std::string& SlotName, const int32 UserIndex, bool bSuccess);

  void LoadPlayerProfil();
  void SavePlayerProfil();
  void SetSkinProfile(const FSkinPlayerDTO& Skin);

  // False once a save has failed, until one succeeds again.
  bool GetLastSaveSucceeded() const { return bLastSaveSucceeded; }
  // True once a save was skipped because the slot's file could not be read.
  bool IsPlayingUnsaved() const { return bPlayingUnsaved; }
  // False while the slot's file cannot be read: a save would be skipped.
  bool CanWriteSaveSlot() const;

  FOnPlayerProfil OnPlayerProfil;

 protected:
  bool DataIsLoad = false;
  FPlayerProfil PlayerProfil;
  std::string SaveSlotName = "QuarbeltSave";
  TObjectPtr<UCustomSaveGame> SaveGame;
  bool isWriting = false;

 private:
  void ApplyDefaultSkin();
  // Saves in flight: isWriting stays set until the last of them completes.
  int32 SavesInFlight = 0;
  bool bLastSaveSucceeded = true;
  bool bPlayingUnsaved = false;
};
