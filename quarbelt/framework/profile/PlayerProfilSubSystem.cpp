/*
 * Keeps the local player's profile in memory and mirrors it to a save slot. Initialize loads it
 * once, filling gaps with defaults. The setters change the copy in memory, broadcast it and then
 * start an asynchronous save, so listeners hear of a change before it is on disk. SaveDelegate
 * closes each save and keeps the writing state up to date.
 */
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"

#include "engine/gameframework/GameplayStatics.h"
#include "engine/save/SaveGameSystem.h"

void UPlayerProfilSubSystem::Initialize(FSubsystemCollectionBase& Collection) {
  // The default skin comes from USkinSubSystem, so it has to be ready before the load below can
  // ask for it.
  Collection.InitializeDependency<USkinSubSystem>();
  LoadPlayerProfil();
}

void UPlayerProfilSubSystem::LoadPlayerProfil() {
  if (DataIsLoad) return;
  USaveGame* Loaded = UGameplayStatics::LoadGameFromSlot(SaveSlotName, 0);
  // A failed load gives null and a save of another class fails the cast; both end in the default
  // profile.
  if (UCustomSaveGame* Custom = Cast<UCustomSaveGame>(Loaded)) {
    SaveGame = Custom;
    PlayerProfil = Custom->PlayerProfil;
  } else {
    SaveGame = nullptr;
    PlayerProfil.Pseudo = DefaultPseudo;
    ApplyDefaultSkin();
  }
  // A half-filled skin is replaced as a whole: with a body id but no head id, both parts come from
  // the default skin, and the result is saved. The name is kept.
  if (PlayerProfil.SkinProfile.BodySkinId.empty() || PlayerProfil.SkinProfile.HeadSkinId.empty()) ApplyDefaultSkin();
  OnPlayerProfil.Broadcast(PlayerProfil);
  DataIsLoad = true;
}

void UPlayerProfilSubSystem::ApplyDefaultSkin() {
  UGameInstance* GI = GetGameInstance();
  // Without the skin subsystem the skin stays as it was, but the profile is still saved.
  if (USkinSubSystem* Skins = GI ? GI->GetSubsystem<USkinSubSystem>() : nullptr)
    PlayerProfil.SkinProfile = Skins->GetDefaultSkinPlayerDTO();
  SavePlayerProfil();
}

void UPlayerProfilSubSystem::SavePlayerProfil() {
  // A slot whose file is there but cannot be read keeps it: the player plays
  // on the profile in memory, and the file is there for the next start.
  if (FSaveGameSystem::IsSlotHeld(SaveSlotName, 0)) {
    // The flag is set after the first skipped save, so the warning is logged once and not on every
    // change.
    if (!bPlayingUnsaved)
      QB_LOG(Profile, Warning, "the save slot '{}' could not be read; this profile is not saved, so the file stays "
             "as it is", SaveSlotName);
    bPlayingUnsaved = true;
    return;
  }
  // Fields a newer build stored go on into every new save of the slot.
  UCustomSaveGame* Previous = SaveGame.Get();
  // Each save gets an object of its own, so a later change to the profile does not alter one that
  // an earlier write was given.
  SaveGame = Cast<UCustomSaveGame>(UGameplayStatics::CreateSaveGameObject(UCustomSaveGame::StaticClass()));
  if (!SaveGame) return;
  if (Previous) SaveGame->CarryUnknownFieldsFrom(*Previous);
  SaveGame->PlayerProfil = PlayerProfil;
  isWriting = true;
  // Counted before the call, so that a completion finds its save already in the count.
  ++SavesInFlight;
  FAsyncSaveGameToSlotDelegate Done;
  Done.BindUObject(this, &UPlayerProfilSubSystem::SaveDelegate);
  UGameplayStatics::AsyncSaveGameToSlot(SaveGame.Get(), SaveSlotName, 0, Done);
}

bool UPlayerProfilSubSystem::CanWriteSaveSlot() const { return !FSaveGameSystem::IsSlotHeld(SaveSlotName, 0); }

void UPlayerProfilSubSystem::SaveDelegate(const std::string& SlotName, const int32 UserIndex, bool bSuccess) {
  // Saves can overlap: with two in flight the first completion leaves 1 and isWriting true, the
  // second leaves 0 and clears it. The floor of 0 keeps a stray call from making the count
  // negative.
  SavesInFlight = std::max(0, SavesInFlight - 1);
  isWriting = SavesInFlight > 0;
  bLastSaveSucceeded = bSuccess;
  if (!bSuccess) QB_LOG(Profile, Warning, "the profile could not be saved to slot '{}'", SlotName);
}

std::string UPlayerProfilSubSystem::GetPseudo() {
  // Covers a caller that asks for the name before the profile has been loaded.
  if (!DataIsLoad) LoadPlayerProfil();
  return PlayerProfil.Pseudo;
}

void UPlayerProfilSubSystem::SetPseudo(const std::string& PseudoValue) {
  PlayerProfil.Pseudo = PseudoValue;
  OnPlayerProfil.Broadcast(PlayerProfil);
  SavePlayerProfil();
}

void UPlayerProfilSubSystem::SetSkinProfile(const FSkinPlayerDTO& Skin) {
  PlayerProfil.SkinProfile = Skin;
  OnPlayerProfil.Broadcast(PlayerProfil);
  SavePlayerProfil();
}

QB_IMPLEMENT_STRUCT(FPlayerProfil, QB_PACKAGE_GAME) {
  S.Property("Pseudo", &FPlayerProfil::Pseudo, CPF_Edit);
  S.Property("SkinProfile", &FPlayerProfil::SkinProfile, CPF_Edit);
}

QB_IMPLEMENT_CLASS(UCustomSaveGame, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("PlayerProfil", &ThisClass::PlayerProfil, CPF_Edit);
}

QB_IMPLEMENT_DELEGATE(FOnPlayerProfil, QB_PACKAGE_GAME, "PlayerProfil")

QB_IMPLEMENT_CLASS(UPlayerProfilSubSystem, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("OnPlayerProfil", &ThisClass::OnPlayerProfil, CPF_BlueprintAssignable);
  C.Property("DataIsLoad", &ThisClass::DataIsLoad, CPF_None);
  C.Property("PlayerProfil", &ThisClass::PlayerProfil, CPF_None);
  C.Property("SaveSlotName", &ThisClass::SaveSlotName, CPF_None);
  C.Property("SaveGame", &ThisClass::SaveGame, CPF_None);
  C.Property("isWriting", &ThisClass::isWriting, CPF_None);
  C.Function("GetPlayerProfil").Callable();
  C.Function("GetPseudo").Callable();
  C.Function("SetPseudo").Callable();
  C.Function("GetIsWriting").Pure();
  C.Function("SaveDelegate");
}
