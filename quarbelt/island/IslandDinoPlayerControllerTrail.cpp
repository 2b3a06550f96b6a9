// The island controller's navigation trail and debug facilities.
//
// Trail: a key on the owning client asks the server for a path to a landmark;
// the server finds it on its navigation mesh and sends the points back; the
// owning client lays them on its character's spline and plays a timeline that
// spawns one sparkle per update along it. Nothing of it is replicated.
#include "engine/gameframework/GameplayStatics.h"
#include "engine/navigation/NavigationSystem.h"
#include "quarbelt/framework/stats/DinoUpgradesSubsystem.h"
#include "quarbelt/island/Consumables.h"
#include "quarbelt/island/IslandDinoCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameMode.h"
#include "quarbelt/island/IslandPlayerState.h"
#include "quarbelt/island/ResourceElementManagerSubsystem.h"

namespace {
// Gives null both for a missing player state and for one IsValid rejects, so the callers need a
// single null test.
AIslandPlayerState* IslandPlayerStateOf(const APlayerController& PC) {
  auto* PS = PC.GetPlayerState<AIslandPlayerState>();
  return IsValid(PS) ? PS : nullptr;
}

// Gives null while there is no engine object. The callers test the result before looking anything
// up in it.
template <class T>
T* Catalogue() {
  return GEngine ? GEngine->GetEngineSubsystem<T>() : nullptr;
}

// An actor without a root component gives the default vector, the value GenerateNavSpline compares
// with to give up on a path.
FVector RootLocation(const AActor& A) {
  const USceneComponent* Root = A.GetRootComponent();
  return Root ? Root->GetComponentLocation() : FVector();
}
}  // namespace

AIslandDinoPlayerController::AIslandDinoPlayerController() {
  // The tick advances the trail's timeline.
  PrimaryActorTick.bCanEverTick = true;
  // The timeline's length follows the last key of its curve, so GenerateNavPath's play rate scales
  // the curve's own time.
  NavTrailTimeline.SetTimelineLengthMode(ETimelineLengthMode::TL_LastKeyFrame);
}

void AIslandDinoPlayerController::Tick(float DeltaSeconds) {
  Super::Tick(DeltaSeconds);
  NavTrailTimeline.TickTimeline(DeltaSeconds);
}

// Without a curve no track is added: the timeline can still be played, but TimeLineProgress is not
// called from it and no sparkle appears.
void AIslandDinoPlayerController::SetupNavTrailTimeline() {
  UCurveFloat* Curve = GetValid(CurveFloat);
  if (!Curve) return;
  FOnTimelineFloat Progress;
  Progress.BindUObject(this, &ThisClass::TimeLineProgress);
  NavTrailTimeline.AddInterpFloat(Curve, Progress, "TimeLineProgress");
}

void AIslandDinoPlayerController::BindTrailAndDebugInput(UInputComponent& IC) {
  const std::pair<const char*, eNavRefPoint> TrailKeys[] = {{"ShowPathSpawn", eNavRefPoint::SPAWN},
                                                            {"ShowPathForest", eNavRefPoint::FOREST},
                                                            {"ShowPathIce", eNavRefPoint::ICE},
                                                            {"ShowPathVolcano", eNavRefPoint::VOLCANO}};
  for (const auto& [Action, Point] : TrailKeys) {
    const eNavRefPoint RefPoint = Point;  // a structured binding cannot be captured by every compiler
    // RefPoint is captured by value, so each key keeps its own landmark after the local table is
    // gone.
    IC.BindActionLambda(FName(Action), IE_Pressed, this, [this, RefPoint] { ShowNavigationTrail(RefPoint); });
  }
  IC.BindAction("DebugGame1", IE_Pressed, this, &ThisClass::DebugGame1);
  IC.BindAction("DebugGame2", IE_Pressed, this, &ThisClass::DebugGame2);
  IC.BindAction("DebugGame3", IE_Pressed, this, &ThisClass::DebugGame3);
  IC.BindAction("DebugGame4", IE_Pressed, this, &ThisClass::DebugGame4);
  IC.BindAction("DebugEndGame", IE_Pressed, this, &ThisClass::DebugEndGame);
  // The test quick-time event takes the same input as a harvest's, and
  // "MenuBack" takes it off the screen.
  BindQTEInput(IC, this, [this] { return GetDebugQTEWidget(); });
  // Closing the test this way does not pass through OnDebugQTEFinish. Clearing the pointer here is
  // what lets DebugStartQTE run again, since it refuses while a valid test widget is held.
  IC.BindActionLambda("MenuBack", IE_Pressed, this, [this] {
    if (UQTEWidget* W = GetDebugQTEWidget()) W->RemoveFromParent();
    DebugQTEWidget = nullptr;
  });
}

// ---- trail ---------------------------------------------------------------------

void AIslandDinoPlayerController::ShowNavigationTrail(eNavRefPoint RefPoint) {
  // Hiding needs no path: the same key hides the shown trail at once, also
  // where the server could find no new path from here.
  if (IsVisible && RefPoint == CurrentNavRefPoint) {
    // Both conditions of GenerateNavPath's hiding branch hold here, so this call removes the
    // sparkles and stops the timeline without asking the server.
    GenerateNavPath(RefPoint);
    return;
  }
  // Nothing changes on screen yet. A trail to another landmark stays up until the new points
  // arrive in GetPathNavTrail_Implementation.
  methodeServ(RefPoint);
}

// DescribeTrailAndDebug registers this as a server call, so a key press on the owning client ends
// in GenerateNavSpline on the server.
void AIslandDinoPlayerController::methodeServ(eNavRefPoint RefPoint) { QB_REMOTE(methodeServ, RefPoint); }
void AIslandDinoPlayerController::methodeServ_Implementation(eNavRefPoint RefPoint) { GenerateNavSpline(RefPoint); }

// Runs on the server for the possessed dinosaur. Each early return sends nothing back, so the
// client keeps whatever trail it has.
void AIslandDinoPlayerController::GenerateNavSpline(eNavRefPoint RefPoint) {
  AIslandDinoCharacter* Dino = GetIslandPawn();
  UWorld* W = GetWorld();
  if (!Dino || !W) return;
  const FVector Start = RootLocation(*Dino);
  FVector Goal;
  // NONE names no landmark: Goal stays at its default and the zero test below ends the request.
  if (RefPoint != eNavRefPoint::NONE) {
    UClass* LandmarkClass = ANavigationRefPoint::ClassFor(RefPoint);
    AActor* Landmark = LandmarkClass ? UGameplayStatics::GetActorOfClass(this, LandmarkClass) : nullptr;
    if (!IsValid(Landmark)) return;
    Goal = RootLocation(*Landmark);
  }
  const FVector Zero;
  // A zero vector stands for "no position", so a landmark exactly at the world origin gets no
  // trail either. The test has to come before the offset below: a missing goal would otherwise
  // become (500, 0, 0) and pass as a real place.
  if (Start == Zero || Goal == Zero) return;
  // The trail ends beside the landmark, not inside it.
  Goal.X += 500.f;
  UNavigationPath* Path = UNavigationSystemV1::FindPathToLocationSynchronously(W, Start, Goal);
  if (!Path) return;
  // The points may be empty when no way was found; the receiving side drops such an answer.
  // RefPoint travels along so that the client knows which landmark the points lead to.
  GetPathNavTrail(Path->PathPoints, Dino, RefPoint);
}

void AIslandDinoPlayerController::GetPathNavTrail(const std::vector<FVector>& Points, AIslandDinoCharacter* Dino,
                                                  eNavRefPoint RefPoint) {
  QB_REMOTE(GetPathNavTrail, Points, Dino, RefPoint);
}

void AIslandDinoPlayerController::GetPathNavTrail_Implementation(std::vector<FVector> Points,
                                                                 TObjectPtr<AIslandDinoCharacter> Dino,
                                                                 eNavRefPoint RefPoint) {
  if (Points.empty()) return;  // no way there from here: the trail stays as it is
  AIslandDinoCharacter* Char = GetValid(Dino);
  USplineComponent* Spline = Char ? GetValid(Char->navigationSpline) : nullptr;
  // The character arrives as a call argument and may not be valid on this client, in which case
  // the answer is dropped and the trail state is left alone.
  if (!Spline) return;
  // Old points must go first, or the new path would be appended to the previous one. The path is
  // made of world positions, hence the world space below.
  Spline->ClearSplinePoints();
  for (const FVector& P : Points) Spline->AddSplinePoint(P, ESplineCoordinateSpace::World);
  // Comes after the spline is filled, because the timeline started here reads its sparkle
  // positions from that spline.
  GenerateNavPath(RefPoint);
}

// Works as a switch on IsVisible and CurrentNavRefPoint: it shows a hidden trail, hides the one
// already shown for RefPoint, or restarts for another landmark. Two quick presses of one key can
// both reach the server before the first answer; the first answer then shows the trail and the
// second hides it. The timeline running out does not clear IsVisible here, so the next press of
// that key still hides.
void AIslandDinoPlayerController::GenerateNavPath(eNavRefPoint RefPoint) {
  // With the default 2.5 the rate is 1 / 2.5 = 0.4, so a curve whose last key is at 1 second plays
  // in 2.5 seconds. A duration of zero or less leaves the rate as it was and avoids dividing by
  // zero.
  if (NavTrailDuration > 0.f) NavTrailTimeline.SetPlayRate(1.f / NavTrailDuration);
  if (!IsVisible) {
    NavTrailTimeline.Stop();
    NavTrailTimeline.PlayFromStart();
    CurrentNavRefPoint = RefPoint;
    IsVisible = true;
  } else if (RefPoint == CurrentNavRefPoint) {
    DestroyNavTrailSparkles();
    NavTrailTimeline.Stop();
    IsVisible = false;
  } else {
    // The old sparkles lie along the previous path, so they are removed before the timeline starts
    // laying new ones.
    DestroyNavTrailSparkles();
    NavTrailTimeline.Stop();
    NavTrailTimeline.PlayFromStart();
    CurrentNavRefPoint = RefPoint;
  }
}

// Entries may be null or already on their way out, so those are skipped. The list is emptied in
// either case, ready for the next trail.
void AIslandDinoPlayerController::DestroyNavTrailSparkles() {
  for (const TObjectPtr<AActor>& S : NavTrailSparkles)
    if (AActor* A = S.Get(); A && !A->IsActorBeingDestroyed()) A->Destroy();
  NavTrailSparkles.clear();
}

// Called by the timeline with the curve's value, used as a fraction of the spline's length: 0.5 on
// a 2000 unit path puts a sparkle 1000 units along. The number of sparkles follows the tick rate:
// 60 ticks a second over 2.5 seconds leave about 150.
void AIslandDinoPlayerController::TimeLineProgress(float Value) {
  AIslandDinoCharacter* Dino = GetIslandPawn();
  UWorld* W = GetWorld();
  USplineComponent* Spline = Dino ? GetValid(Dino->navigationSpline) : nullptr;
  UClass* SparkleClass = SparkleNavigationCLass.Get();
  // If the pawn or its spline goes away while the trail plays, updates just spawn nothing. The
  // class is an editable setting, so its type is checked before spawning.
  if (!Spline || !W || !SparkleClass || !SparkleClass->IsChildOf(ASparkleNavigation::StaticClass())) return;
  const FVector Where =
      Spline->GetLocationAtDistanceAlongSpline(Spline->GetSplineLength() * Value, ESplineCoordinateSpace::World);
  // Sparkles are recorded so that DestroyNavTrailSparkles can find them; a failed spawn adds no
  // entry.
  if (AActor* Sparkle = W->SpawnActor<ASparkleNavigation>(SparkleClass, Where, FRotator()))
    NavTrailSparkles.emplace_back(Sparkle);
}

// ---- console commands --------------------------------------------------------------

void AIslandDinoPlayerController::DebugAddAllResource(int32 Count) {
  AIslandPlayerState* PS = IslandPlayerStateOf(*this);
  auto* Resources = Catalogue<UResourceElementManagerSubsystem>();
  if (!PS || !Resources) return;
  // Makes one server call per catalogue id, and Count applies to each resource rather than being
  // shared out: 10 means 10 of each.
  for (const std::string& Id : Resources->GetAllResourceElementsIds()) PS->ServerAddResourceById(Id, Count);
}

// Each command hands on the catalogue's own id, whatever the case typed: the
// player state and the tasks compare stored ids exactly.
void AIslandDinoPlayerController::DebugAddConsumable(std::string ConsumableId) {
  AIslandPlayerState* PS = IslandPlayerStateOf(*this);
  auto* Consumables = Catalogue<UConsumableDefinitionManagerSubsystem>();
  UConsumableDefinition* Def = Consumables ? Consumables->GetConsumableDefinitionById(ConsumableId) : nullptr;
  // Def can be set only when the catalogue was found, so testing Def also covers the use of
  // Consumables.
  if (PS && Def) PS->ServerChangeConsumable(Consumables->GetConsumableId(Def));
}

void AIslandDinoPlayerController::DebugAddEnergy(int32 Count) {
  if (AIslandPlayerState* PS = IslandPlayerStateOf(*this)) PS->ServerAddEnergy(Count);
}

void AIslandDinoPlayerController::DebugAddResource(std::string ResourceId, int32 Count) {
  AIslandPlayerState* PS = IslandPlayerStateOf(*this);
  auto* Resources = Catalogue<UResourceElementManagerSubsystem>();
  UResourceElement* Element = Resources ? Resources->GetResourceElementById(ResourceId) : nullptr;
  // An unknown id leaves Element null and the command does nothing. As above, a non-null Element
  // implies that Resources is there.
  if (PS && Element) PS->ServerAddResourceById(Resources->GetResourceId(Element), Count);
}

void AIslandDinoPlayerController::DebugAddUpgrade(std::string UpgradeId, EUpgradeTier tier) {
  AIslandPlayerState* PS = IslandPlayerStateOf(*this);
  auto* Upgrades = Catalogue<UDinoUpgradesSubsystem>();
  UDinoUpgradeDefinition* Def = Upgrades ? Upgrades->GetDefinitionById(UpgradeId) : nullptr;
  // Def also stands for Upgrades here, which is used again below to read the stored id.
  if (!PS || !Def) return;
  FDinoUpgrade U;
  U.UpgradeId = Upgrades->GetDefinitionId(Def);
  U.CurrentTier = tier;
  PS->ServerAddUpgrade(U);
}

// A harvest's quick-time event needs a harvestable (for the companion, its
// tool and the widget), so the test one is played here alone: shown and
// started at once on this screen, taken off when it finishes, and nothing is
// asked of the server.
void AIslandDinoPlayerController::DebugStartQTE() {
  UClass* WidgetClass = DebugQTEWidgetClass.Get();
  // Refused during a harvest, whose event takes the same input, and while an earlier test is still
  // held. The class check comes before creation because the setting may be empty.
  if (!IsLocalController() || bIsHarvesting || GetDebugQTEWidget() || !WidgetClass ||
      !WidgetClass->IsChildOf(UQTEWidget::StaticClass()))
    return;
  auto* W = Cast<UQTEWidget>(UUserWidget::CreateWidgetInstance(*this, WidgetClass));
  if (!W) return;
  // The pointer and the finish handler are set before StartQTE, so that input reaches the widget
  // and even an immediate finish is handled.
  DebugQTEWidget = W;
  W->OnQTEFinish.AddUniqueDynamic(this, &ThisClass::OnDebugQTEFinish);
  W->InitQTE();
  W->AddToViewport(0);
  W->StartQTE();
}

void AIslandDinoPlayerController::OnDebugQTEFinish(EQTEResult QTEResult) {
  QB_LOG(Island, Log, "{}: test quick-time event {}", GetName(),
         QTEResult == EQTEResult::qteSuccess ? "succeeded" : "failed");
  // Tolerates a widget that is already gone. Clearing the pointer allows the next test to start.
  if (UQTEWidget* W = GetDebugQTEWidget()) W->RemoveFromParent();
  DebugQTEWidget = nullptr;
}

// ---- debug keys ------------------------------------------------------------------

void AIslandDinoPlayerController::DebugEndGame() {
  if (auto* GM = Cast<AIslandGameMode>(UGameplayStatics::GetGameMode(this))) GM->EndMatch();
}

void AIslandDinoPlayerController::DebugPlayMiniGame(FName Row) {
  UWorld* W = GetWorld();
  auto* GM = W ? Cast<AIslandGameMode>(W->GetAuthGameMode()) : nullptr;
  if (!GM) return;
  // Both fields are set before EndDay, so the fixed row and the switched-off random choice are in
  // place when it runs.
  GM->isRandomMiniGame = false;
  GM->rowMiniGame = Row;
  GM->EndDay();
}

void AIslandDinoPlayerController::DebugGame1() { DebugPlayMiniGame("dodocatch"); }
void AIslandDinoPlayerController::DebugGame2() { DebugPlayMiniGame("glaglaski"); }
void AIslandDinoPlayerController::DebugGame3() { DebugPlayMiniGame("rythmeGame"); }
void AIslandDinoPlayerController::DebugGame4() { DebugPlayMiniGame("papilloncatch"); }

// Names the trail and debug members for the engine. CPF_Edit marks the curve, the sparkle class
// and the test widget class as settings; the other properties here are running state. The Server
// and Client entries give the path request and its answer their directions, and the Console
// entries make the commands typeable.
void AIslandDinoPlayerController::DescribeTrailAndDebug(FClassBuilder<AIslandDinoPlayerController>& C) {
  C.Property("navSplineMeshes", &ThisClass::navSplineMeshes, CPF_None);
  C.Property("IsVisible", &ThisClass::IsVisible, CPF_None);
  C.Property("CurveFloat", &ThisClass::CurveFloat, CPF_Edit);
  C.Property("StartLoc", &ThisClass::StartLoc, CPF_None);
  C.Property("EndLoc", &ThisClass::EndLoc, CPF_None);
  C.Property("SparkleNavigationCLass", &ThisClass::SparkleNavigationCLass, CPF_Edit);
  C.Property("CurrentNavRefPoint", &ThisClass::CurrentNavRefPoint, CPF_None);
  C.Property("NavTrailSparkles", &ThisClass::NavTrailSparkles, CPF_None);
  C.Property("NavTrailDuration", &ThisClass::NavTrailDuration, CPF_None);
  C.Property("DebugQTEWidgetClass", &ThisClass::DebugQTEWidgetClass, CPF_Edit);
  C.Property("DebugQTEWidget", &ThisClass::DebugQTEWidget, CPF_None);
  C.Function("ShowNavigationTrail");
  C.Server("methodeServ", &ThisClass::methodeServ_Implementation);
  C.Function("GenerateNavSpline");
  C.Client("GetPathNavTrail", &ThisClass::GetPathNavTrail_Implementation);
  C.Function("GenerateNavPath");
  C.Function("TimeLineProgress");
  C.Function("OnDebugQTEFinish");
  C.Console("DebugAddAllResource", &ThisClass::DebugAddAllResource);
  C.Console("DebugAddConsumable", &ThisClass::DebugAddConsumable);
  C.Console("DebugAddEnergy", &ThisClass::DebugAddEnergy);
  C.Console("DebugAddResource", &ThisClass::DebugAddResource);
  C.Console("DebugAddUpgrade", &ThisClass::DebugAddUpgrade);
  C.Console("DebugDisplayConsumableIds", &ThisClass::DebugDisplayConsumableIds);
  C.Console("DebugDisplayResourceIds", &ThisClass::DebugDisplayResourceIds);
  C.Console("DebugDisplayUpgradesIds", &ThisClass::DebugDisplayUpgradesIds);
  C.Console("DebugStartQTE", &ThisClass::DebugStartQTE);
  for (const char* Key : {"DebugEndGame", "DebugGame1", "DebugGame2", "DebugGame3", "DebugGame4"}) C.Function(Key);
}
