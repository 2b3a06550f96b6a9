#include "app/IslandBrain.h"

#include <algorithm>
#include <limits>
#include <map>

#include "content/Blueprints/HarvestContentClasses.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/input/InputComponent.h"
#include "engine/navigation/NavigationPath.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/ui/UserWidget.h"
#include "quarbelt/island/DeliveryTaskWidgets.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/CinematicEndActor.h"
#include "quarbelt/island/IslandDinoHUD.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandHarvestable.h"
#include "quarbelt/island/IslandInteractorComponent.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/IslandResourceContainer.h"
#include "quarbelt/island/IslandResourceDrop.h"

namespace {
// Keys of the default input mappings: the left stick walks, E acts, F2 opens the task window.
const FName StickY("Gamepad_LeftY"), StickX("Gamepad_LeftX"), ActKey("E"), TasksKey("F2"), AcceptKey("Enter");
// Close enough to a path point to head for the next one.
constexpr float WaypointReach = 60.f;
// A press waits this long for its answer before the next one (a bad link's round trip and more).
constexpr double PressEvery = 0.5;
// Moved less than this in StuckCheckEvery seconds: stuck, sidestep a moment.
constexpr float StuckDistance = 30.f;
constexpr double StuckCheckEvery = 0.75, SidestepFor = 0.8;
constexpr double SettleSeconds = 1.0;

std::string ResourceIdOf(const UResourceElement* E) {
  auto* Catalogue = GEngine ? GEngine->GetEngineSubsystem<UResourceElementManagerSubsystem>() : nullptr;
  return Catalogue && E ? Catalogue->GetResourceId(E) : std::string();
}

// What a node throws, from its drop class's defaults (content names the element of each kind).
std::string ResourceIdOf(const AIslandHarvestable& H) {
  UClass* C = H.DroppedResourceClass.Get();
  auto* Drop = C && C->IsChildOf(AIslandResourceDrop::StaticClass()) ? C->GetDefaultObject<AIslandResourceDrop>() : nullptr;
  if (!Drop) return {};
  if (UResourceElement* E = Drop->ResourceElement.Get()) return ResourceIdOf(E);
  auto* Kind = Cast<ABP_ResourceDrop>(Drop);
  const char* Path = Kind ? Kind->ElementPath() : nullptr;
  return Path ? ResourceIdOf(LoadObject<UResourceElement>(Path)) : std::string();
}

int CountOf(const std::map<std::string, int>& M, const std::string& Id) {
  auto It = M.find(Id);
  return It == M.end() ? 0 : It->second;
}

template <class T>
std::vector<T*> ActorsOf(UWorld& W) {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(&W, T::StaticClass(), Found);
  std::vector<T*> Out;
  for (AActor* A : Found)
    if (auto* X = Cast<T>(A); IsValid(X) && !X->IsActorBeingDestroyed()) Out.push_back(X);
  return Out;
}

template <class T, class Pred>
T* Nearest(const std::vector<T*>& Of, const FVector& From, Pred Wanted) {
  T* Best = nullptr;
  float BestD = std::numeric_limits<float>::max();
  for (T* A : Of)
    if (Wanted(*A))
      if (const float D = FVector::DistSquared(From, A->GetActorLocation()); D < BestD) Best = A, BestD = D;
  return Best;
}
}  // namespace

FIslandBrain::FIslandBrain(FScriptedInputSource& Input, int Seat,
                           std::function<void(const std::string&, const std::string&)> Note)
    : Input(Input), Seat(Seat), Note(std::move(Note)) {}

void FIslandBrain::Think(double Now, UWorld& W, AIslandDinoPlayerController& PC, AIslandDinoCharacter& Dino) {
  auto* GS = Cast<AIslandGameState>(W.GetGameState());
  auto* PS = PC.GetPlayerState<AIslandPlayerState>();
  if (!GS || !PS || GS->GetMatchState() != MatchState::InProgress) return;
  // The island's own widgets come up first; a window opened before them would lie beneath.
  if (!bStarted) NextClaimAt = Now + SettleSeconds, bStarted = true;
  if (UseTaskWindow(Now, PC)) return;
  // A harvest under way: play its event, and nothing else.
  if (UQTEWidget* Q = PC.GetCurrentQTEWidget(); Q || PC.bIsHarvesting) {
    if (!bWasHarvesting) QTE.Reset();
    bWasHarvesting = true;
    if (Q && Q->IsRunning()) QTE.Play(*Q, Input);
    return;
  }
  if (bWasHarvesting) NextPressAt = Now + PressEvery;  // the drop is still in the air
  bWasHarvesting = false;
  EGoal Goal = EGoal::None;
  AIslandInteractible* Target = ChooseTarget(Now, W, *GS, *PS, Dino.GetActorLocation(), Goal);
  if (Goal == EGoal::Claim && !Target) {
    // No task computer on this island: the window opens from its key.
    Note("computer", "players: no task computer on this island; they open the task window where they stand");
    if (Now >= NextClaimAt) {
      Input.Press(TasksKey);
      NextClaimAt = Now + PressEvery;
    }
    return;
  }
  if (!Target) return;
  if (Target->GetIsInRangeOfLocalPlayer()) {
    Interact(Now);
    return;
  }
  WalkTo(Now, W, Dino, Target->GetActorLocation());
}

AIslandInteractible* FIslandBrain::ChooseTarget(double Now, UWorld& W, AIslandGameState& GS, AIslandPlayerState& PS,
                                                const FVector& From, EGoal& Goal) {
  const std::vector<AIslandHarvestable*> Nodes = ActorsOf<AIslandHarvestable>(W);
  std::map<std::string, int> Offered;
  for (AIslandHarvestable* H : Nodes)
    if (H->HasHarvestLeft()) Offered[ResourceIdOf(*H)] += H->GetRemainingHarvestCount();
  // What lies on the ground is on offer too, once a node has run dry.
  const std::vector<AIslandResourceDrop*> Drops = ActorsOf<AIslandResourceDrop>(W);
  for (AIslandResourceDrop* D : Drops)
    if (!D->IsPickedUp()) ++Offered[ResourceIdOf(D->ResourceElement.Get())];
  std::map<std::string, int> Carried;
  for (const std::string& Id : PS.GetCarriedResource()) ++Carried[Id];

  // An affordable task first; else the one that lacks least of what the island offers.
  std::map<std::string, int> Lacking;
  int Least = std::numeric_limits<int>::max();
  for (const FDeliveryTask& T : GS.GetAvailableDeliveryTasks()) {
    const EClaimTaskResult R = GS.CheckClaimTask(T.Id, &PS);
    if (R == EClaimTaskResult::OK && Now >= NextClaimAt) {
      Goal = EGoal::Claim;
      return nullptr;
    }
    if (R != EClaimTaskResult::NotEnoughResources) continue;
    std::map<std::string, int> L;
    int Sum = 0;
    bool bReachable = true;
    for (const FResourceCount& C : T.ResourcesAsked) {
      const int Short = C.Count - PS.GetStoredResourceCount(C.ResourceElementId) - CountOf(Carried, C.ResourceElementId);
      if (Short <= 0) continue;
      bReachable &= CountOf(Offered, C.ResourceElementId) >= Short;
      L[C.ResourceElementId] = Short;
      Sum += Short;
    }
    if (bReachable && Sum < Least) Least = Sum, Lacking = L;
  }
  const bool bRoom = PS.HasFreeInventorySlot();
  const std::vector<AIslandResourceContainer*> Containers = ActorsOf<AIslandResourceContainer>(W);
  AIslandResourceContainer* Store = Nearest(Containers, From, [](auto&) { return true; });
  if (!Store) Note("container", "players: no container on this island; what they carry stays with them");
  if (!Carried.empty() && Store && (!bRoom || Lacking.empty())) {
    Goal = EGoal::Deposit;
    return Store;
  }
  if (bRoom) {
    auto Needed = [&](const std::string& Id) { return Lacking.count(Id) > 0; };
    if (AIslandResourceDrop* D = Nearest(Drops, From, [&](AIslandResourceDrop& D) {
          return !D.IsSpawning() && !D.IsPickedUp() && Needed(ResourceIdOf(D.ResourceElement.Get()));
        })) {
      Goal = EGoal::PickUp;
      return D;
    }
    // A node someone else is harvesting is busy for seconds: another one first.
    auto Free = [&](bool bBusyToo) {
      return Nearest(Nodes, From, [&](AIslandHarvestable& H) {
        return H.HasHarvestLeft() && (bBusyToo || !H.isBeingHarvested) && Needed(ResourceIdOf(H));
      });
    };
    if (AIslandHarvestable* H = Free(false) ? Free(false) : Free(true)) {
      Goal = EGoal::Harvest;
      return H;
    }
  }
  if (Nodes.empty()) Note("harvest", "players: nothing to harvest on this island; harvesting skipped");
  if (!Carried.empty() && Store) {
    Goal = EGoal::Deposit;
    return Store;
  }
  return nullptr;
}

bool FIslandBrain::UseTaskWindow(double Now, AIslandDinoPlayerController& PC) {
  auto* HUD = Cast<AIslandDinoHUD>(PC.GetHUD());
  UIslandDeliveryTasksWidget* Window = HUD ? GetValid(HUD->IslandDeliveryTasksWidget) : nullptr;
  if (!Window || !Window->IsInViewport()) {
    WindowOpenedAt = -1;
    return false;
  }
  if (WindowOpenedAt < 0) WindowOpenedAt = Now;
  UWorld* W = PC.GetWorld();
  FViewport& V = FViewport::For(W);
  // The first entry whose claim button says yes: focus it and press accept.
  // In the game state's order: the window's own index has no order of its own.
  auto* GS = W ? Cast<AIslandGameState>(W->GetGameState()) : nullptr;
  if (Now >= NextClaimAt && GS)
    for (const FDeliveryTask& T : GS->GetAvailableDeliveryTasks()) {
      auto It = Window->TasksWidgets.find(T.Id);
      UIslandTaskWidget* Entry = It == Window->TasksWidgets.end() ? nullptr : It->second.Get();
      if (Entry && Entry->CurrentClaimTaskResult == EClaimTaskResult::OK) {
        V.SetFocus(Entry);
        V.PressKey(AcceptKey);
        V.ReleaseKey(AcceptKey);
        // The claim takes a round trip; the entries refresh when it is back.
        NextClaimAt = Now + 2 * PressEvery;
        return true;
      }
    }
  // Nothing (more) to claim: close the window through its close button.
  if (Now < NextClaimAt) return true;
  if (auto* Close = Cast<UButton>(Window->GetWidgetFromName(FName("CloseButton")))) {
    const FWidgetRect& R = Close->GetRect();
    V.SetPointerPosition(R.X + R.Width * 0.5f, R.Y + R.Height * 0.5f);
    V.PressPointer();
    V.ReleasePointer();
  }
  if (Window->IsInViewport() && Now - WindowOpenedAt > 5.0)
    Note("close", "players: the task window would not close from its button");
  // The claims just sent are not back yet: no window again before they are.
  NextClaimAt = Now + 2 * PressEvery;
  return true;
}

void FIslandBrain::Interact(double Now) {
  if (Now < NextPressAt) return;
  Input.Press(ActKey);
  NextPressAt = Now + PressEvery;
}

void FIslandBrain::WalkTo(double Now, UWorld& W, AIslandDinoCharacter& Dino, const FVector& To) {
  const FVector From = Dino.GetActorLocation();
  if (Now - LastSpotAt >= StuckCheckEvery) {
    if (FVector::Dist2D(From, LastSpot) < StuckDistance && Now >= SidestepUntil) {
      // Back off and aside; the other side only after that side failed twice.
      SidestepUntil = Now + SidestepFor;
      if (++Sidesteps % 3 == 0) SidestepSign = -SidestepSign;
    }
    LastSpot = From;
    LastSpotAt = Now;
  }
  FVector Dir = To - From;
  // The host has the navigation mesh; a client heads straight on.
  if (UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(&W, From, To); Path && Path->IsValid()) {
    for (const FVector& P : Path->PathPoints)
      if (FVector::Dist2D(From, P) > WaypointReach) {
        Dir = P - From;
        break;
      }
  }
  Dir.Z = 0;
  Dir = Dir.GetSafeNormal();
  if (Now < SidestepUntil) Dir = (FVector(-Dir.Y * SidestepSign, Dir.X * SidestepSign, 0.f) - Dir * 0.5f).GetSafeNormal();
  SteerTowards(Dino, Dir);
}

void FIslandBrain::SteerTowards(AIslandDinoCharacter& Dino, FVector Dir) {
  if (Dir.IsZero()) return;
  // The stick moves along the island camera's view.
  UCameraComponent* Cam = Dino.GetCameraComp();
  FVector F = Cam ? Cam->GetForwardVector() : FVector(1, 0, 0), R = Cam ? Cam->GetRightVector() : FVector(0, 1, 0);
  F.Z = R.Z = 0;
  F = F.GetSafeNormal();
  R = R.GetSafeNormal();
  Input.SetKey(StickY, FVector::DotProduct(Dir, F));
  Input.SetKey(StickX, FVector::DotProduct(Dir, R));
}
