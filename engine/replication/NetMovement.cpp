// Character movement over the network. The owning client runs each move at
// once (prediction), keeps it until the server says it ran it, and sends the
// last few moves every frame over the unreliable channel. The server runs the
// moves of the owning connection only, within the time that has passed, and
// sends the resulting state: to the owner with the last move it ran, so the
// owner can rewind and replay what is still in flight; to the others as is.
#include "engine/gameframework/Character.h"
#include "engine/replication/NetDriver.h"

namespace {
constexpr size_t MaxPendingMoves = 96;
constexpr float MaxTimeCredit = 0.5f;
constexpr int32 StateRepeats = 8;
// A predicted move the server agrees with to within this needs no replay.
constexpr float AcceptableError = 0.5f;

UCharacterMovementComponent* MovementOf(AActor* A) {
  auto* Ch = Cast<ACharacter>(A);
  return Ch ? Ch->GetCharacterMovement() : nullptr;
}
}  // namespace

void UNetDriver::BindPredictedMovement(AActor* A) {
  auto* Ch = Cast<ACharacter>(A);
  if (!Ch || bServer) return;
  if (A->GetLocalRole() != ENetRole::AutonomousProxy) {
    Ch->MoveInputSink = nullptr;
    return;
  }
  FNetGUID G = GetGUID(A);
  TWeakObjectPtr<UNetDriver> Self(this);
  Ch->MoveInputSink = [Self, G](float Dt, const FCharacterMoveInput& In) {
    if (UNetDriver* D = Self.Get()) D->ClientPredictMove(G, Dt, In);
  };
}

void UNetDriver::ClientPredictMove(FNetGUID G, float Dt, const FCharacterMoveInput& In) {
  AActor* A = FindActorByGUID(G);
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M || !SendHook || !std::isfinite(Dt) || Dt <= 0.f) return;
  FClientPrediction& P = Predictions[G];
  FPredictedMove Move;
  Move.Seq = P.NextSeq++;
  Move.Dt = FMath::Min(Dt, FClientMoveMessage::MaxMoveDelta);
  Move.Input = In.InputVector.ContainsNaN() ? FVector() : In.InputVector.GetClampedToMaxSize(1.f);
  Move.bJump = In.bJump;
  M->PerformMovement(Move.Dt, {Move.Input, Move.bJump});
  Move.ResultLocation = A->GetActorLocation();
  P.Pending.push_back(Move);
  if (P.Pending.size() > MaxPendingMoves) P.Pending.erase(P.Pending.begin());
  FClientMoveMessage Msg;
  Msg.GUID = G;
  size_t First = P.Pending.size() > FClientMoveMessage::MaxMoves ? P.Pending.size() - FClientMoveMessage::MaxMoves : 0;
  for (size_t i = First; i < P.Pending.size(); ++i) {
    const FPredictedMove& Q = P.Pending[i];
    Msg.Moves.push_back({Q.Seq, Q.Dt, Q.Input, Q.bJump});
  }
  FArchive Ar;
  Msg.Serialize(Ar);
  SendHook(ServerConnId, ENetMessageKind::ClientMove, Ar.TakeBytes(), false);
}

void UNetDriver::ServerAddMoveTime(float Dt) {
  if (!std::isfinite(Dt) || Dt <= 0.f) return;
  for (auto& [G, S] : ServerMoves) S.TimeCredit = FMath::Min(S.TimeCredit + Dt, MaxTimeCredit);
}

bool UNetDriver::HandleClientMove(UNetConnection* From, FArchive& Ar) {
  FClientMoveMessage Msg;
  if (!Msg.Serialize(Ar) || Ar.Remaining() != 0) return false;
  AActor* A = FindActorByGUID(Msg.GUID);
  if (!A) {
    ++Counters.UnknownActors;
    return true;
  }
  if (GetOwningConnection(A) != From)
    return Refuse(From->ConnectionId, "ClientMove on " + A->GetName(), "the connection does not own the actor");
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M) return Refuse(From->ConnectionId, "ClientMove on " + A->GetName(), "not a character");
  FServerMoveState& S = ServerMoves[Msg.GUID];
  for (const auto& Move : Msg.Moves) {
    if (Move.Seq <= S.LastSeq) continue;  // a repeat of a move already run
    // A client cannot move for more time than has passed: extra moves are
    // dropped and the owner is corrected.
    if (Move.DeltaTime > S.TimeCredit + 1.e-4f) break;
    S.TimeCredit -= Move.DeltaTime;
    M->PerformMovement(Move.DeltaTime, {Move.Input, Move.bJump});
    S.LastSeq = Move.Seq;
    if (!IsValid(A)) break;
  }
  return true;
}

void UNetDriver::ServerSendMovement(UNetConnection* C, AActor* A, bool bOwned) {
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M) return;
  FNetGUID G = GetGUID(A);
  auto& State = C->OpenActors[G];
  FMoveStateMessage Msg;
  Msg.GUID = G;
  if (bOwned) {
    auto It = ServerMoves.find(G);
    Msg.AckSeq = It != ServerMoves.end() ? It->second.LastSeq : 0;
  }
  Msg.Location = A->GetActorLocation();
  Msg.Rotation = A->GetActorRotation();
  Msg.Velocity = M->Velocity;
  Msg.Mode = uint8(M->GetMovementMode());
  Msg.CustomMode = M->GetCustomMovementMode();
  FArchive Ar;
  Msg.Serialize(Ar);
  std::vector<uint8> Bytes = Ar.TakeBytes();
  if (Bytes == State.LastMoveState) {
    // Unchanged: repeat a few times in case the last one was lost, then go quiet.
    if (State.MoveStateRepeats <= 0) return;
    --State.MoveStateRepeats;
  } else {
    State.LastMoveState = Bytes;
    State.MoveStateRepeats = StateRepeats;
  }
  SendTo(C, ENetMessageKind::MoveCorrect, std::move(Bytes), false);
}

bool UNetDriver::HandleMoveState(FArchive& Ar) {
  FMoveStateMessage Msg;
  if (!Msg.Serialize(Ar) || Ar.Remaining() != 0) return false;
  if (Msg.Mode >= uint8(EMovementMode::MOVE_MAX)) return false;
  AActor* A = FindActorByGUID(Msg.GUID);
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M) {
    if (!A) ++Counters.UnknownActors;
    return true;
  }
  auto Apply = [&] {
    A->SetActorLocationAndRotation(Msg.Location, Msg.Rotation);
    M->Velocity = Msg.Velocity;
    // Through SetMovementMode, so the game's mode hook runs here too.
    M->SetMovementMode(EMovementMode(Msg.Mode), Msg.CustomMode);
  };
  if (A->GetLocalRole() != ENetRole::AutonomousProxy) {
    const FVector Before = A->GetActorLocation();
    Apply();
    M->AddCorrectionOffset(Before - A->GetActorLocation());
    return true;
  }
  FClientPrediction& P = Predictions[Msg.GUID];
  if (Msg.AckSeq < P.LastAck) return true;  // older than what we already know
  P.LastAck = Msg.AckSeq;
  FVector Predicted;
  bool bHavePrediction = false;
  while (!P.Pending.empty() && P.Pending.front().Seq <= Msg.AckSeq) {
    if (P.Pending.front().Seq == Msg.AckSeq) {
      Predicted = P.Pending.front().ResultLocation;
      bHavePrediction = true;
    }
    P.Pending.erase(P.Pending.begin());
  }
  if (bHavePrediction && FVector::Dist(Predicted, Msg.Location) <= AcceptableError &&
      M->GetMovementMode() == EMovementMode(Msg.Mode) && M->GetCustomMovementMode() == Msg.CustomMode)
    return true;
  if (!bHavePrediction && Msg.AckSeq != 0 && P.Pending.empty() && FVector::Dist(A->GetActorLocation(), Msg.Location) <= AcceptableError)
    return true;
  // Rewind to what the server has and replay what it has not run yet.
  const FVector Shown = A->GetActorLocation();
  Apply();
  M->SetReplayingMoves(true);
  for (FPredictedMove& Move : P.Pending) {
    M->PerformMovement(Move.Dt, {Move.Input, Move.bJump});
    Move.ResultLocation = A->GetActorLocation();
  }
  M->SetReplayingMoves(false);
  M->AddCorrectionOffset(Shown - A->GetActorLocation());
  return true;
}
