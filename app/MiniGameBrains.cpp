#include "app/MiniGameBrains.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/gameframework/Character.h"
#include "engine/gameframework/GameplayStatics.h"
#include "engine/gameframework/PlayerStart.h"
#include "engine/input/InputComponent.h"
#include "quarbelt/minigames/GlaglaSkiRacer.h"
#include "quarbelt/minigames/MiniGameState.h"
#include "quarbelt/minigames/RunForest.h"

namespace {
// The left stick: MoveForward and MoveRight in the default mappings.
const FName StickY("Gamepad_LeftY"), StickX("Gamepad_LeftX");

bool InPlay(UWorld& W) {
  auto* GS = Cast<AMiniGameState>(W.GetGameState());
  return GS && GS->GetGameStep() == EGameStep::IN_GAME;
}

template <class T>
std::vector<AActor*> All(UWorld& W) {
  std::vector<AActor*> Found;
  UGameplayStatics::GetAllActorsOfClass(&W, T::StaticClass(), Found);
  return Found;
}

// The ski race: pins ahead this far are worth a turn; obstacles this close and this near the line are dodged.
constexpr float PinLookAhead = 1500.f, ObstacleLookAhead = 500.f, ObstacleHalfWidth = 110.f, SteerGain = 1.f / 150.f;
// The forest run: a hedge this far ahead in the runner's lane is worth a lane change.
constexpr float HedgeLookAhead = 700.f, LaneHalfWidth = 90.f;
}  // namespace

namespace MiniGameBrains {

void ChaseTheDodo(UWorld& W, APlayerController& PC, APawn& Pawn, FScriptedInputSource& Input) {
  if (!InPlay(W)) return;
  // The dodo: the one character on the field that is nobody's dinosaur.
  AActor* Dodo = nullptr;
  for (AActor* A : All<ACharacter>(W))
    if (!Cast<AQuarbeltCharacter>(A)) Dodo = A;
  if (!Dodo) return;
  FVector D = Dodo->GetActorLocation() - Pawn.GetActorLocation();
  D.Z = 0;
  if (D.IsNearlyZero()) return;
  D = D.GetSafeNormal();
  // The controller moves along its view's yaw (the level's fixed camera), else the world's axes.
  AActor* View = PC.GetViewTarget();
  const float Yaw = View && View != &Pawn ? View->GetActorRotation().Yaw : 0.f;
  const FVector F = FRotator(0.f, Yaw, 0.f).RotateVector(FVector(1, 0, 0));
  const FVector R = FRotator(0.f, Yaw, 0.f).RotateVector(FVector(0, 1, 0));
  Input.SetKey(StickY, FVector::DotProduct(D, F));
  Input.SetKey(StickX, FVector::DotProduct(D, R));
}

void SkiDownTheTrack(UWorld& W, APawn& Pawn, FScriptedInputSource& Input) {
  if (!InPlay(W)) return;
  const FVector Me = Pawn.GetActorLocation();
  const FVector Ahead = Pawn.GetActorForwardVector().GetSafeNormal2D();
  const FVector Side(-Ahead.Y, Ahead.X, 0.f);
  auto Along = [&](const FVector& P) { return FVector::DotProduct(P - Me, Ahead); };
  auto Across = [&](const FVector& P) { return FVector::DotProduct(P - Me, Side); };
  // An obstacle on the line first: away from it, to the side with more room.
  for (AActor* O : All<AObstacleGlagla>(W)) {
    const FVector L = O->GetActorLocation();
    const float A = Along(L), C = Across(L);
    if (A > 0.f && A < ObstacleLookAhead && std::abs(C) < ObstacleHalfWidth) {
      Input.SetKey(StickX, (C > 0.f ? -1.f : 1.f) * Side.Y);
      return;
    }
  }
  // Else the nearest standing pin ahead.
  AActor* Pin = nullptr;
  float Best = std::numeric_limits<float>::max();
  for (AActor* A : All<ASimpleQuille>(W)) {
    auto* Q = Cast<ASimpleQuille>(A);
    const float D = Along(A->GetActorLocation());
    if (Q->IsDown() || D <= 0.f || D > PinLookAhead) continue;
    if (const float Cost = D + 2.f * std::abs(Across(A->GetActorLocation())); Cost < Best) Best = Cost, Pin = A;
  }
  if (!Pin) return;
  // The stick is the world's Y: across the slope, whichever way the slope runs.
  const float Offset = Across(Pin->GetActorLocation());
  Input.SetKey(StickX, std::clamp(Offset * SteerGain, -1.f, 1.f) * (Side.Y >= 0.f ? 1.f : -1.f));
}

void RunTheForest(UWorld& W, APawn& Pawn, FScriptedInputSource& Input) {
  auto* Runner = Cast<ARunForest_Character>(&Pawn);
  if (!Runner || !InPlay(W) || Runner->GetTargetLane() != Runner->GetCurrentLane()) return;
  const std::vector<AActor*> Hedges = All<AHedgeForest>(W);
  const FVector Me = Pawn.GetActorLocation();
  auto Blocked = [&](float X) {
    for (AActor* H : Hedges) {
      const FVector L = H->GetActorLocation();
      if (std::abs(L.X - X) < LaneHalfWidth && L.Y > Me.Y && L.Y - Me.Y < HedgeLookAhead) return true;
    }
    return false;
  };
  if (!Blocked(Me.X)) return;
  // A free lane next door: the stick's side of it.
  const std::vector<AActor*> Starts = All<APlayerStart>(W);
  for (float Side : {1.f, -1.f})
    for (AActor* S : Starts) {
      const float X = S->GetActorLocation().X;
      const bool bThatSide = Side > 0 ? X > Me.X + LaneHalfWidth : X < Me.X - LaneHalfWidth;
      if (bThatSide && std::abs(X - Me.X) < 3 * LaneHalfWidth && !Blocked(X)) {
        Input.SetKey(StickX, Side);
        return;
      }
    }
}
}  // namespace MiniGameBrains
