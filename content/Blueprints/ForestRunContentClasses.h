#pragma once
// The forest run as content sets it up: its game mode and classes, two kinds
// of platform (a clear one and one with hedges in some lanes) and the hedge.
#include "content/Blueprints/MiniGameHUDContentClasses.h"
#include "quarbelt/minigames/RunForest.h"

class ABP_HedgeForest : public AHedgeForest {
 public:
  QB_CLASS(ABP_HedgeForest, AHedgeForest)
  ABP_HedgeForest();
};

// A piece of track 1000 long with a floor across the four lanes.
class ABP_PlateformForest : public APlateformForest {
 public:
  QB_CLASS(ABP_PlateformForest, APlateformForest)
  static constexpr float Length = 1000.f;
  ABP_PlateformForest();
  UBoxComponent* GetFloor() const { return Floor.Get(); }

 protected:
  TObjectPtr<UBoxComponent> Floor;
};

// Hedges in some lanes, never in all of them: there is always a way through.
class ABP_PlateformForestHedges : public ABP_PlateformForest {
 public:
  QB_CLASS(ABP_PlateformForestHedges, ABP_PlateformForest)
  ABP_PlateformForestHedges();
  void BeginPlay() override;
  int32 MaxHedges = 2;
};

class ABP_RunForestGameMode : public ARunForest_GM {
 public:
  QB_CLASS(ABP_RunForestGameMode, ARunForest_GM)
  ABP_RunForestGameMode();
  // In play each runner scores how far along the track it is.
  void Tick(float DeltaSeconds) override;
};
