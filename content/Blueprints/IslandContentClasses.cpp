/*
 * Holds the island's defaults: the two game modes, the dinosaur, its controller and the things a
 * player can walk up to. Constructors choose classes, sizes and timings. Content such as effects,
 * sounds and curves is loaded in BeginPlay, only where nothing was set, and before
 * Super::BeginPlay so that the base class finds it there. The bell splits its work in two: the
 * server keeps a replicated count, and the clients' handler plays the sound.
 */
#include "content/Blueprints/IslandContentClasses.h"

#include "content/Blueprints/AIContentClasses.h"
#include "content/Blueprints/HarvestContentClasses.h"
#include "content/Blueprints/IslandHUDContentClasses.h"
#include "content/Blueprints/QTEContentClasses.h"
#include "engine/gameframework/GameplayStatics.h"
#include "quarbelt/framework/dinosaur/QuarbeltCharacter.h"
#include "quarbelt/island/IslandDinoPlayerController.h"
#include "quarbelt/island/IslandGameState.h"
#include "quarbelt/island/IslandPlayerState.h"

// The classes named here are this project's own where it has dressed one, and the plain island
// classes for the game state and the player state.
ABP_IslandGameMode::ABP_IslandGameMode() {
  GameStateClass = AIslandGameState::StaticClass();
  PlayerStateClass = AIslandPlayerState::StaticClass();
  PlayerControllerClass = ABP_IslandDinoPlayerController::StaticClass();
  DefaultPawnClass = ABP_IslandDinoCharacter::StaticClass();
  HUDClass = ABP_IslandDinoHUD::StaticClass();
  PartyPlayerMax = 4;
  DeliveryFactoryClass = UDefaultIslandDeliveryTaskFactory::StaticClass();
  TaskNameGeneratorClass = URandomTaskNameGenerator::StaticClass();
  DuringDayTimer = 180.f;
  DayEndTimer = 5.f;
  MaxDayCount = 5;
}

// Long enough days to try the economy with friends, and a short campaign.
ABP_DevIslandGameMode::ABP_DevIslandGameMode() {
  // The base constructor has already run, so only these three values change: 300, 3 and 3 in place
  // of 180, 5 and 5. Classes and the player limit stay as ABP_IslandGameMode set them.
  DuringDayTimer = 300.f;
  DayEndTimer = 3.f;
  MaxDayCount = 3;
}

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandGameMode, "BP_IslandGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_DevIslandGameMode, "BP_DevIslandGameMode", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

ABP_IslandDinoCharacter::ABP_IslandDinoCharacter() {
  // The zone is referred to by property name, not by pointer, so this text must keep matching the
  // name of the harvest trigger property.
  if (UIslandInteractorComponent* I = GetInteractorComp()) I->TriggerZoneReference.ComponentProperty = FName("HarvestTriggerZone");
}

// Both components are optional, and an asset one of them already has is left alone. The loads are
// synchronous, so the effect and the sound are ready when the base class starts.
void ABP_IslandDinoCharacter::BeginPlay() {
  // The stun's stars and sound, as the project dresses every island dinosaur.
  if (UNiagaraComponent* FX = GetStunFXComponent(); FX && !FX->GetAsset())
    FX->SetAsset(TSoftObjectPtr<UNiagaraSystem>(FSoftObjectPath("/Game/Art/FX/NS_StunStars.NS_StunStars")).LoadSynchronous());
  if (UAudioComponent* A = GetStunAudio(); A && !A->GetSound())
    A->SetSound(TSoftObjectPtr<USoundBase>(FSoftObjectPath("/Game/Art/Sounds/S_StunLoop.S_StunLoop")).LoadSynchronous());
  Super::BeginPlay();
}

ABP_IslandBell::ABP_IslandBell() {
  ToolTipText = "Ring";
  Mesh = CreateDefaultSubobject<UStaticMeshComponent>("Mesh");
  Mesh->SetupAttachment(GetRootComponent());
  RangeSphere = CreateDefaultSubobject<USphereComponent>("RangeSphere");
  RangeSphere->SetSphereRadius(60.f);
  // Overlaps without blocking, so a player can walk into the range.
  RangeSphere->SetCollisionProfileName(FName("OverlapAllDynamic"));
  RangeSphere->SetupAttachment(GetRootComponent());
}

// Adds to the replicated count only here, on the server; clients receive the number and must not
// change it themselves.
void ABP_IslandBell::OnInteractOnServer(AActor*) { ++TimesRung; }

void ABP_IslandBell::OnInteractOnClients(AActor*) {
  // RingSound gets no default in this class, so a bell that was given none rings silently but is
  // still counted.
  if (USoundBase* S = GetValid(RingSound)) UGameplayStatics::PlaySoundAtLocation(this, S, GetActorLocation());
}

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandDinoCharacter, "BP_IslandDinoCharacter", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(UWBP_InteractibleTooltip, "WBP_InteractibleTooltip", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
// The bell declares these members itself, so it registers them here. The three marked CPF_Edit can
// be edited; the count is registered as replicated instead, which is what carries it to the
// clients.
QB_IMPLEMENT_CLASS_NAMED(ABP_IslandBell, "BP_IslandBell", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("Mesh", &ThisClass::Mesh, CPF_Edit);
  C.Property("RangeSphere", &ThisClass::RangeSphere, CPF_Edit);
  C.Property("RingSound", &ThisClass::RingSound, CPF_Edit);
  C.Replicated("TimesRung", &ThisClass::TimesRung);
}

// Only class references are set here. The curve is an asset and waits for BeginPlay.
ABP_IslandDinoPlayerController::ABP_IslandDinoPlayerController() {
  QRBCompanionClass = ABP_CompanionPawn::StaticClass();  // the companion that comes to each harvest
  SparkleNavigationCLass = ABP_SparkleNavigation::StaticClass();
  DebugQTEWidgetClass = UWBP_ButtonMashingQTE::StaticClass();
}

void ABP_IslandDinoPlayerController::BeginPlay() {
  // Content is loaded by now; the timeline takes its curve in BeginPlay.
  if (!CurveFloat) CurveFloat = LoadObject<UCurveFloat>("/Game/Data/Curves/CF_NavTrail.CF_NavTrail");
  Super::BeginPlay();
}

// A sparkle without a system would show nothing, so one is loaded when the component has none; a
// system that was set earlier stays.
void ABP_SparkleNavigation::BeginPlay() {
  if (UNiagaraComponent* FX = GetSparkleComponent(); FX && !FX->GetAsset())
    FX->SetAsset(LoadObject<UNiagaraSystem>("/Game/Art/FX/NS_TrailSparkle.NS_TrailSparkle"));
  Super::BeginPlay();
}

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandDinoPlayerController, "BP_IslandDinoPlayerController", QB_PACKAGE_BLUEPRINTS,
                         CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_SparkleNavigation, "BP_SparkleNavigation", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}

ABP_IslandTaskComputer::ABP_IslandTaskComputer() {
  ToolTipText = "Tasks";
  // This class makes its own range sphere, unlike the tutorial sign and the crab below, which
  // resize one they inherit. That is why only this one registers a RangeSphere property.
  RangeSphere = CreateDefaultSubobject<USphereComponent>("RangeSphere");
  RangeSphere->SetSphereRadius(100.f);
  RangeSphere->SetCollisionProfileName(FName("OverlapAllDynamic"));
  RangeSphere->SetupAttachment(GetRootComponent());
}

ABP_TutorialDisplayer::ABP_TutorialDisplayer() {
  ToolTipText = "Tutorial";
  InteractionCollider->SetSphereRadius(100.f);
  InteractionCollider->SetCollisionProfileName(FName("OverlapAllDynamic"));
}

// Only the radius changes; the collision profile stays as the base class left it.
ABP_CrabeTrigger::ABP_CrabeTrigger() { SphereComponent->SetSphereRadius(80.f); }

QB_IMPLEMENT_CLASS_NAMED(ABP_IslandTaskComputer, "BP_IslandTaskComputer", QB_PACKAGE_BLUEPRINTS, CLASS_None) {
  C.Property("RangeSphere", &ThisClass::RangeSphere, CPF_Edit);
}
QB_IMPLEMENT_CLASS_NAMED(ABP_TutorialDisplayer, "BP_TutorialDisplayer", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
QB_IMPLEMENT_CLASS_NAMED(ABP_CrabeTrigger, "BP_CrabeTrigger", QB_PACKAGE_BLUEPRINTS, CLASS_None) {}
