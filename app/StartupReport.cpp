/*
 * Prints where the content and user folders are, how the settings are filled in, and what the game
 * instance's subsystems hold. The settings need no game instance; the minigames, skins and profile
 * do, so the report stops early without one. A subsystem that is absent leaves out its own line
 * and the rest still print.
 */
#include "app/StartupReport.h"

#include <ostream>

#include "engine/core/InputLimits.h"
#include "engine/core/Paths.h"
#include "engine/save/SaveGameSystem.h"
#include "quarbelt/framework/catalogues/MiniGamesSubsystem.h"
#include "quarbelt/framework/profile/PlayerProfilSubSystem.h"
#include "quarbelt/framework/QuarbeltIslandSettings.h"
#include "quarbelt/framework/catalogues/SkinSubSystem.h"

void PrintStartupReport(std::ostream& Out, UGameInstance* GI) {
  Out << "content: " << FPaths::ContentDir().string() << "\n";
  Out << "user folder: " << FPaths::UserDir().string() << "\n";
  if (const UQuarbeltIslandSettings* S = GetDefault<UQuarbeltIslandSettings>()) {
    // Counts the references that are set, not tables that loaded: with two left null the line
    // reads "7 of 9". The 9 is written by hand in the text, so it must change together with this
    // list.
    int Tables = 0;
    for (const auto* T : {&S->ElementResourceIdsDataTable, &S->ConsumableIdsDataTable, &S->HeadSkinDataTable,
                          &S->BodySkinDataTable, &S->HeadAccessoryDataTable, &S->BodyAccessoryDataTable,
                          &S->MiniGamesDataTable, &S->PlayerColorsDataTable, &S->DinoUpgradesDataTable})
      Tables += !T->IsNull();
    Out << "settings: " << Tables << " of 9 tables configured, island level '" << S->IslandLevel.GetAssetName()
        << "', lobby level '" << S->LobbyLevel.GetAssetName() << "', navigation delay " << S->NavigationAxisDelay
        << " s, sensitivity " << S->NavigationAxisSensitivity << "\n";
  }
  if (!GI) {
    Out << "no game instance\n";
    return;
  }
  Out << "game instance: " << GI->GetClass()->GetPathName() << "\n";
  if (auto* M = GI->GetSubsystem<UMiniGamesSubsystem>()) {
    Out << "minigames:";
    for (FName Id : M->GetAllMiniGameRowIds()) {
      UMiniGameDataAsset* A = M->GetMiniGameDataById(Id);
      Out << " " << Id.ToString();
      // A row whose data asset is not found is still listed, by its id alone.
      if (A) Out << " (" << A->mapName << ", map '" << A->level.GetAssetName() << "')";
    }
    Out << "\n";
  }
  if (auto* Sk = GI->GetSubsystem<USkinSubSystem>()) {
    Out << "skins: " << Sk->GetAllHeadSkins().size() << " head, " << Sk->GetAllBodySkins().size() << " body, "
        << Sk->GetAllHeadAccessories().size() << " head accessories, " << Sk->GetAllBodyAccessories().size()
        << " body accessories\n";
  }
  if (auto* P = GI->GetSubsystem<UPlayerProfilSubSystem>()) {
    // The flush comes before the profile and the result of its last save are read, so the line
    // tells how things stand after it.
    FSaveGameSystem::Flush();
    FPlayerProfil Pr = P->GetPlayerProfil();
    // Read from the save file: shown escaped, whatever it holds.
    Out << "profile: \"" << qb::Excerpt(Pr.Pseudo) << "\" wearing body '" << qb::Excerpt(Pr.SkinProfile.BodySkinId)
        << "', head '" << qb::Excerpt(Pr.SkinProfile.HeadSkinId) << "'"
        << (P->IsPlayingUnsaved()          ? " (not saved: the save file cannot be read and is left as it is)"
            : P->GetLastSaveSucceeded() ? ""
                                        : " (could not be saved)")
        << "\n";
  }
}
