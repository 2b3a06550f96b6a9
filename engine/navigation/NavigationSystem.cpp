/*
 * Holds one world's navigation geometry, mesh and area table, and answers path, projection and
 * random point queries from them. GetCurrent finds the world's system or makes one, and Attach
 * hooks it to the world's tick and collision changes before the first full build. Later changes
 * update the geometry at once and collect in DirtyAreas; the post-tick then rebuilds the mesh
 * there, or all of it if that fails. Until then, queries see the mesh as last built.
 */
#include "engine/navigation/NavigationSystem.h"

#include "engine/navigation/NavGeometry.h"
#include "engine/navigation/NavMeshData.h"
#include "engine/navigation/NavModifierComponent.h"

namespace {
// Null for no filter class, which CostsFor takes to mean the plain class costs.
const UNavigationQueryFilter* FilterOf(TSubclassOf<UNavigationQueryFilter> FilterClass) {
  return FilterClass ? FilterClass.GetDefaultObject() : nullptr;
}
}  // namespace

UNavigationSystemV1::UNavigationSystemV1()
    : Geometry(std::make_unique<FNavGeometry>()),
      Mesh(std::make_unique<FNavMeshData>()),
      Areas(std::make_unique<FNavAreaTable>()) {}
UNavigationSystemV1::~UNavigationSystemV1() = default;

UNavigationSystemV1* UNavigationSystemV1::FindExisting(const UWorld* World) {
  if (!IsValid(World)) return nullptr;
  auto* Nav = Cast<UNavigationSystemV1>(World->NavigationSystem.Get());
  return IsValid(Nav) ? Nav : nullptr;
}

UNavigationSystemV1* UNavigationSystemV1::GetCurrent(const UObject* WorldContextObject) {
  UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
  if (!IsValid(World)) return nullptr;
  if (UNavigationSystemV1* Nav = FindExisting(World)) return Nav;
  // No instance exists yet, so the flag is read from the class defaults. A client world gets no
  // system unless it is set.
  if (!World->IsServer() && !StaticClass()->GetDefaultObject<UNavigationSystemV1>()->bAllowClientSideNavigation)
    return nullptr;
  auto* Nav = NewObject<UNavigationSystemV1>(World, nullptr, FName("NavigationSystem"));
  if (!Nav) return nullptr;
  // Stored before Attach, so FindExisting already returns this system during the first build, and
  // BeginDestroy can tell that it has hooks to remove.
  World->NavigationSystem = Nav;
  Nav->Attach(World);
  return Nav;
}

void UNavigationSystemV1::Attach(UWorld* World) {
  World->OnPostTick.AddUObject(this, &UNavigationSystemV1::OnWorldPostTick);
  World->GetCollisionScene().OnChanged.AddUObject(this, &UNavigationSystemV1::OnPrimitiveChanged);
  Build();
}

void UNavigationSystemV1::BeginDestroy() {
  // A system from BuildDetached is not stored in the world and has no hooks to remove.
  if (UWorld* World = GetWorld(); World && World->NavigationSystem.Get() == this) {
    World->OnPostTick.RemoveAll(this);
    World->GetCollisionScene().OnChanged.RemoveAll(this);
  }
  // An empty mesh rather than null, because the query methods use Mesh without checking it.
  Mesh = std::make_unique<FNavMeshData>();
  Super::BeginDestroy();
}

void UNavigationSystemV1::Build() {
  UWorld* World = GetWorld();
  Geometry->Gather(World);
  // The first placed actor found supplies the settings, otherwise the class defaults do. They are
  // read here only, as Rebuild is passed none, so changed settings need a full build.
  const ARecastNavMesh* Placed = nullptr;
  if (World)
    if (auto Found = World->GetActorsOfClass<ARecastNavMesh>(); !Found.empty()) Placed = Found.front();
  if (!Placed) Placed = ARecastNavMesh::StaticClass()->GetDefaultObject<ARecastNavMesh>();
  // The area table is kept from build to build, so area classes keep the ids they already have.
  Mesh->BuildAll(*Geometry, Placed->GetBuildSettings(), *Areas);
  // The geometry was gathered afresh, so pending changes are already in this build; keeping them
  // would rebuild the same tiles on the next tick.
  DirtyAreas.clear();
  QB_LOG(Navigation, Log, "navigation for {}: {} tiles, {} polygons from {} shapes and {} modifiers",
         World ? World->GetName() : "no world", Mesh->NumTiles(), Mesh->NumPolys(), Geometry->NumShapes(),
         Geometry->NumModifiers());
}

void UNavigationSystemV1::RebuildDirtyAreas() {
  if (DirtyAreas.empty()) return;
  // The geometry is already current here, so only tiles need work. When Rebuild refuses, Build
  // starts over and clears DirtyAreas itself.
  if (!Mesh->Rebuild(DirtyAreas, *Geometry, *Areas)) {
    Build();
    return;
  }
  DirtyAreas.clear();
}

bool UNavigationSystemV1::IsNavigationDirty() const { return !DirtyAreas.empty(); }
bool UNavigationSystemV1::HasNavigationData() const { return Mesh->NumTiles() > 0; }
int32 UNavigationSystemV1::GetNumTiles() const { return Mesh->NumTiles(); }
int32 UNavigationSystemV1::GetNumPolys() const { return Mesh->NumPolys(); }
const FNavMeshBuildSettings& UNavigationSystemV1::GetBuildSettings() const { return Mesh->GetSettings(); }

void UNavigationSystemV1::OnPrimitiveChanged(UPrimitiveComponent* Component, bool bLeaving) {
  // Only the geometry changes now. Several changes in one frame pile up in DirtyAreas and share a
  // single rebuild after the tick.
  Geometry->UpdateShape(Component, bLeaving, DirtyAreas);
}

void UNavigationSystemV1::OnNavModifierChanged(const UNavModifierComponent* Modifier) {
  Geometry->UpdateModifier(Modifier, DirtyAreas);
}

void UNavigationSystemV1::OnWorldPostTick(float) { RebuildDirtyAreas(); }

FVector UNavigationSystemV1::ExtentOr(const FVector& QueryExtent) const {
  // A zero extent stands for the default of the settings last built with; FindPath and RandomPoint
  // pass zero to get it.
  return QueryExtent.IsNearlyZero() ? Mesh->GetSettings().DefaultQueryExtent : QueryExtent;
}

UNavigationPath* UNavigationSystemV1::FindPathToLocationSynchronously(UObject* WorldContextObject,
                                                                     const FVector& PathStart, const FVector& PathEnd,
                                                                     AActor* PathfindingContext,
                                                                     TSubclassOf<UNavigationQueryFilter> FilterClass) {
  // May create the system, so the first call in a world can cost a full build.
  UNavigationSystemV1* Nav = GetCurrent(WorldContextObject);
  return Nav ? Nav->FindPath(PathStart, PathEnd, FilterClass) : nullptr;
}

UNavigationPath* UNavigationSystemV1::FindPath(const FVector& PathStart, const FVector& PathEnd,
                                               TSubclassOf<UNavigationQueryFilter> FilterClass) {
  // Null means there is no mesh to ask. With a mesh but no route the caller still gets a path
  // object, so it must check IsValid on it as well.
  if (!HasNavigationData()) return nullptr;
  auto* Path = NewObject<UNavigationPath>(this);
  if (!Path) return nullptr;
  // The asker holds the answer; the system keeps no list of them.
  Path->SetFlags(RF_KeptByReference);
  Mesh->FindPath(PathStart, PathEnd, ExtentOr(FVector::ZeroVector()), Areas->CostsFor(FilterOf(FilterClass)),
                 Path->PathPoints);
  return Path;
}

// Builds a system that the world doesn't know of: FindExisting won't return it, and without hooks
// it doesn't follow later changes. Calling Build again brings it up to date.
UNavigationSystemV1* UNavigationSystemV1::BuildDetached(UWorld* World) {
  if (!IsValid(World)) return nullptr;
  auto* Nav = NewObject<UNavigationSystemV1>(World);
  if (Nav) Nav->Build();
  return Nav;
}

bool UNavigationSystemV1::ProjectPointToNavigation(const FVector& Point, FNavLocation& OutLocation,
                                                   const FVector& QueryExtent,
                                                   TSubclassOf<UNavigationQueryFilter> FilterClass) const {
  return Mesh->Project(Point, ExtentOr(QueryExtent), Areas->CostsFor(FilterOf(FilterClass)), OutLocation);
}

bool UNavigationSystemV1::RandomPoint(const FVector& Origin, float Radius, bool bReachable, FNavLocation& Out,
                                      TSubclassOf<UNavigationQueryFilter> FilterClass) const {
  const FVector Extent = ExtentOr(FVector::ZeroVector());
  // The vertical reach is the radius, but at least the query extent's height: with an extent of
  // 250, a radius of 50 reaches 250 up and down and a radius of 1000 reaches 1000.
  return Mesh->RandomPoint(Origin, Radius, FMath::Max(Radius, Extent.Z), bReachable, Extent,
                           Areas->CostsFor(FilterOf(FilterClass)), Out);
}

bool UNavigationSystemV1::GetRandomPointInNavigableRadius(const FVector& Origin, float Radius,
                                                          FNavLocation& OutResult,
                                                          TSubclassOf<UNavigationQueryFilter> FilterClass) const {
  return RandomPoint(Origin, Radius, false, OutResult, FilterClass);
}

bool UNavigationSystemV1::GetRandomReachablePointInRadius(const FVector& Origin, float Radius,
                                                          FNavLocation& OutResult,
                                                          TSubclassOf<UNavigationQueryFilter> FilterClass) const {
  return RandomPoint(Origin, Radius, true, OutResult, FilterClass);
}

QB_IMPLEMENT_CLASS(UNavigationSystemV1, QB_PACKAGE_NAVIGATION, CLASS_Config) {
  C.GetClass()->ConfigName = "Engine";
  // Read from the class defaults in GetCurrent, so setting it on an existing system doesn't affect
  // whether another world gets one.
  C.Property("bAllowClientSideNavigation", &ThisClass::bAllowClientSideNavigation, CPF_Edit | CPF_Config);
}
