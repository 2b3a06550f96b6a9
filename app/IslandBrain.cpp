#include "app/IslandBrain.h"

#include <algorithm>
#include <cmath>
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
#include "quarbelt/island/IslandTaskComputer.h"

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
// A node another dinosaur stands this near, this much nearer than us, is theirs.
constexpr float NodeTakenWithin = 400.f, NodeLead = 50.f;
// The pace reckoned for the way home before the day ends, and the time spared for the store.
constexpr float HomeSpeed = 700.f, HomeSpare = 1.f;
// About what a quick-time event and its drop take.
constexpr float HarvestSeconds = 4.f;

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
  AIslandInteractible* Target = ChooseTarget(Now, W, *GS, *PS, Dino, Goal);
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
                                                const AActor& Me, EGoal& Goal) {
  const FVector From = Me.GetActorLocation();
  const std::vector<AIslandHarvestable*> Nodes = ActorsOf<AIslandHarvestable>(W);
  std::map<std::string, int> Offered;
  for (AIslandHarvestable* H : Nodes)
    if (H->HasHarvestLeft()) Offered[ResourceIdOf(*H)] += H->GetRemainingHarvestCount();
  // What lies on the ground is on offer too: a node that has given it may not have another.
  const std::vector<AIslandResourceDrop*> Drops = ActorsOf<AIslandResourceDrop>(W);
  for (AIslandResourceDrop* D : Drops)
    if (!D->IsPickedUp()) ++Offered[ResourceIdOf(D->ResourceElement.Get())];
  std::map<std::string, int> Carried;
  for (const std::string& Id : PS.GetCarriedResource()) ++Carried[Id];

  const std::vector<AIslandResourceContainer*> Containers = ActorsOf<AIslandResourceContainer>(W);
  const bool bHasStore = !Containers.empty();
  // An affordable task first; else the one that lacks least of what the island offers.
  std::map<std::string, int> Lacking;
  int Least = std::numeric_limits<int>::max();
  for (const FDeliveryTask& T : GS.GetAvailableDeliveryTasks()) {
    const EClaimTaskResult R = GS.CheckClaimTask(T.Id, &PS);
    // What is carried is stored first: the container is on the way, and a day's end loses it.
    if (R == EClaimTaskResult::OK && Now >= NextClaimAt && (PS.GetCarriedResource().empty() || !bHasStore)) {
      // Claims go through the task window, which the island's task computer opens.
      Goal = EGoal::Claim;
      AIslandTaskComputer* Computer = Nearest(ActorsOf<AIslandTaskComputer>(W), From, [](auto&) { return true; });
      if (Computer) Note("computer", "players: each claims at the task computer");
      return Computer;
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
  AIslandResourceContainer* Store = Nearest(Containers, From, [](auto&) { return true; });
  if (!Store) Note("container", "players: no container on this island; what they carry stays with them");
  // What is carried when the day ends is not stored: home in time, at a walk.
  const bool bDayEnding = Store && GS.GetTimer() < FVector::Dist2D(From, Store->GetActorLocation()) / HomeSpeed + HomeSpare;
  if (!Carried.empty() && Store && (!bRoom || Lacking.empty() || bDayEnding)) {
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
    // A node another dinosaur has (nearly) reached first is left to it while
    // another will do, so players who want the same thing spread over the nodes.
    std::vector<FVector> Others;
    for (AIslandDinoCharacter* D : ActorsOf<AIslandDinoCharacter>(W))
      if (D != &Me) Others.push_back(D->GetActorLocation());
    auto Theirs = [&](const AIslandHarvestable& H) {
      const float Mine = FVector::Dist2D(From, H.GetActorLocation());
      return std::any_of(Others.begin(), Others.end(), [&](const FVector& O) {
        const float TheirsAt = FVector::Dist2D(O, H.GetActorLocation());
        return TheirsAt < NodeTakenWithin && TheirsAt + NodeLead < Mine;
      });
    };
    // A harvest the day leaves no time to bring home is not begun.
    auto InTime = [&](const AActor& To) {
      if (!Store) return true;
      const FVector At = To.GetActorLocation();
      return GS.GetTimer() > (FVector::Dist2D(From, At) + FVector::Dist2D(At, Store->GetActorLocation())) / HomeSpeed +
                                 HarvestSeconds + HomeSpare;
    };
    auto Wanted = [&](AIslandHarvestable& H) { return H.HasHarvestLeft() && Needed(ResourceIdOf(H)) && InTime(H); };
    AIslandHarvestable* H = Nearest(Nodes, From, [&](AIslandHarvestable& H) { return Wanted(H) && !Theirs(H); });
    if (!H) H = Nearest(Nodes, From, Wanted);
    if (H) {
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
  // The host's world has its navigation mesh; a client's has none, so its
  // player builds one of its own from what that machine has loaded.
  UNavigationSystemV1* Nav = UNavigationSystemV1::GetCurrent(&W);
  if (!Nav && !bTriedOwnNav) {
    bTriedOwnNav = true;
    OwnNav = UNavigationSystemV1::BuildDetached(&W);
  }
  if (!Nav) Nav = OwnNav.Get();
  if (UNavigationPath* Path = Nav ? Nav->FindPath(From, To) : nullptr; Path && Path->IsValid()) {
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
  // The stick moves along the island camera's view, flattened but not made
  // unit again: a camera looking almost straight down leaves "forward" short,
  // so the forward push grows to match and the walk goes where it should.
  UCameraComponent* Cam = Dino.GetCameraComp();
  FVector F = Cam ? Cam->GetForwardVector() : FVector(1, 0, 0), R = Cam ? Cam->GetRightVector() : FVector(0, 1, 0);
  F.Z = R.Z = 0;
  const float FLen = F.Size(), RLen = R.Size();
  if (FLen < 1.e-4f || RLen < 1.e-4f) return;
  float Y = FVector::DotProduct(Dir, F) / (FLen * FLen), X = FVector::DotProduct(Dir, R) / (RLen * RLen);
  if (const float Most = FMath::Max(std::abs(X), std::abs(Y)); Most > 1.f) X /= Most, Y /= Most;
  Input.SetKey(StickY, Y);
  Input.SetKey(StickX, X);
}
