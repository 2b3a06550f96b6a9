/*
 * Builds a tiled navigation mesh with Recast and answers point, path and random-location queries
 * on it with Detour. BuildAll picks a tile size, sets up the mesh and builds the tiles the
 * geometry touches; Rebuild later replaces just the tiles that changed bounds reach. FNavAreaTable
 * gives area classes the small ids stored in polygons and supplies costs and flags to the queries,
 * so building and querying must use the same table. The queries share one dtNavMeshQuery whose
 * search state each path search overwrites, so they must not run at the same time.
 */
#include "engine/navigation/NavMeshData.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "engine/core/Random.h"
#include "engine/navigation/NavigationQueryFilter.h"

namespace {
// Tile and polygon ids share 22 bits of a polygon reference with the salt.
constexpr int32 MaxTiles = 2048;
// 2048 is 2 to the power of 11, so tiles and polygons take 11 bits each. With 32-bit references
// that leaves 10 for the salt, the fewest Detour's init accepts, so neither limit can grow.
constexpr int32 MaxPolysPerTile = 2048;
constexpr int32 MaxSearchNodes = 8192;
constexpr int32 MaxPathPolys = 2048;
constexpr int32 MaxPathPoints = 512;
constexpr int32 MaxCandidates = 4096;
constexpr int32 RandomTries = 16;
// Geometry further out than this is left off the mesh.
constexpr float MaxWorldExtent = 1048576.f;

// Swapping Y and Z is its own inverse, so FromRecast makes the same swap.
void ToRecast(const FVector& V, float* Out) {
  Out[0] = V.X;
  Out[1] = V.Z;
  Out[2] = V.Y;
}
FVector FromRecast(const float* R) { return FVector(R[0], R[2], R[1]); }
bool Finite(const FVector& V) { return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z); }

// Recast's messages go to the engine log; its errors are worth a warning.
class FRecastLog : public rcContext {
 public:
  FRecastLog() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory Category, const char* Msg, const int Len) override {
    if (Category == RC_LOG_ERROR)
      QB_LOG(Navigation, Warning, "navigation build: {}", std::string(Msg, size_t(std::max(0, Len))));
  }
};

// Makes Recast's free functions usable as unique_ptr deleters, so each early return in BuildTile
// releases what was allocated up to there.
template <class T, void (*Free)(T*)>
struct FRcDelete {
  void operator()(T* P) const { Free(P); }
};
template <class T, void (*Free)(T*)>
using TRcPtr = std::unique_ptr<T, FRcDelete<T, Free>>;

// A box fills the columns under it from its bottom to its flat, walkable top:
// what rasterizing its twelve triangles gives, without the triangles.
bool AddBoxSpans(rcContext* Ctx, rcHeightfield& Hf, const FNavShape& S, int FlagMergeThr) {
  float Lo[3], Hi[3];
  ToRecast(S.Center - S.Core, Lo);
  ToRecast(S.Center + S.Core, Hi);
  const float Ics = 1.f / Hf.cs, Ich = 1.f / Hf.ch;
  // A box outside the heightfield is no error: true lets the tile go on without it, while false
  // means Recast could not add a span.
  if (Hi[0] < Hf.bmin[0] || Lo[0] > Hf.bmax[0] || Hi[2] < Hf.bmin[2] || Lo[2] > Hf.bmax[2]) return true;
  const float Top = Hi[1] - Hf.bmin[1], Bottom = Lo[1] - Hf.bmin[1];
  if (Top < 0.f || Bottom > Hf.bmax[1] - Hf.bmin[1]) return true;
  // Clamping keeps a box that hangs over the edge within the grid. With cells of 20, a box from 30
  // to 70 past the corner fills columns 1 to 3.
  const int X0 = std::clamp(int(std::floor((Lo[0] - Hf.bmin[0]) * Ics)), 0, Hf.width - 1);
  const int X1 = std::clamp(int(std::floor((Hi[0] - Hf.bmin[0]) * Ics)), 0, Hf.width - 1);
  const int Z0 = std::clamp(int(std::floor((Lo[2] - Hf.bmin[2]) * Ics)), 0, Hf.height - 1);
  const int Z1 = std::clamp(int(std::floor((Hi[2] - Hf.bmin[2]) * Ics)), 0, Hf.height - 1);
  const int SMin = std::clamp(int(std::floor(FMath::Max(0.f, Bottom) * Ich)), 0, RC_SPAN_MAX_HEIGHT);
  // A span is at least one unit high, so a flat box at the very bottom still gets one from 0 to 1.
  const int SMax = std::clamp(int(std::ceil(Top * Ich)), SMin + 1, RC_SPAN_MAX_HEIGHT);
  for (int z = Z0; z <= Z1; ++z)
    for (int x = X0; x <= X1; ++x)
      if (!rcAddSpan(Ctx, Hf, x, z, (unsigned short)SMin, (unsigned short)SMax, RC_WALKABLE_AREA, FlagMergeThr))
        return false;
  return true;
}

dtQueryFilter MakeFilter(const FNavAreaTable::FCosts& Costs) {
  dtQueryFilter F;
  for (int i = 0; i < 64; ++i) F.setAreaCost(i, Costs.AreaCost[i]);
  // A polygon passes when it shares a bit with the include flags and none with the exclude flags.
  // Flags of 0, which the null area has, therefore never pass.
  F.setIncludeFlags(0xffff);
  F.setExcludeFlags(Costs.ExcludeFlags);
  return F;
}

// Ordered so that a std::set can hold it, which drops repeated tiles and gives a fixed build
// order.
struct FTileCoord {
  int32 X = 0, Y = 0;
  auto operator<=>(const FTileCoord&) const = default;
};
}  // namespace

// ---- area table -------------------------------------------------------------------

uint8 FNavAreaTable::Find(const UClass* AreaClass) const {
  if (!AreaClass || AreaClass == UNavArea_Default::StaticClass() || !AreaClass->IsChildOf(UNavArea::StaticClass()))
    return DefaultArea;
  if (UNavArea::IsNullArea(AreaClass)) return NullArea;
  // Ids follow the order of registration from 1: the third class gets 3. Polygons store these ids,
  // so entries must not be moved or removed while a mesh uses them.
  for (size_t i = 0; i < Custom.size(); ++i)
    if (Custom[i] == AreaClass) return uint8(i + 1);
  // Not registered. The value lies outside the 64 area ids a filter has costs for.
  return 0xFF;
}

uint8 FNavAreaTable::IdFor(const UClass* AreaClass) {
  const uint8 Id = Find(AreaClass);
  if (Id != 0xFF) return Id;
  // Find gives 0xFF only for a real area class, so AreaClass is not null from here on.
  if (int32(Custom.size()) >= MaxCustomAreas) {
    QB_LOG(Navigation, Warning, "more than {} navigation area classes: {} counts as the default area", MaxCustomAreas,
           AreaClass->GetPathName());
    return DefaultArea;
  }
  Custom.push_back(AreaClass);
  return uint8(Custom.size());
}

uint16 FNavAreaTable::FlagsOf(uint8 AreaId) {
  if (AreaId == NullArea) return 0;
  // Each custom id has a bit of its own, id 3 the value 8. Higher ids share bit 0, which no custom
  // id uses because those start at 1.
  return AreaId <= MaxCustomAreas ? uint16(1u << AreaId) : uint16(1);
}

FNavAreaTable::FCosts FNavAreaTable::CostsFor(const UNavigationQueryFilter* Filter) const {
  FCosts C;
  // Fills all slots first, so ids without a registered class have a valid cost too.
  std::fill(std::begin(C.AreaCost), std::end(C.AreaCost), UNavArea::CostOf(UNavArea_Default::StaticClass()));
  for (size_t i = 0; i < Custom.size(); ++i) C.AreaCost[i + 1] = UNavArea::CostOf(Custom[i]);
  if (!Filter) return C;
  // When a class is listed twice, the later cost override wins, while an exclusion from either
  // entry stays.
  for (const FNavigationFilterArea& A : Filter->Areas) {
    const uint8 Id = Find(A.AreaClass.Get());
    if (Id == 0xFF || Id == NullArea) continue;  // nothing on the mesh has it
    if (A.bIsExcluded) C.ExcludeFlags |= FlagsOf(Id);
    // Overrides keep the same floor as CostOf: 0.5 becomes 1, and so do NaN and infinity.
    if (A.bOverrideTravelCost)
      C.AreaCost[Id] = std::isfinite(A.TravelCostOverride) ? FMath::Max(1.f, A.TravelCostOverride) : 1.f;
  }
  return C;
}

// ---- the mesh ---------------------------------------------------------------------

struct FNavMeshData::FImpl {
  dtNavMesh* Mesh = nullptr;
  dtNavMeshQuery* Query = nullptr;
  FNavMeshBuildSettings Settings;
  int32 TileCells = 64;
  // TileCells times the cell size. It must be settled before Init hands it to Detour, and stay so
  // while the mesh lives, since TileOf relies on it.
  float TileWorld = 1280.f;
  int32 Tiles = 0;
  bool bBuilt = false;
  // Free does not reset this, so the height warning comes once per object and not once per tile or
  // build.
  bool bWarnedTall = false;

  ~FImpl() { Free(); }
  void Free() {
    // The query refers to the mesh, so it goes first. Both functions accept null, which lets Init
    // call this after a partial failure.
    dtFreeNavMeshQuery(Query);
    dtFreeNavMesh(Mesh);
    Query = nullptr;
    Mesh = nullptr;
    Tiles = 0;
    bBuilt = false;
  }

  // Erosion eats in from the edge of the heightfield by the agent's radius, so the border must be
  // wider than that. A radius of 35 with cells of 10 gives 4 + 3 = 7 cells.
  int32 BorderCells() const { return int32(std::ceil(Settings.AgentRadius / Settings.CellSize)) + 3; }
  float BorderWorld() const { return float(BorderCells()) * Settings.CellSize; }
  // Floor, not truncation: with tiles of 1280, a V of -1 lies in tile -1 and not in tile 0.
  int32 TileOf(float V) const { return int32(std::floor(V / TileWorld)); }

  bool Init() {
    Mesh = dtAllocNavMesh();
    Query = dtAllocNavMeshQuery();
    // The zeroed origin puts the corner of tile (0, 0) at the world's origin, as TileOf assumes.
    dtNavMeshParams P{};
    P.tileWidth = P.tileHeight = TileWorld;
    P.maxTiles = MaxTiles;
    P.maxPolys = MaxPolysPerTile;
    if (!Mesh || !Query || dtStatusFailed(Mesh->init(&P)) || dtStatusFailed(Query->init(Mesh, MaxSearchNodes))) {
      QB_LOG(Navigation, Warning, "navigation mesh could not be set up");
      Free();
      return false;
    }
    return true;
  }

  void RemoveTile(const FTileCoord& T) {
    if (dtTileRef Ref = Mesh->getTileRefAt(T.X, T.Y, 0)) {
      // Tiles are added with DT_TILE_FREE_DATA, so the mesh frees the data itself and there is
      // nothing to take back.
      Mesh->removeTile(Ref, nullptr, nullptr);
      --Tiles;
    }
  }

  // False when the mesh has no room for another tile.
  bool BuildTile(const FTileCoord& T, const FNavGeometry& Geometry, FNavAreaTable& Areas);
  void BuildTiles(const std::set<FTileCoord>& Coords, const FNavGeometry& Geometry, FNavAreaTable& Areas,
                  bool& bOutOfRoom) {
    for (const FTileCoord& T : Coords) {
      // Detour refuses a tile whose place is taken. Removing first also clears a tile whose shapes
      // are all gone, for which BuildTile adds nothing.
      RemoveTile(T);
      if (!BuildTile(T, Geometry, Areas)) bOutOfRoom = true;
    }
  }

  // Every tile whose build reads something inside B (a tile reads its border too).
  bool TilesTouching(const FCollisionBounds& B, std::set<FTileCoord>& Out) const {
    const float Grow = BorderWorld();
    const float Lo[2] = {FMath::Clamp(B.Min.X - Grow, -MaxWorldExtent, MaxWorldExtent),
                         FMath::Clamp(B.Min.Y - Grow, -MaxWorldExtent, MaxWorldExtent)};
    const float Hi[2] = {FMath::Clamp(B.Max.X + Grow, -MaxWorldExtent, MaxWorldExtent),
                         FMath::Clamp(B.Max.Y + Grow, -MaxWorldExtent, MaxWorldExtent)};
    // Inverted bounds touch no tile, which counts as success; the negated form also catches
    // comparisons with NaN.
    if (!(Lo[0] <= Hi[0]) || !(Lo[1] <= Hi[1])) return true;
    const int64 W = int64(TileOf(Hi[0])) - TileOf(Lo[0]) + 1, H = int64(TileOf(Hi[1])) - TileOf(Lo[1]) + 1;
    // Tested before anything is inserted, so a box that is too wide adds nothing to Out.
    if (W * H > MaxTiles) return false;
    for (int32 y = TileOf(Lo[1]); y <= TileOf(Hi[1]); ++y)
      for (int32 x = TileOf(Lo[0]); x <= TileOf(Hi[0]); ++x) Out.insert({x, y});
    return true;
  }

  // Null for a reference the mesh no longer holds, and for off-mesh connections, which have no
  // surface to stand on.
  const dtPoly* GroundPoly(dtPolyRef Ref, const dtMeshTile** OutTile) const {
    const dtPoly* Poly = nullptr;
    if (dtStatusFailed(Mesh->getTileAndPolyByRef(Ref, OutTile, &Poly)) || !Poly ||
        Poly->getType() != DT_POLYTYPE_GROUND)
      return nullptr;
    return Poly;
  }
};

bool FNavMeshData::FImpl::BuildTile(const FTileCoord& T, const FNavGeometry& Geometry, FNavAreaTable& Areas) {
  const FNavMeshBuildSettings& S = Settings;
  const float Cs = S.CellSize, Ch = S.CellHeight;
  const float Border = BorderWorld();
  // The tile's square grown by the border: with tiles of 1280 and a border of 140, tile (1, 0)
  // reads X from 1140 to 2700.
  const float MinX = float(T.X) * TileWorld - Border, MinY = float(T.Y) * TileWorld - Border;
  const float MaxX = float(T.X + 1) * TileWorld + Border, MaxY = float(T.Y + 1) * TileWorld + Border;
  const FCollisionBounds Area{FVector(MinX, MinY, 0.f), FVector(MaxX, MaxY, 0.f)};

  std::vector<const FNavShape*> Shapes;
  Geometry.ShapesIn(Area, Shapes);
  // The result speaks of room in the mesh, not of success: an empty tile and a failed Recast step
  // further down also return true and leave the tile out.
  if (Shapes.empty()) return true;
  if (Tiles >= MaxTiles) return false;

  float MinZ = Shapes[0]->Bounds.Min.Z, MaxZ = Shapes[0]->Bounds.Max.Z;
  for (const FNavShape* Sh : Shapes) {
    MinZ = FMath::Min(MinZ, Sh->Bounds.Min.Z);
    MaxZ = FMath::Max(MaxZ, Sh->Bounds.Max.Z);
  }
  // One unit under Recast's limit, so that the SMin + 1 in AddBoxSpans still fits.
  const float Tallest = float(RC_SPAN_MAX_HEIGHT - 1) * Ch;
  if (MaxZ - MinZ > Tallest) {
    if (!bWarnedTall) QB_LOG(Navigation, Warning, "geometry taller than {} units: the mesh keeps the lowest part", Tallest);
    bWarnedTall = true;
    MaxZ = MinZ + Tallest;
  }

  rcConfig Cfg{};
  Cfg.cs = Cs;
  Cfg.ch = Ch;
  Cfg.walkableSlopeAngle = S.AgentMaxSlope;
  // Rounding goes against the agent: height and radius up, step down. A height of 180 with cells
  // of 50 needs 4 cells, and a step of 35 with cells of 10 counts as 3.
  Cfg.walkableHeight = std::max(3, int(std::ceil(S.AgentHeight / Ch)));
  Cfg.walkableClimb = int(std::floor(S.AgentMaxStepHeight / Ch));
  Cfg.walkableRadius = int(std::ceil(S.AgentRadius / Cs));
  Cfg.maxEdgeLen = int(S.AgentRadius * 8.f / Cs);
  Cfg.maxSimplificationError = 1.3f;
  // Both limits are in cells: isolated regions under 64 cells are dropped, and regions under 400
  // are merged into a neighbour where possible.
  Cfg.minRegionArea = 8 * 8;
  Cfg.mergeRegionArea = 20 * 20;
  Cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  Cfg.tileSize = TileCells;
  Cfg.borderSize = BorderCells();
  Cfg.width = Cfg.height = TileCells + 2 * Cfg.borderSize;
  Cfg.detailSampleDist = Cs * 6.f;
  Cfg.detailSampleMaxError = Ch;
  Cfg.bmin[0] = MinX;
  Cfg.bmin[1] = MinZ;
  Cfg.bmin[2] = MinY;
  Cfg.bmax[0] = MaxX;
  Cfg.bmax[1] = MaxZ;
  Cfg.bmax[2] = MaxY;

  FRecastLog Ctx;
  TRcPtr<rcHeightfield, rcFreeHeightField> Solid(rcAllocHeightfield());
  if (!Solid || !rcCreateHeightfield(&Ctx, *Solid, Cfg.width, Cfg.height, Cfg.bmin, Cfg.bmax, Cs, Ch)) return true;
  std::vector<float> Verts;
  std::vector<int> Tris;
  // Boxes go straight into the heightfield, while rounded shapes are collected in shared arrays
  // and rasterized together below.
  for (const FNavShape* Sh : Shapes) {
    if (Sh->Radius > 0.f)
      FNavGeometry::Triangulate(*Sh, Verts, Tris);
    else if (!AddBoxSpans(&Ctx, *Solid, *Sh, Cfg.walkableClimb))
      return true;
  }
  const int NumVerts = int(Verts.size() / 3), NumTris = int(Tris.size() / 3);
  std::vector<unsigned char> TriAreas(size_t(NumTris), RC_NULL_AREA);
  // Slope is judged by the upward part of each face's normal, so a face wound inwards would not
  // count as ground; AddFace's winding matters here. Triangles that are too steep keep the null
  // area they start with.
  rcMarkWalkableTriangles(&Ctx, Cfg.walkableSlopeAngle, Verts.data(), NumVerts, Tris.data(), NumTris, TriAreas.data());
  if (!rcRasterizeTriangles(&Ctx, Verts.data(), NumVerts, Tris.data(), TriAreas.data(), NumTris, *Solid,
                            Cfg.walkableClimb))
    return true;
  // This filter makes low obstacles walkable, so it runs before the other two, which then judge
  // those spans for ledges and headroom as well.
  rcFilterLowHangingWalkableObstacles(&Ctx, Cfg.walkableClimb, *Solid);
  rcFilterLedgeSpans(&Ctx, Cfg.walkableHeight, Cfg.walkableClimb, *Solid);
  rcFilterWalkableLowHeightSpans(&Ctx, Cfg.walkableHeight, *Solid);

  TRcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> Compact(rcAllocCompactHeightfield());
  if (!Compact || !rcBuildCompactHeightfield(&Ctx, Cfg.walkableHeight, Cfg.walkableClimb, *Solid, *Compact)) return true;
  // Later steps need only the compact form; freeing the spans now lowers the tile's peak memory.
  Solid.reset();
  // Erosion comes before the volumes are painted, so a painted area keeps its own box and is not
  // widened by the agent's radius.
  if (!rcErodeWalkableArea(&Ctx, Cfg.walkableRadius, *Compact)) return true;

  // Cheaper areas first so that a dearer one wins where they overlap, and the
  // null area last: nothing paints over it.
  std::vector<const FNavModifierVolume*> Mods;
  Geometry.ModifiersIn(Area, Mods);
  auto Rank = [](const FNavModifierVolume* M) {
    // Tuples compare from left to right: null area, cost, then path name. The name settles equal
    // costs, because ModifiersIn walks an unordered map whose order must not decide the result.
    return std::make_tuple(UNavArea::IsNullArea(M->AreaClass), UNavArea::CostOf(M->AreaClass),
                           M->AreaClass ? M->AreaClass->GetPathName() : std::string());
  };
  std::stable_sort(Mods.begin(), Mods.end(), [&](auto* A, auto* B) { return Rank(A) < Rank(B); });
  for (const FNavModifierVolume* M : Mods) {
    float Lo[3], Hi[3];
    ToRecast(M->Bounds.Min, Lo);
    ToRecast(M->Bounds.Max, Hi);
    // IdFor may register the class here, so building a tile can add to Areas. Cells that are
    // already null, such as eroded ones, stay null.
    rcMarkBoxArea(&Ctx, Lo, Hi, Areas.IdFor(M->AreaClass), *Compact);
  }

  // Monotone regions skip the distance field, the dearest step; their long
  // polygons do not matter, as paths are straightened and random points are
  // drawn in the circle, not per polygon.
  if (!rcBuildRegionsMonotone(&Ctx, *Compact, Cfg.borderSize, Cfg.minRegionArea, Cfg.mergeRegionArea)) return true;
  TRcPtr<rcContourSet, rcFreeContourSet> Contours(rcAllocContourSet());
  if (!Contours || !rcBuildContours(&Ctx, *Compact, Cfg.maxSimplificationError, Cfg.maxEdgeLen, *Contours) ||
      Contours->nconts == 0)
    return true;
  TRcPtr<rcPolyMesh, rcFreePolyMesh> Polys(rcAllocPolyMesh());
  if (!Polys || !rcBuildPolyMesh(&Ctx, *Contours, Cfg.maxVertsPerPoly, *Polys) || Polys->npolys == 0) return true;
  // A polygon's index has 11 bits in a reference, so a tile with more polygons could not be
  // addressed.
  if (Polys->npolys > MaxPolysPerTile) {
    QB_LOG(Navigation, Warning, "navigation tile ({}, {}) has {} polygons, more than {}; left out", T.X, T.Y,
           Polys->npolys, MaxPolysPerTile);
    return true;
  }
  TRcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> Detail(rcAllocPolyMeshDetail());
  if (!Detail ||
      !rcBuildPolyMeshDetail(&Ctx, *Polys, *Compact, Cfg.detailSampleDist, Cfg.detailSampleMaxError, *Detail))
    return true;
  // rcBuildPolyMesh leaves the flags at zero, and a polygon without flags passes no filter.
  for (int i = 0; i < Polys->npolys; ++i) Polys->flags[i] = FNavAreaTable::FlagsOf(Polys->areas[i]);

  dtNavMeshCreateParams P{};
  P.verts = Polys->verts;
  P.vertCount = Polys->nverts;
  P.polys = Polys->polys;
  P.polyAreas = Polys->areas;
  P.polyFlags = Polys->flags;
  P.polyCount = Polys->npolys;
  P.nvp = Polys->nvp;
  P.detailMeshes = Detail->meshes;
  P.detailVerts = Detail->verts;
  P.detailVertsCount = Detail->nverts;
  P.detailTris = Detail->tris;
  P.detailTriCount = Detail->ntris;
  // These three are in world units, unlike the cell counts in Cfg.
  P.walkableHeight = S.AgentHeight;
  P.walkableRadius = S.AgentRadius;
  P.walkableClimb = S.AgentMaxStepHeight;
  P.tileX = T.X;
  P.tileY = T.Y;
  P.tileLayer = 0;
  // Recast has already taken the border off these bounds, so neighbouring tiles meet edge to edge.
  rcVcopy(P.bmin, Polys->bmin);
  rcVcopy(P.bmax, Polys->bmax);
  P.cs = Cs;
  P.ch = Ch;
  // Speeds up the box lookups behind findNearestPoly and queryPolygons.
  P.buildBvTree = true;
  unsigned char* Data = nullptr;
  int DataSize = 0;
  if (!dtCreateNavMeshData(&P, &Data, &DataSize)) {
    QB_LOG(Navigation, Warning, "navigation tile ({}, {}) could not be packed", T.X, T.Y);
    return true;
  }
  if (dtStatusFailed(Mesh->addTile(Data, DataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
    // The mesh owns Data only once addTile has succeeded; after a failure it must be freed here.
    dtFree(Data);
    return false;
  }
  ++Tiles;
  return true;
}

FNavMeshData::FNavMeshData() : Impl(std::make_unique<FImpl>()) {}
// Defined here because the unique_ptr can destroy FImpl only where that type is complete.
FNavMeshData::~FNavMeshData() = default;

bool FNavMeshData::IsBuilt() const { return Impl->bBuilt; }
int32 FNavMeshData::NumTiles() const { return Impl->Tiles; }
const FNavMeshBuildSettings& FNavMeshData::GetSettings() const { return Impl->Settings; }

int32 FNavMeshData::NumPolys() const {
  if (!Impl->Mesh) return 0;
  const dtNavMesh* Mesh = Impl->Mesh;
  int32 N = 0;
  for (int i = 0; i < Mesh->getMaxTiles(); ++i)
    if (const dtMeshTile* T = Mesh->getTile(i); T && T->header) N += T->header->polyCount;
  return N;
}

void FNavMeshData::BuildAll(const FNavGeometry& Geometry, const FNavMeshBuildSettings& Settings, FNavAreaTable& Areas) {
  FImpl& I = *Impl;
  I.Free();
  I.Settings = Settings.Sanitized();
  // A tile of 1280 units with cells of 20 gives 64 cells.
  I.TileCells = FMath::Clamp(int32(std::lround(I.Settings.TileSizeUU / I.Settings.CellSize)), 16, 1024);

  FCollisionBounds B;
  const bool bAny = Geometry.GetShapeBounds(B);
  std::set<FTileCoord> Coords;
  if (bAny) {
    for (int k = 0; k < 2; ++k) {
      if (B.Min[k] < -MaxWorldExtent || B.Max[k] > MaxWorldExtent)
        QB_LOG(Navigation, Warning, "geometry reaches past {} units from the origin; the mesh stops there", MaxWorldExtent);
      B.Min[k] = FMath::Clamp(B.Min[k], -MaxWorldExtent, MaxWorldExtent);
      B.Max[k] = FMath::Clamp(B.Max[k], -MaxWorldExtent, MaxWorldExtent);
    }
    // Larger tiles until the grid over the geometry fits in the mesh.
    for (;;) {
      // Ground from 0 to 100000 on both axes, with tiles of 1280 and a border of 140, needs 80 x
      // 80 = 6400 tiles, over the limit of 2048. Doubled to 2560, it needs 41 x 41 = 1681, which
      // fits.
      I.TileWorld = float(I.TileCells) * I.Settings.CellSize;
      Coords.clear();
      if (I.TilesTouching(B, Coords)) break;
      if (I.TileCells >= 1024) {
        QB_LOG(Navigation, Warning, "geometry too wide for the navigation mesh; only its middle is covered");
        // The trimmed box is 40 tiles a side plus the border. While the border is under half a
        // tile that is at most 42 x 42 = 1764 tiles, so the next round ends the loop.
        const FVector Mid = (B.Min + B.Max) * 0.5f, Half(I.TileWorld * 20.f, I.TileWorld * 20.f, 0.f);
        B.Min = FVector(Mid.X - Half.X, Mid.Y - Half.Y, B.Min.Z);
        B.Max = FVector(Mid.X + Half.X, Mid.Y + Half.Y, B.Max.Z);
        continue;
      }
      I.TileCells = std::min(1024, I.TileCells * 2);
    }
  } else {
    I.TileWorld = float(I.TileCells) * I.Settings.CellSize;
  }
  // Done even without geometry: the empty mesh counts as built, so Rebuild can add tiles once a
  // first shape appears.
  if (!I.Init()) return;
  I.bBuilt = true;
  bool bOutOfRoom = false;
  I.BuildTiles(Coords, Geometry, Areas, bOutOfRoom);
  if (bOutOfRoom) QB_LOG(Navigation, Warning, "navigation mesh is full; some tiles are missing");
}

bool FNavMeshData::Rebuild(const std::vector<FCollisionBounds>& Dirty, const FNavGeometry& Geometry,
                           FNavAreaTable& Areas) {
  FImpl& I = *Impl;
  if (!I.bBuilt || !I.Mesh) return false;
  // The set builds a tile once however many boxes touch it. The limits are tested before any tile
  // is changed, so a false from the loop leaves the mesh as it was, while a false at the end means
  // some tiles did not get in.
  std::set<FTileCoord> Coords;
  for (const FCollisionBounds& B : Dirty)
    if (!I.TilesTouching(B, Coords) || int32(Coords.size()) > MaxTiles) return false;
  bool bOutOfRoom = false;
  I.BuildTiles(Coords, Geometry, Areas, bOutOfRoom);
  return !bOutOfRoom;
}

bool FNavMeshData::Project(const FVector& Point, const FVector& Extent, const FNavAreaTable::FCosts& Costs,
                           FNavLocation& Out) const {
  const FImpl& I = *Impl;
  if (!I.Query || I.Tiles == 0 || !Finite(Point) || !Finite(Extent)) return false;
  float C[3], E[3] = {std::fabs(Extent.X), std::fabs(Extent.Z), std::fabs(Extent.Y)}, Nearest[3];
  ToRecast(Point, C);
  const dtQueryFilter F = MakeFilter(Costs);
  dtPolyRef Ref = 0;
  // findNearestPoly succeeds with a zero Ref when nothing lies in the box, so both are tested.
  if (dtStatusFailed(I.Query->findNearestPoly(C, E, &F, &Ref, Nearest)) || !Ref) return false;
  Out = FNavLocation(FromRecast(Nearest), Ref);
  return true;
}

bool FNavMeshData::FindPath(const FVector& Start, const FVector& Goal, const FVector& Extent,
                            const FNavAreaTable::FCosts& Costs, std::vector<FVector>& Out) const {
  // Cleared first and filled only at the very end, so Out is empty whenever this returns false.
  Out.clear();
  const FImpl& I = *Impl;
  FNavLocation From, To;
  if (!Project(Start, Extent, Costs, From) || !Project(Goal, Extent, Costs, To)) return false;
  float S[3], G[3];
  // The path runs between the projected points, so its ends may differ from Start and Goal by up
  // to Extent.
  ToRecast(From.Location, S);
  ToRecast(To.Location, G);
  const dtQueryFilter F = MakeFilter(Costs);
  std::vector<dtPolyRef> Corridor(MaxPathPolys);
  int N = 0;
  const dtPolyRef GoalRef = dtPolyRef(To.NodeRef);
  const dtStatus Search =
      I.Query->findPath(dtPolyRef(From.NodeRef), GoalRef, S, G, &F, Corridor.data(), &N, MaxPathPolys);
  if (dtStatusDetail(Search, DT_OUT_OF_NODES | DT_BUFFER_TOO_SMALL))
    QB_LOG(Navigation, Warning, "path search ran out of room ({} polygons, {} search nodes)", MaxPathPolys,
           MaxSearchNodes);
  // Detour reports a partial path as a success that ends at the polygon nearest the goal, so the
  // last polygon has to be compared. N is tested before it is used as an index.
  if (dtStatusFailed(Search) || N == 0 || Corridor[size_t(N - 1)] != GoalRef)
    return false;  // the search stopped short of the goal's polygon
  std::vector<float> Points(size_t(MaxPathPoints) * 3);
  int Count = 0;
  // Pulls the corridor of polygons tight into its start, corners and end.
  const dtStatus St = I.Query->findStraightPath(S, G, Corridor.data(), N, Points.data(), nullptr, nullptr, &Count,
                                                MaxPathPoints);
  if (dtStatusFailed(St) || Count == 0) return false;
  // A full buffer also counts as success in Detour, but its corners may stop before the goal.
  if (dtStatusDetail(St, DT_BUFFER_TOO_SMALL)) {
    QB_LOG(Navigation, Warning, "path has more than {} corners; not returned", MaxPathPoints);
    return false;
  }
  for (int i = 0; i < Count; ++i) Out.push_back(FromRecast(&Points[size_t(i) * 3]));
  return true;
}

bool FNavMeshData::RandomPoint(const FVector& Origin, float Radius, float VerticalReach, bool bReachable,
                               const FVector& Extent, const FNavAreaTable::FCosts& Costs, FNavLocation& Out) const {
  const FImpl& I = *Impl;
  if (!I.Query || I.Tiles == 0 || !Finite(Origin) || !std::isfinite(Radius) || Radius < 0.f ||
      !std::isfinite(VerticalReach))
    return false;
  float C[3];
  ToRecast(Origin, C);
  const dtQueryFilter F = MakeFilter(Costs);
  std::vector<dtPolyRef> Candidates(MaxCandidates);
  int N = 0;
  if (bReachable) {
    FNavLocation Start;
    if (!Project(Origin, Extent, Costs, Start)) return false;
    // Walks outwards from the start polygon over its links, so islands are left out. The box query
    // below takes them in, and only there does VerticalReach count.
    I.Query->findPolysAroundCircle(dtPolyRef(Start.NodeRef), C, Radius, &F, Candidates.data(), nullptr, nullptr, &N,
                                   MaxCandidates);
  } else {
    const float Half[3] = {Radius, std::fabs(VerticalReach), Radius};
    I.Query->queryPolygons(C, Half, &F, Candidates.data(), &N, MaxCandidates);
  }
  Candidates.resize(size_t(std::max(0, N)));
  if (Candidates.empty()) return false;

  // The candidate under P whose surface is nearest Origin's height.
  auto Land = [&](float* P, dtPolyRef& OutRef) {
    float BestDz = 0.f;
    bool bFound = false;
    for (dtPolyRef Ref : Candidates) {
      const dtMeshTile* Tile = nullptr;
      const dtPoly* Poly = I.GroundPoly(Ref, &Tile);
      if (!Poly) continue;
      float V[DT_VERTS_PER_POLYGON * 3];
      for (int k = 0; k < Poly->vertCount; ++k) dtVcopy(&V[k * 3], &Tile->verts[Poly->verts[k] * 3]);
      float H = 0.f;
      if (!dtPointInPolygon(P, V, Poly->vertCount) || dtStatusFailed(I.Query->getPolyHeight(Ref, P, &H))) continue;
      // With floors at 0 and 300 under P and Origin at height 280, the upper floor wins by 20
      // against 280.
      const float Dz = std::fabs(H - C[1]);
      if (!bFound || Dz < BestDz) {
        bFound = true;
        BestDz = Dz;
        OutRef = Ref;
        // The tests above read only P's horizontal position, so writing the height does not
        // disturb later candidates.
        P[1] = H;
      }
    }
    return bFound;
  };
  for (int Try = 0; Try < RandomTries; ++Try) {
    // The square root spreads points evenly over the area: a draw of 0.25 gives half the radius,
    // and that inner circle is a quarter of the whole. Without it, points would crowd around
    // Origin.
    const float Dist = Radius * std::sqrt(FGameRandom::Draw());
    const float Angle = 2.f * FMath::Pi * FGameRandom::Draw();
    float P[3] = {C[0] + Dist * std::cos(Angle), C[1], C[2] + Dist * std::sin(Angle)};
    dtPolyRef Ref = 0;
    if (Land(P, Ref)) {
      Out = FNavLocation(FromRecast(P), Ref);
      return true;
    }
  }
  // Little of the circle is on the mesh: the nearest point of it will do.
  float BestD2 = Radius * Radius + 1.e-3f;
  bool bFound = false;
  for (dtPolyRef Ref : Candidates) {
    float Closest[3];
    if (dtStatusFailed(I.Query->closestPointOnPoly(Ref, C, Closest, nullptr))) continue;
    const float D2 = dtSqr(Closest[0] - C[0]) + dtSqr(Closest[2] - C[2]);
    if (D2 <= BestD2) {
      BestD2 = D2;
      bFound = true;
      Out = FNavLocation(FromRecast(Closest), Ref);
    }
  }
  return bFound;
}
