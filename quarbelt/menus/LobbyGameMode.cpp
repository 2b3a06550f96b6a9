/*
 * Keeps the lobby's chosen mode and minigame on the game state, turns them into a server travel,
 * and sets up camera, cursor and input for the lobby's players. A setter goes out as a remote
 * call, and its _Implementation stores the value and then broadcasts a delegate; the OnRep
 * handlers broadcast the same delegates when a value arrives by replication. StartSelectedGame
 * reads both values back on the server, so the choice has to be stored there before it runs.
 */
#include "quarbelt/menus/LobbyGameMode.h"

#include "engine/ui/UserWidget.h"
#include "quarbelt/framework/modes/LevelCameraManager.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/menus/MenuHUD.h"

void ALobbyGameMode::StartSelectedGame() {
  if (!HasAuthority()) return;
  auto* GI = Cast<UQuarbeltGameInstance>(GetGameInstance());
  // Reset ahead of the checks below, so the count goes back even when no travel follows, as with a
  // row the table does not have.
  if (IsValid(GI)) GI->ResetTurnCount();
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ALobbyGameState>(W->GetGameState()) : nullptr;
  if (!IsValid(GS)) return;
  switch (GS->GetDinoGameMode()) {
    case EGameModeQuarbelt::NORMAL:
      TravelToMap("MainIsland_Lvl");
      return;
    case EGameModeQuarbelt::ARCADE: {
      // The row starts as "dodocatch", so ARCADE without a picked entry still looks up a row.
      FName Row(GS->GetRowSelected());
      if (Row.IsNone()) return;
      auto* Catalogue = W->GetGameInstance() ? W->GetGameInstance()->GetSubsystem<UMiniGamesSubsystem>() : nullptr;
      if (!Catalogue || !Catalogue->miniGamesDataTable) return;
      const FMiniGameStruct* R = Catalogue->miniGamesDataTable->FindRow<FMiniGameStruct>(Row, "StartSelectedGame");
      if (!R || !IsValid(R->MinigameDataAsset.Get())) return;
      // Takes the name from the soft path, so the level need not be loaded: /Game/Maps/Foo.Foo
      // gives Foo.
      std::string Level = R->MinigameDataAsset->level.ToSoftObjectPath().GetAssetName();
      if (Level.empty()) return;
      // A minigame started from here must come back here when it ends, even
      // after an island campaign earlier in the run left the stored mode NORMAL.
      if (IsValid(GI)) GI->SetDinoGameMode(EGameModeQuarbelt::ARCADE);
      TravelToMap(Level);
      return;
    }
    default:
      return;
  }
}

void ALobbyGameState::SetNewDinoGameMode(EGameModeQuarbelt V) { QB_REMOTE(SetNewDinoGameMode, V); }

void ALobbyGameState::SetNewDinoGameMode_Implementation(EGameModeQuarbelt V) {
  // Stored before the broadcast, because listeners read the mode back through GetDinoGameMode
  // while they handle it.
  m_dinoGameMode = V;
  onDinoGameModeDelegate.Broadcast(V);
}

void ALobbyGameState::SetRowSelected(std::string V) { QB_REMOTE(SetRowSelected, V); }

void ALobbyGameState::SetRowSelected_Implementation(std::string V) {
  // V is empty or unspecified after the move, so the broadcast has to read the member.
  m_rowSelected = std::move(V);
  OnRowSelectedDelegate.Broadcast(m_rowSelected);
}

void ALobbyGameState::OnRep_RowSelected() { OnRowSelectedDelegate.Broadcast(m_rowSelected); }

// Runs only when the server's value differs from ours: the multicast has
// usually set it already, so this speaks for players who missed the multicast.
void ALobbyGameState::OnRep_DinoGameMode() { onDinoGameModeDelegate.Broadcast(m_dinoGameMode); }

void ALobbyMenuPlayerController::BeginPlay() {
  Super::BeginPlay();
  SetInputMode(EInputMode::GameOnly);
  bShowMouseCursor = true;
}

void ALobbyMenuPlayerController::OnPossess(APawn* InPawn) {
  Super::OnPossess(InPawn);
  UWorld* W = GetWorld();
  if (!W) return;
  auto Managers = W->GetActorsOfClass<ALevelCameraManager>();
  ALevelCameraManager* M = Managers.empty() ? nullptr : Managers.front();
  if (!IsValid(M)) return;
  // A blend time of 0 cuts straight to camera 0 of the first manager found. A level without a
  // manager or camera keeps the view Super left.
  if (AActor* Cam = M->GetCameraByIndex(0)) SetViewTargetWithBlend(Cam, 0.f);
}

void ALobbyMenuPlayerController::ClientSetHUD_Implementation(TSubclassOf<AHUD> NewHUDClass) {
  // Super creates the HUD, so GetHUD can only return the new one after this call.
  Super::ClientSetHUD_Implementation(NewHUDClass);
  if (auto* H = Cast<AMenuHUD>(GetHUD()); IsValid(H)) H->BindNavigationInputs(GetInputComponent());
}

void ALobbyMenuPlayerController::PreClientTravel(const std::string& PendingURL, bool bIsSeamlessTravel) {
  Super::PreClientTravel(PendingURL, bIsSeamlessTravel);
  // Clears the viewport before the map changes, so no lobby widget stays on top of the next level.
  UWidgetLayoutLibrary::RemoveAllWidgets(this);
}

QB_IMPLEMENT_CLASS(ALobbyGameMode, QB_PACKAGE_GAME, CLASS_None) {}
QB_IMPLEMENT_DELEGATE(FOnDinoGameModeDelegate, QB_PACKAGE_GAME, "dinoGameMode")
QB_IMPLEMENT_DELEGATE(FOnRowSelectedDelegate, QB_PACKAGE_GAME, "m_Row_Selected")

QB_IMPLEMENT_CLASS(ALobbyGameState, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("onDinoGameModeDelegate", &ThisClass::onDinoGameModeDelegate, CPF_BlueprintAssignable);
  C.Property("OnRowSelectedDelegate", &ThisClass::OnRowSelectedDelegate, CPF_BlueprintAssignable);
  C.Replicated("m_rowSelected", &ThisClass::m_rowSelected, ERepCondition::None, "OnRep_RowSelected",
               &ThisClass::OnRep_RowSelected, CPF_None);
  C.Replicated("m_dinoGameMode", &ThisClass::m_dinoGameMode, ERepCondition::None, "OnRep_DinoGameMode",
               &ThisClass::OnRep_DinoGameMode);
  C.Function("GetDinoGameMode").Callable();
  C.Function("GetRowSelected").Pure();
  // The two setters travel differently: the mode's implementation runs on every machine the
  // multicast reaches, the row's on the server alone, after which clients learn the row from the
  // replicated field.
  C.Multicast("SetNewDinoGameMode", &ThisClass::SetNewDinoGameMode_Implementation);
  C.Server("SetRowSelected", &ThisClass::SetRowSelected_Implementation);
  C.Function("OnRep_RowSelected");
  C.Function("OnRep_DinoGameMode");
}
QB_IMPLEMENT_CLASS(ALobbyMenuPlayerController, QB_PACKAGE_GAME, CLASS_None) {}
