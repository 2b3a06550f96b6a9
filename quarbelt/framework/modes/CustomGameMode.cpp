/*
 * Publishes the party size when play begins, numbers the player controllers as they are spawned
 * and hands out player starts one at a time. A start is marked as taken by a tag on the start
 * actor itself, so the cached list and those tags together decide what ChoosePlayerStart returns.
 * The party size is stored in the game instance and passed from there to the game state, which
 * tells the other machines.
 */
#include "quarbelt/framework/modes/CustomGameMode.h"

#include "engine/runtime/GameTravel.h"
#include "quarbelt/framework/modes/CustomGameState.h"
#include "quarbelt/framework/modes/CustomPlayerState.h"
#include "quarbelt/framework/modes/CustomQuarbeltPlayerController.h"

namespace {
const FName UsedTag("Used");
bool HasUsedTag(const AActor* A) {
  for (const FName& T : A->Tags)
    if (T == UsedTag) return true;  // names compare ignoring case
  return false;
}
}  // namespace

ACustomGameMode::ACustomGameMode() {
  bUseSeamlessTravel = true;
  InitPlayerStarts();
}

void ACustomGameMode::BeginPlay() {
  Super::BeginPlay();
  UWorld* W = GetWorld();
  UGameInstance* GI = W ? W->GetGameInstance() : nullptr;
  if (!GI) return;
  dinoGameInstance = Cast<UQuarbeltGameInstance>(GI);
  if (!dinoGameInstance) return;
  dinoGameInstance->SetNumberPlayerParty(PartyPlayerMax);
  // Read back after the write, so the number announced below is the one the game instance holds.
  PartyPlayerMax = dinoGameInstance->GetNumberPlayerParty();
  if (auto* GS = Cast<ACustomGameState>(W->GetGameState())) GS->MulticastPartyPlayerMax(PartyPlayerMax);
}

// Player states of other classes are not asked. With no custom player state in the list the answer
// is true; without a custom game state it is false.
bool ACustomGameMode::AllPlayerIsReady() const {
  UWorld* W = GetWorld();
  auto* GS = W ? Cast<ACustomGameState>(W->GetGameState()) : nullptr;
  if (!GS) return false;
  for (ACustomPlayerState* PS : GS->GetCustomPlayerStates())
    if (!PS->GetIsReady()) return false;
  return true;
}

void ACustomGameMode::SetDinoGameMode(EGameModeQuarbelt V) { QB_REMOTE(SetDinoGameMode, V); }

void ACustomGameMode::SetDinoGameMode_Implementation(EGameModeQuarbelt V) {
  UWorld* W = GetWorld();
  if (auto* GI = W ? Cast<UQuarbeltGameInstance>(W->GetGameInstance()) : nullptr) GI->SetDinoGameMode(V);
}

// Two present players never share an index: the lowest free one is given,
// so an index freed by a player who left is given again.
APlayerController* ACustomGameMode::SpawnPlayerController(ENetRole InRemoteRole, const std::string& Options) {
  APlayerController* PC = Super::SpawnPlayerController(InRemoteRole, Options);
  auto* Custom = Cast<ACustomQuarbeltPlayerController>(PC);
  UWorld* W = GetWorld();
  if (!Custom || !W) return PC;
  // The new controller is left out, since its own index is not assigned yet, and so are
  // controllers on their way out. With 0 and 2 taken, the search below stops at 1.
  std::vector<int32> Taken;
  for (auto& Other : W->GetPlayerControllers())
    if (auto* O = Cast<ACustomQuarbeltPlayerController>(Other.Get()); O && O != Custom && !O->IsActorBeingDestroyed())
      Taken.push_back(O->GetPlayerIndex());
  int32 Index = 0;
  while (std::find(Taken.begin(), Taken.end(), Index) != Taken.end()) ++Index;
  Custom->SetPlayerIndex(Index);
  return PC;
}

// The replacement controller inherits the index, so a player keeps the same number through the
// swap.
void ACustomGameMode::SwapPlayerControllers(APlayerController* OldPC, APlayerController* NewPC) {
  Super::SwapPlayerControllers(OldPC, NewPC);
  auto* Old = Cast<ACustomQuarbeltPlayerController>(OldPC);
  auto* New = Cast<ACustomQuarbeltPlayerController>(NewPC);
  if (Old && New && !Old->IsActorBeingDestroyed() && !New->IsActorBeingDestroyed()) New->SetPlayerIndex(Old->GetPlayerIndex());
}

// Fills the list once. It stays empty while there is no world or no start in it, which is why
// RetrieveFreePlayerStart calls this again before each search.
void ACustomGameMode::InitPlayerStarts() {
  if (!CachedPlayerStarts.empty()) return;
  UWorld* W = GetWorld();
  if (!W) return;
  for (APlayerStart* S : W->GetActorsOfClass<APlayerStart>()) CachedPlayerStarts.push_back(S);
}

AActor* ACustomGameMode::ChoosePlayerStart_Implementation(AController* Player) { return RetrieveFreePlayerStart(Player); }

AActor* ACustomGameMode::RetrieveFreePlayerStart(AController* Player) {
  InitPlayerStarts();
  for (size_t i = 0; i < CachedPlayerStarts.size(); ++i) {
    APlayerStart* S = CachedPlayerStarts[i].Get();
    if (!S || HasUsedTag(S)) continue;
    S->Tags.push_back(UsedTag);
    // The controller is told the position in the cached list, not how many starts are in use.
    if (auto* PC = Cast<ACustomQuarbeltPlayerController>(Player); PC && !PC->IsActorBeingDestroyed())
      PC->OnFreePlayerStartTaken(int32(i));
    return S;
  }
  if (CachedPlayerStarts.empty()) return nullptr;
  // Every start is taken, so all marks are cleared and the round begins again. With two starts,
  // the third player gets the first one; only that one is tagged again, so the fourth gets the
  // second.
  for (auto& S : CachedPlayerStarts)
    if (S) std::erase(S->Tags, UsedTag);
  APlayerStart* First = CachedPlayerStarts.front().Get();
  if (First) First->Tags.push_back(UsedTag);
  return First;
}

void ACustomGameMode::TravelToMap(std::string URL) {
  if (URL.empty()) return;
  if (UWorld* W = GetWorld()) FGameTravel::ServerTravel(W, URL, /*bAbsolute=*/true);
}

QB_IMPLEMENT_CLASS(ACustomGameMode, QB_PACKAGE_GAME, CLASS_None) {
  C.Property("dinoGameInstance", &ThisClass::dinoGameInstance, CPF_None);
  C.Property("PartyPlayerMax", &ThisClass::PartyPlayerMax, CPF_Edit);
  C.Function("AllPlayerIsReady").Pure();
  C.Server("SetDinoGameMode", &ThisClass::SetDinoGameMode_Implementation);
}

QB_IMPLEMENT_CLASS(AQuarbeltGameModeBase, QB_PACKAGE_GAME, CLASS_None) {}
