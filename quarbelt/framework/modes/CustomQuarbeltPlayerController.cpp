/*
 * Dresses whichever AQuarbeltCharacter the controller takes over. OnPossess picks its material
 * from PlayerIndex, and AcknowledgePossession applies the skin stored in the local profile.
 */
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"

#include "engine/gameframework/GameInstance.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"

void ACustomQuarbeltPlayerController::OnPossess(APawn* InPawn) {
  Super::OnPossess(InPawn);
  if (auto* Dino = Cast<AQuarbeltCharacter>(InPawn)) Dino->SetSkinMaterialIndex(PlayerIndex);
}

void ACustomQuarbeltPlayerController::AcknowledgePossession(APawn* P) {
  Super::AcknowledgePossession(P);
  UGameInstance* GI = GetGameInstance();
  UPlayerProfilSubSystem* Profiles = GI ? GI->GetSubsystem<UPlayerProfilSubSystem>() : nullptr;
  // With no game instance or no profile subsystem the pawn keeps the look it has.
  if (!Profiles) return;
  FSkinPlayerDTO Skin = Profiles->GetPlayerProfil().SkinProfile;
  if (auto* Dino = Cast<AQuarbeltCharacter>(GetPawn())) Dino->SetSkinPlayerDTO(Skin);
}

// The pawn is not touched here: its material follows a new index at the next OnPossess.
void ACustomQuarbeltPlayerController::SetPlayerIndex(int32 Index) {
  PlayerIndex = Index;
  if (auto* PS = GetPlayerState<ACustomPlayerState>()) PS->ServerSetCachedPlayerIndex(PlayerIndex);
}

QB_IMPLEMENT_CLASS(ACustomQuarbeltPlayerController, QB_PACKAGE_GAME, CLASS_None) {
  C.Replicated("PlayerIndex", &ThisClass::PlayerIndex);
}
