// Character movement over the network. The owning client runs each move at
// once (prediction) with every button the movement reads, keeps it with what
// it produced until the server says it ran it, and sends the moves not yet
// acknowledged while it has any that do something; at rest it sends its rest
// time as one move per RestMoveInterval. The server runs the moves of the
// owning connection only, within the time that has passed, and sends each
// character's state, quantised, on its send tick when it changed: to the
// owner with the last move it ran, which the owner compares with what it had
// after that same move before it rewinds and replays; to the others with the
// server's time, for them to draw a little in the past.
#include "engine/gameframework/Character.h"
#include "engine/replication/NetDriver.h"

namespace {
constexpr size_t MaxPendingMoves = 96;
constexpr float MaxTimeCredit = 0.5f;
constexpr int32 StateRepeats = 3;
// A predicted move the server agrees with to within these needs no replay.
constexpr float AcceptableError = 0.5f;
constexpr float AcceptableSpeedError = 2.f;
constexpr float AcceptableAngleError = 0.5f;
constexpr float AcceptableCustomError = 0.01f;
// An owner that only stood still hears its acknowledgement this seldom.
constexpr uint32 RestAckIntervalMs = 500;
// The others hear the custom values (stamina, ...) at most this often.
constexpr uint32 CustomIntervalMs = 250;
// A MoveCorrect message stays within one unreliable datagram, framing included.
constexpr size_t MovesMessageBudget = NetWire::MaxUnreliablePacketBytes - NetWire::MaxHeaderBytes;
UCharacterMovementComponent* MovementOf(AActor* A) {
  auto* Ch = Cast<ACharacter>(A);
  return Ch ? Ch->GetCharacterMovement() : nullptr;
}

uint32 ToMs(double Seconds) { return uint32(std::llround(Seconds * 1000.0)); }

bool SameRotation(const FRotator& A, const FRotator& B, float Tol) {
  return FMath::Abs(FMath::UnwindDegrees(A.Pitch - B.Pitch)) <= Tol && FMath::Abs(FMath::UnwindDegrees(A.Yaw - B.Yaw)) <= Tol &&
         FMath::Abs(FMath::UnwindDegrees(A.Roll - B.Roll)) <= Tol;
}
}  // namespace

UNetDriver::FMoveBody UNetDriver::CaptureBody(AActor* A, UCharacterMovementComponent* M) {
  FMoveBody B;
  B.Location = A->GetActorLocation();
  B.Rotation = A->GetActorRotation();
  B.Velocity = M->Velocity;
  B.Mode = M->GetMovementMode();
  B.CustomMode = M->GetCustomMovementMode();
  B.Custom = M->GetMoveCustomState();
  return B;
}

bool UNetDriver::BodiesAgree(const FMoveBody& P, const FMoveBody& S) {
  return FVector::Dist(P.Location, S.Location) <= AcceptableError &&
         FVector::Dist(P.Velocity, S.Velocity) <= AcceptableSpeedError &&
         SameRotation(P.Rotation, S.Rotation, AcceptableAngleError) && P.Mode == S.Mode && P.CustomMode == S.CustomMode &&
         P.Custom.NearlyEquals(S.Custom, AcceptableCustomError);
}

void UNetDriver::BindPredictedMovement(AActor* A) {
  auto* Ch = Cast<ACharacter>(A);
  if (!Ch || bServer) return;
  FNetGUID G = GetGUID(A);
  if (A->GetLocalRole() != ENetRole::AutonomousProxy) {
    Ch->MoveInputSink = nullptr;
    Predictions.erase(G);
    return;
  }
  RemoteMoves.erase(G);
  TWeakObjectPtr<UNetDriver> Self(this);
  Ch->MoveInputSink = [Self, G](float Dt, const FCharacterMoveInput& In) {
    if (UNetDriver* D = Self.Get()) D->ClientPredictMove(G, Dt, In);
  };
}

// ---- owning client ---------------------------------------------------------------

void UNetDriver::ClientPredictMove(FNetGUID G, float Dt, const FCharacterMoveInput& In) {
  AActor* A = FindActorByGUID(G);
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M || !SendHook || !std::isfinite(Dt) || Dt <= 0.f) return;
  FClientPrediction& P = Predictions[G];
  FPredictedMove Move;
  Move.Dt = FMath::Min(Dt, FClientMoveMessage::MaxMoveDelta);
  // Simulate what the server will get: the input as it travels.
  Move.Input = FClientMoveMessage::QuantizeInput(In.InputVector);
  Move.bJump = In.bJump;
  Move.Buttons = In.Buttons & FCharacterMoveInput::MaxButtons;
  const FMoveBody Before = CaptureBody(A, M);
  const uint8 ButtonsBefore = P.LastButtons;
  Move.bPress = Move.bJump || Move.Buttons != ButtonsBefore;
  if (!P.bHaveAcked && P.LastAck == 0 && P.Pending.empty()) {
    // What the server has before any of our moves.
    P.Acked = Before;
    P.bHaveAcked = true;
  }
  const bool bMayRest = Move.Input.IsZero() && !Move.bJump && Move.Buttons == P.LastButtons && Before.Velocity.IsZero() &&
                        !M->HasPendingVelocityChange();
  M->PerformMovement(Move.Dt, {Move.Input, Move.bJump, Move.Buttons});
  if (!IsValid(A)) return;
  Move.Result = CaptureBody(A, M);
  P.LastButtons = Move.Buttons;
  const FMoveBody& R = Move.Result;
  Move.bRest = bMayRest && R.Velocity.IsZero() && R.Location == Before.Location && R.Rotation == Before.Rotation &&
               R.Mode == Before.Mode && R.CustomMode == Before.CustomMode;
  // Settled: time passing changes nothing, not even the game's values.
  const bool bSettled = Move.bRest && R.Custom == Before.Custom;
  if (bSettled && P.bQuiet) {
    // Quiet: the server needs no move for time that changes nothing. Only
    // what is still unacknowledged goes again, so the last one is heard.
    P.QuietSince += Move.Dt;
    bool bResend = P.QuietSince >= RestMoveInterval - 1.e-4f;
    for (const FPredictedMove& Q : P.Pending) bResend = bResend || !Q.bRest;
    if (bResend && !P.Pending.empty()) {
      P.QuietSince = 0.f;
      ClientSendMoves(G);
    }
    return;
  }
  P.bQuiet = false;
  // What the server must hear at once: a press, a jump, a change of mode, the
  // first move after rest. The rest of the moves go together at the rate the
  // states come back, each repeated in the messages after it until acknowledged.
  const bool bAfterRest = P.Pending.empty() || P.Pending.back().bRest;
  bool bSend = !Move.bRest && (bAfterRest || Move.bJump || Move.Buttons != ButtonsBefore || R.Mode != Before.Mode ||
                               R.CustomMode != Before.CustomMode);
  P.SinceSent += Move.Dt;
  if (Move.bRest && P.bOpenRest && !P.Pending.empty() && P.Pending.back().Dt + Move.Dt <= RestMoveInterval + 1.e-4f) {
    // More of the same rest: one longer move, which the server runs as one step.
    P.Pending.back().Dt += Move.Dt;
    P.Pending.back().Result = Move.Result;
    P.bOpenRestSettled = P.bOpenRestSettled && bSettled;
  } else {
    Move.Seq = P.NextSeq++;
    P.Pending.push_back(Move);
    P.bOpenRest = Move.bRest;
    P.bOpenRestSettled = bSettled;
    if (P.Pending.size() > MaxPendingMoves) P.Pending.erase(P.Pending.begin());
  }
  if (P.bOpenRest && P.Pending.back().Dt >= RestMoveInterval - 1.e-4f) {
    P.bOpenRest = false;  // the heartbeat: a rest move is full
    bSend = true;
    // A whole heartbeat of nothing changing: this one is the last until something does.
    if (P.bOpenRestSettled) {
      P.bQuiet = true;
      P.QuietSince = 0.f;
    }
  }
  if (P.SinceSent >= MoveSendInterval - 1.e-4f)
    for (const FPredictedMove& Q : P.Pending) bSend = bSend || !Q.bRest;
  if (bSend) ClientSendMoves(G);
}

void UNetDriver::ClientSendMoves(FNetGUID G) {
  FClientPrediction& P = Predictions[G];
  size_t End = P.Pending.size() - (P.bOpenRest ? 1 : 0);
  if (End == 0) return;
  FClientMoveMessage Msg;
  Msg.GUID = G;
  size_t Begin = End > FClientMoveMessage::MaxMoves ? End - FClientMoveMessage::MaxMoves : 0;
  // The oldest press not yet acknowledged goes first even when it fell out
  // of the window: a later message overtaking the one that carried it would
  // otherwise have the server run the moves after it and pass it over.
  auto Press = std::find_if(P.Pending.begin(), P.Pending.begin() + std::ptrdiff_t(Begin),
                            [](const FPredictedMove& Q) { return Q.bPress; });
  if (Press != P.Pending.begin() + std::ptrdiff_t(Begin)) {
    Msg.Moves.push_back({Press->Seq, Press->Dt, Press->Input, Press->bJump, Press->Buttons});
    ++Begin;
  }
  for (size_t i = Begin; i < End; ++i) {
    const FPredictedMove& Q = P.Pending[i];
    Msg.Moves.push_back({Q.Seq, Q.Dt, Q.Input, Q.bJump, Q.Buttons});
  }
  // What it had after the newest, so the server can answer "as you said".
  FPredictedMove& Newest = P.Pending[End - 1];
  const FMoveBody& R = Newest.Result;
  Msg.Check = FMoveStateMessage::CoarseCheck(R.Location, R.Rotation, R.Velocity, uint8(R.Mode), R.CustomMode, R.Custom);
  Newest.bChecked = true;
  Newest.Check = Msg.Check;
  Newest.Checked = R;
  // A due acknowledgement rides along instead of going in a message of its own.
  Msg.bAck = bAckDue;
  if (Msg.bAck) Msg.Ack = TakeDueAck();
  FArchive Ar;
  if (!Msg.Serialize(Ar)) {
    bAckDue = bAckDue || Msg.bAck;
    return;
  }
  P.SinceSent = 0.f;
  bMovesSentThisFrame = true;
  SendHook(ServerConnId, ENetMessageKind::ClientMove, Ar.TakeBytes(), false);
}

bool UNetDriver::ClientMoveState(AActor* A, UCharacterMovementComponent* M, const FMoveStateMessage& Msg) {
  FClientPrediction& P = Predictions[Msg.GUID];
  if (P.bHeardServer && Msg.ServerTimeMs <= P.LastServerMs) return true;  // older than what we already know
  FMoveBody Server;
  if (Msg.bAckOnly && Msg.RefAgeMs == 0) {
    // As we said we had after that move: the server agrees with what we sent.
    auto It = std::find_if(P.Pending.begin(), P.Pending.end(), [&](const FPredictedMove& Q) { return Q.Seq == Msg.AckSeq; });
    if (It == P.Pending.end() || !It->bChecked || It->Check != Msg.Check) return true;
    Server = It->Checked;
    P.LastFull = Server;
    P.LastFullMs = Msg.ServerTimeMs;
    P.bHaveFull = true;
  } else if (Msg.bAckOnly) {
    // Stands on the state as it has been since then: every full state since
    // is that one. Useless without one of them (it may still come, late).
    if (!P.bHaveFull || P.LastFullMs < Msg.ServerTimeMs - Msg.RefAgeMs) return true;
    Server = P.LastFull;
  } else {
    Server = {Msg.Location, Msg.Rotation, Msg.Velocity, EMovementMode(Msg.Mode), Msg.CustomMode, Msg.Custom};
    P.LastFull = Server;
    P.LastFullMs = Msg.ServerTimeMs;
    P.bHaveFull = true;
  }
  P.LastServerMs = Msg.ServerTimeMs;
  P.bHeardServer = true;
  if (Msg.AckSeq < P.LastAck) return true;
  // What this machine had after the very move the server ran last.
  const FMoveBody* Predicted = Msg.AckSeq == P.LastAck && P.bHaveAcked ? &P.Acked : nullptr;
  FMoveBody Had;
  size_t Done = 0;
  while (Done < P.Pending.size() && P.Pending[Done].Seq <= Msg.AckSeq) {
    if (P.Pending[Done].Seq == Msg.AckSeq) {
      Had = P.Pending[Done].Result;
      Predicted = &Had;
    }
    ++Done;
  }
  if (Done > 0 && P.bOpenRest && Done == P.Pending.size()) P.bOpenRest = false;
  P.Pending.erase(P.Pending.begin(), P.Pending.begin() + std::ptrdiff_t(Done));
  P.LastAck = Msg.AckSeq;
  if (Predicted && BodiesAgree(*Predicted, Server)) {
    P.Acked = *Predicted;
    P.bHaveAcked = true;
    return true;
  }
  // Rewind to what the server has and replay what it has not run yet.
  ++Counters.MoveReplays;
  P.Acked = Server;
  P.bHaveAcked = true;
  const FVector Shown = A->GetActorLocation();
  const uint8 LiveButtons = M->GetMoveButtons();
  M->BeginReplay();
  A->SetActorLocationAndRotation(Server.Location, Server.Rotation);
  M->SetMovementMode(Server.Mode, Server.CustomMode);
  M->Velocity = Server.Velocity;
  M->SetMoveCustomState(Server.Custom, false);
  for (FPredictedMove& Move : P.Pending) {
    M->PerformMovement(Move.Dt, {Move.Input, Move.bJump, Move.Buttons});
    if (!IsValid(A)) return true;
    Move.Result = CaptureBody(A, M);
  }
  M->ApplyMoveButtons(LiveButtons);
  M->EndReplay();
  M->AddCorrectionOffset(Shown - A->GetActorLocation());
  return true;
}

// ---- server ----------------------------------------------------------------------

void UNetDriver::ServerAddMoveTime(float Dt) {
  if (!std::isfinite(Dt) || Dt <= 0.f) return;
  for (auto& [G, S] : ServerMoves) S.TimeCredit = FMath::Min(S.TimeCredit + Dt, MaxTimeCredit);
}

bool UNetDriver::HandleClientMove(UNetConnection* From, FArchive& Ar) {
  FClientMoveMessage Msg;
  if (!Msg.Serialize(Ar) || Ar.Remaining() != 0) return false;
  // The acknowledgement is the connection's, whatever becomes of the moves.
  if (Msg.bAck) TakeAck(From, Msg.Ack);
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
  // Only moves already run: their acknowledgement was lost, so it goes again.
  if (Msg.Moves.back().Seq <= S.LastSeq) S.bAckAgain = true;
  if (Msg.Moves.back().Seq >= S.CheckSeq) {
    S.CheckSeq = Msg.Moves.back().Seq;
    S.Check = Msg.Check;
  }
  for (const auto& Move : Msg.Moves) {
    if (Move.Seq <= S.LastSeq) continue;  // a repeat of a move already run
    // A client cannot move for more time than has passed: extra moves are
    // dropped and the owner is corrected.
    if (Move.DeltaTime > S.TimeCredit + 1.e-4f) break;
    S.TimeCredit -= Move.DeltaTime;
    const FMoveBody Before = CaptureBody(A, M);
    M->PerformMovement(Move.DeltaTime, {Move.Input, Move.bJump, Move.Buttons});
    // A move that changed nothing may be the owner's last before it goes
    // quiet: it hears at once that it was run.
    const FMoveBody After = CaptureBody(A, M);
    const bool bNothing = After.Location == Before.Location && After.Rotation == Before.Rotation &&
                          After.Velocity == Before.Velocity && After.Mode == Before.Mode &&
                          After.CustomMode == Before.CustomMode && After.Custom == Before.Custom;
    S.bAckUrgent = S.bAckUrgent || !Move.Input.IsZero() || Move.bJump || Move.Buttons != S.LastButtons || bNothing;
    S.LastButtons = Move.Buttons;
    S.MoveTimeThisFrame += Move.DeltaTime;
    S.LastSeq = Move.Seq;
    if (!IsValid(A)) break;
  }
  return true;
}

// Once per character and frame: the teleport check and, on a send tick, the
// state as the owner and as the others will see it, serialised once for every
// connection.
void UNetDriver::ServerPrepareMovement(AActor* A, FNetGUID G, uint32 Order) {
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M) return;
  FServerMoveState& S = ServerMoves[G];
  S.Order = Order;
  S.OrderFrame = Frame;
  // Further than its speed (and the moves run) explain is a teleport.
  const FVector Now = A->GetActorLocation();
  if (S.TrackedFrame != 0) {
    const float Time = FMath::Max(World.Get() ? World.Get()->GetDeltaSeconds() : 0.f, S.MoveTimeThisFrame);
    const float Reach = FMath::Max(S.LastVelocity.Size(), M->Velocity.Size()) * Time * 1.5f + 20.f;
    if (FVector::Dist(Now, S.LastLocation) > Reach) ++S.TeleportCount;
  }
  S.LastLocation = Now;
  S.LastVelocity = M->Velocity;
  S.MoveTimeThisFrame = 0.f;
  S.TrackedFrame = MoveFrame;
  S.bPrepared = false;
  if (!bMoveSendTick) return;
  FMoveStateMessage Msg;
  Msg.GUID = G;
  Msg.Location = Now;
  Msg.Rotation = A->GetActorRotation();
  Msg.Velocity = M->Velocity;
  Msg.Mode = uint8(M->GetMovementMode());
  Msg.CustomMode = M->GetCustomMovementMode();
  Msg.TeleportCount = S.TeleportCount;
  S.Custom = M->GetMoveCustomState();
  S.OwnCheck = FMoveStateMessage::CoarseCheck(Msg.Location, Msg.Rotation, Msg.Velocity, Msg.Mode, Msg.CustomMode, S.Custom);
  // The owner compares velocity and the custom values too; the others draw
  // velocity from the locations and get the custom values apart.
  Msg.Custom = S.Custom;
  S.OwnerFlags = Msg.BodyFlags();
  S.OwnerBody.Clear();
  if (!Msg.SerializeBody(S.OwnerBody, S.OwnerFlags)) return;
  Msg.bVelocity = false;
  Msg.Custom = {};
  if (!Msg.ToQuant(S.OthersQ)) return;
  S.OthersFlags = Msg.BodyFlags();
  S.OthersBody.Clear();
  if (!Msg.SerializeBody(S.OthersBody, S.OthersFlags)) return;
  S.CustomBody.Clear();
  if (S.Custom.Num > 0) {
    Msg.Custom = S.Custom;
    Msg.SerializeCustom(S.CustomBody);
  }
  S.bPrepared = true;
  // Time passing changes nothing for the others; a new state or new custom
  // values are what they may have to hear.
  if (!S.bEverPrepared || !(S.PreparedQ == S.OthersQ) || !(S.PreparedCustom == S.Custom)) {
    S.bEverPrepared = true;
    S.PreparedQ = S.OthersQ;
    S.PreparedCustom = S.Custom;
    UnsettleMoveEverywhere(G);
  }
}

void UNetDriver::UnsettleMoveEverywhere(FNetGUID G) {
  for (auto& CP : Connections) {
    UNetConnection* C = CP.Get();
    if (!C) continue;
    auto It = C->OpenActors.find(G);
    if (It != C->OpenActors.end()) C->UnsettleMove(G, It->second);
  }
}

bool UNetDriver::BytesDiffer(const std::vector<uint8>& A, const std::vector<uint8>& B) {
  return A.size() != B.size() || (!A.empty() && std::memcmp(A.data(), B.data(), A.size()) != 0);
}

// The others hear the custom values at most every CustomIntervalMs, a few
// times after each change.
bool UNetDriver::CustomDueFor(const FServerMoveState& S, UNetConnection::FActorState& State, uint32 NowMs) const {
  if (!CustomOwed(S, State)) return false;
  const bool bNew = !(S.Custom == State.LastCustomSent);
  const bool bTime = State.LastCustomSent.Num == 0 || NowMs - State.LastCustomSentMs >= CustomIntervalMs;
  if (!bTime) return false;
  if (bNew) {
    State.LastCustomSent = S.Custom;
    State.CustomRepeats = StateRepeats + 1;
  }
  --State.CustomRepeats;
  State.LastCustomSentMs = NowMs;
  return true;
}

FArchive& UNetDriver::MovesOutFor(UNetConnection* C, size_t Bytes, uint32 NowMs) {
  if (C->MovesOut.Tell() > 0 && C->MovesOut.Tell() + Bytes > MovesMessageBudget) FlushMoves(C);
  if (C->MovesOut.Tell() == 0) {
    // Numbered with the property updates, so the receiver's acknowledgements
    // tell which states it has.
    C->MovesOutUpdate = C->NextUpdate++;
    C->MoveUpdates[C->MovesOutUpdate % C->MoveUpdates.size()] = C->MovesOutUpdate;
    C->MovesOutBase = C->NewestAckedMoves();
    FMoveStatesHeader H{NowMs, C->MovesOutUpdate, C->MovesOutBase ? C->MovesOutUpdate - C->MovesOutBase : 0};
    H.Serialize(C->MovesOut);
  }
  return C->MovesOut;
}

// Per connection: what it has not been sent of the prepared state goes into
// its MoveCorrect message of this tick; comparing and copying reuse buffers.
void UNetDriver::ServerSendMovement(UNetConnection* C, FNetGUID G, UNetConnection::FActorState& State) {
  auto It = ServerMoves.find(G);
  if (It == ServerMoves.end() || !It->second.bPrepared) return;
  FServerMoveState& S = It->second;
  if (!State.bOwned) return ServerSendOthersMovement(C, G, S, State);
  const uint32 NowMs = ToMs(NetClock);
  const std::vector<uint8>& Body = S.OwnerBody.GetBytes();
  const uint8 BodyFlags = S.OwnerFlags;
  const bool bChanged = !State.bSentMoveState || BodyFlags != State.LastMoveFlags || BytesDiffer(Body, State.LastMoveState);
  if (bChanged) {
    State.LastMoveState.assign(Body.begin(), Body.end());
    State.LastMoveFlags = BodyFlags;
    State.MoveStateRepeats = StateRepeats;
    State.LastMoveStateMs = NowMs;
  }
  const uint32 Ack = S.LastSeq;
  uint8 Flags = 0;
  uint32 RefAgeMs = 0;
  bool bFull = false, bMatch = false;
  if (bChanged || State.MoveStateRepeats > 0) {
    // Unchanged: repeat a few times in case the last one was lost, then go quiet.
    if (!bChanged && State.MoveStateRepeats > 0) --State.MoveStateRepeats;
    Flags = uint8(BodyFlags | (Ack ? MoveStateFlags::Ack : 0));
    State.bSentMoveState = true;
    bFull = true;
    // The owner said it had this after the move the server ran last: it
    // hears only that, not the state. Not once a whole state acknowledged
    // that move: the owner has let go of what it said then.
    if (Ack > State.LastFullAck && S.CheckSeq == Ack && S.Check == S.OwnCheck) {
      Flags = MoveStateFlags::Ack | MoveStateFlags::AckOnly | MoveStateFlags::Match;
      bFull = false;
      bMatch = true;
    }
  } else if ((Ack != State.LastAckSent && (S.bAckUrgent || NowMs - State.LastAckSentMs >= RestAckIntervalMs)) ||
             (S.bAckAgain && Ack != 0)) {
    // Only the acknowledgement moved: a short message that the state as it
    // has been since it last changed still holds.
    RefAgeMs = NowMs - State.LastMoveStateMs;
    if (RefAgeMs == 0 || Ack == 0) return;
    Flags = MoveStateFlags::Ack | MoveStateFlags::AckOnly;
  } else {
    return;
  }
  if (bFull) State.LastFullAck = Ack;
  State.LastAckSent = Ack;
  State.LastAckSentMs = NowMs;
  S.bAckUrgent = false;
  S.bAckAgain = false;
  // GUID, flags, acknowledgement, then the shared body.
  const size_t Bytes = NetWire::VarUSize(G) + 1 + (Ack ? NetWire::VarUSize(Ack) : 0) +
                       (bMatch ? 2 : bFull ? Body.size() : NetWire::VarUSize(RefAgeMs));
  FArchive& Out = MovesOutFor(C, Bytes, NowMs);
  Out.WriteVarU(G);
  Out.WritePod(Flags);
  if (Ack) Out.WriteVarU(Ack);
  if (bMatch) {
    Out.WritePod(S.Check);
    return;
  }
  if (!bFull) {
    Out.WriteVarU(RefAgeMs);
    return;
  }
  Out.WriteBytes(Body.data(), Body.size());
}

// The others: the state as a change against the receiver's copy in the
// newest MoveCorrect it acknowledged, moved on as that copy was moving, so a
// body going steadily costs a few bytes; a whole state when it has no such
// copy or was teleported since. Sent until the receiver acknowledged a
// repeat of the current state (two alike tell it the body stopped), then quiet.
void UNetDriver::ServerSendOthersMovement(UNetConnection* C, FNetGUID G, FServerMoveState& S,
                                          UNetConnection::FActorState& State) {
  const uint32 NowMs = ToMs(NetClock);
  const bool bCustomDue = CustomDueFor(S, State, NowMs);
  if (!bCustomDue && OthersHaveState(C, S, State)) return;
  const FKnownMoves::FEntry* Last = State.SentMoves.Newest([](const FKnownMoves::FEntry&) { return true; });
  const bool bRepeat = Last && Last->Q == S.OthersQ;
  // The base is the message's: the newest MoveCorrect acknowledged, the same
  // for every message of this tick.
  const uint32 Base = C->MovesOut.Tell() > 0 ? C->MovesOutBase : C->NewestAckedMoves();
  const FKnownMoves::FEntry* From = Base ? State.SentMoves.Find(Base) : nullptr;
  if (From && From->Q.TeleportCount != S.OthersQ.TeleportCount) From = nullptr;
  FMoveStateMessage Msg;
  Msg.GUID = G;
  Msg.bVelocity = false;
  FMoveTrend Trend;
  if (From) {
    Msg.MakeDelta(From->Trend.Predict(From->Q, From->Ms, NowMs), S.OthersQ);
    Trend = FMoveTrend::Between(From->Q, From->Ms, S.OthersQ, NowMs);
  } else {
    Msg.FromQuant(S.OthersQ);
  }
  if (bCustomDue) Msg.Custom = S.Custom;
  MoveEntryScratch.Clear();
  if (!Msg.SerializeEntry(MoveEntryScratch)) return;
  FArchive& Out = MovesOutFor(C, MoveEntryScratch.Tell(), NowMs);
  Out.WriteBytes(MoveEntryScratch.GetBytes().data(), MoveEntryScratch.Tell());
  State.SentMoves.Add({C->MovesOutUpdate, NowMs, S.OthersQ, Trend, bRepeat});
}

bool UNetDriver::CustomOwed(const FServerMoveState& S, const UNetConnection::FActorState& State) {
  return S.Custom.Num > 0 && (!(S.Custom == State.LastCustomSent) || State.CustomRepeats > 0);
}

// The receiver acknowledged a repeat of the current state: it has it, and knows the body stopped.
bool UNetDriver::OthersHaveState(const UNetConnection* C, const FServerMoveState& S,
                                 const UNetConnection::FActorState& State) {
  const FKnownMoves::FEntry* Acked = State.SentMoves.Newest([C](const FKnownMoves::FEntry& E) { return C->IsAcked(E.Update); });
  return Acked && Acked->bRepeat && Acked->Q == S.OthersQ;
}

// The owner's acknowledgements keep time of their own, so its character is
// looked at every tick; another's waits for a change once the receiver has it.
bool UNetDriver::MoveSettled(const UNetConnection* C, const FServerMoveState& S,
                             const UNetConnection::FActorState& State) const {
  return !State.bOwned && S.bPrepared && !CustomOwed(S, State) && OthersHaveState(C, S, State);
}

void UNetDriver::ServerSendMovements(UNetConnection* C) {
  constexpr uint32 NotThisFrame = ~0u;
  MoveVisits.clear();
  for (FNetGUID G : C->MoveWork) {
    auto It = C->OpenActors.find(G);
    if (It == C->OpenActors.end() || !It->second.bMoveUnsettled) continue;  // closed since
    auto S = ServerMoves.find(G);
    if (S == ServerMoves.end()) {
      It->second.bMoveUnsettled = false;  // no movement: listed again when it has some
      continue;
    }
    MoveVisits.push_back({S->second.OrderFrame == Frame ? S->second.Order : NotThisFrame, G, &It->second, &S->second});
  }
  // The world's order, as the messages have always had it; one visit each
  // (an actor closed and opened again may be listed twice).
  std::sort(MoveVisits.begin(), MoveVisits.end(), [](const FMoveVisit& L, const FMoveVisit& R) {
    return L.Order != R.Order ? L.Order < R.Order : L.GUID < R.GUID;
  });
  MoveWorkScratch.clear();
  for (size_t i = 0; i < MoveVisits.size(); ++i) {
    const FMoveVisit& V = MoveVisits[i];
    if (i > 0 && MoveVisits[i - 1].GUID == V.GUID) continue;
    if (V.Order == NotThisFrame) {
      MoveWorkScratch.push_back(V.GUID);  // not in this pass: kept for when it is again
      continue;
    }
    ++Counters.MovementChecks;
    FKnownMoves& Sent = V.State->SentMoves;
    const size_t NextBefore = Sent.Next;
    ServerSendMovement(C, V.GUID, *V.State);
    if (Sent.Next != NextBefore) {
      // A state went: its acknowledgement (or the slot forgetting it) is a change to look at.
      const size_t Slot = Sent.Ring[(Sent.Next + FKnownMoves::Capacity - 1) % FKnownMoves::Capacity].Update % UNetConnection::AckSlots;
      std::vector<FNetGUID>& L = C->MovesBySlot[Slot];
      L.push_back(V.GUID);
      if (L.size() > 2 * size_t(C->MovesBySlotKept[Slot]) + 64) RecheckMovesIn(C, Slot, false);
    }
    if (MoveSettled(C, *V.Move, *V.State))
      V.State->bMoveUnsettled = false;
    else
      MoveWorkScratch.push_back(V.GUID);
  }
  C->MoveWork.swap(MoveWorkScratch);
}

// With bList, the slot's characters go back on the connection's work; either
// way the slot keeps only those that still have a state sent in it, once each.
void UNetDriver::RecheckMovesIn(UNetConnection* C, size_t Slot, bool bList) {
  std::vector<FNetGUID>& L = C->MovesBySlot[Slot];
  if (L.empty()) return;
  const uint32 Stamp = ++C->MoveRechecks;
  size_t Keep = 0;
  for (FNetGUID G : L) {
    auto It = C->OpenActors.find(G);
    if (It == C->OpenActors.end()) continue;
    UNetConnection::FActorState& State = It->second;
    if (State.MoveRecheck == Stamp) continue;
    State.MoveRecheck = Stamp;
    if (bList && State.bMoveUnsettled) {
      L[Keep++] = G;  // looked at anyway (in play, nearly all): kept without the search
      continue;
    }
    bool bHas = false;
    for (size_t i = 0; i < State.SentMoves.Count && !bHas; ++i)
      bHas = State.SentMoves.Ring[i].Update % UNetConnection::AckSlots == Slot;
    if (!bHas) continue;
    L[Keep++] = G;
    if (bList) C->UnsettleMove(G, State);
  }
  L.resize(Keep);
  C->MovesBySlotKept[Slot] = uint32(Keep);
}

void UNetDriver::FlushMoves(UNetConnection* C) {
  if (C->MovesOut.Tell() == 0) return;
  std::vector<uint8> Payload(C->MovesOut.GetBytes());
  C->MovesOut.Clear();
  SendTo(C, ENetMessageKind::MoveCorrect, std::move(Payload), false);
}

// ---- every client ----------------------------------------------------------------

bool UNetDriver::HandleMoveState(FArchive& Ar) {
  FMoveStatesHeader H;
  if (!H.Serialize(Ar) || Ar.Remaining() == 0 || H.Update > AckNewest + MaxUpdateJump) return false;
  // Decoded whole before any of it is applied.
  MoveStatesScratch.clear();
  while (Ar.Remaining() > 0) {
    FMoveStateMessage& Msg = MoveStatesScratch.emplace_back();
    Msg.ServerTimeMs = H.ServerTimeMs;
    if (!Msg.SerializeEntry(Ar) || MoveStatesScratch.size() > MaxStatesPerMessage) return false;
  }
  // The server's clock as these states tell it.
  ServerClock.AddSample(NetClock, double(H.ServerTimeMs) / 1000.0);
  // Acknowledged when it carried others' states and every one was taken:
  // the server codes the next ones against what this update carried.
  int32 Taken = 0;
  bool bMissed = false;
  for (FMoveStateMessage& Msg : MoveStatesScratch) {
    const EMoveTake T = TakeMoveState(H, Msg);
    Taken += T == EMoveTake::Kept;
    bMissed = bMissed || T == EMoveTake::Missed;
  }
  if (Taken > 0 && !bMissed) NoteApplied(H.Update);
  return true;
}

// Resolves a change against the state it names and applies the state.
UNetDriver::EMoveTake UNetDriver::TakeMoveState(const FMoveStatesHeader& H, FMoveStateMessage& Msg) {
  AActor* A = FindActorByGUID(Msg.GUID);
  if (!A || !MovementOf(A) || A->GetLocalRole() != ENetRole::SimulatedProxy || Msg.bAckOnly) {
    if (!Msg.bDelta) ApplyMoveState(Msg);
    return A || GoneActors.count(Msg.GUID) ? EMoveTake::Passed : EMoveTake::Missed;
  }
  FRemoteMovement& R = RemoteMoves[Msg.GUID];
  FMoveQuant Q;
  FMoveTrend Trend;
  if (Msg.bDelta) {
    const FKnownMoves::FEntry* Base = H.BaseAge ? R.Known.Find(H.Base()) : nullptr;
    if (!Base || !Msg.ApplyDelta(Base->Trend.Predict(Base->Q, Base->Ms, H.ServerTimeMs), Q)) {
      ++Counters.MissingMoveBases;
      return EMoveTake::Missed;
    }
    Trend = FMoveTrend::Between(Base->Q, Base->Ms, Q, H.ServerTimeMs);
    Msg.FromQuant(Q);
  } else if (!Msg.ToQuant(Q)) {
    return EMoveTake::Passed;
  }
  R.Known.Add({H.Update, H.ServerTimeMs, Q, Trend});
  ApplyMoveState(Msg);
  return EMoveTake::Kept;
}

void UNetDriver::ApplyMoveState(const FMoveStateMessage& Msg) {
  AActor* A = FindActorByGUID(Msg.GUID);
  UCharacterMovementComponent* M = MovementOf(A);
  if (!M) {
    if (!A) ++Counters.UnknownActors;
    return;
  }
  if (A->GetLocalRole() == ENetRole::AutonomousProxy) {
    ClientMoveState(A, M, Msg);
    return;
  }
  if (Msg.bAckOnly) return;
  FMoveSnapshot Snap;
  Snap.Time = double(Msg.ServerTimeMs) / 1000.0;
  Snap.Location = Msg.Location;
  Snap.Rotation = Msg.Rotation;
  Snap.Velocity = Msg.Velocity;
  Snap.bDeriveVelocity = !Msg.bVelocity;
  Snap.Mode = Msg.Mode;
  Snap.CustomMode = Msg.CustomMode;
  Snap.TeleportCount = Msg.TeleportCount;
  Snap.Custom = Msg.Custom;
  RemoteMoves[Msg.GUID].States.Add(Snap, GetRemoteDrawTime());
}

void UNetDriver::ClientDrawRemoteMovement(float Dt) {
  if (!std::isfinite(Dt) || Dt < 0.f) Dt = 0.f;
  NetClock += Dt;
  ServerClock.Advance(NetClock, Dt);
  const double T = GetRemoteDrawTime();
  for (auto It = RemoteMoves.begin(); It != RemoteMoves.end();) {
    AActor* A = FindActorByGUID(It->first);
    UCharacterMovementComponent* M = MovementOf(A);
    if (!M) {
      It = RemoteMoves.erase(It);
      continue;
    }
    FRemoteMovement& R = It->second;
    FMoveSample Drawn;
    if (A->GetLocalRole() == ENetRole::SimulatedProxy && R.States.Draw(T, Dt, Drawn)) {
      A->SetActorLocationAndRotation(Drawn.Location, Drawn.Rotation);
      // Each state passed hands on its mode (through SetMovementMode, so the
      // game's hooks run once per change) and its custom values.
      for (const FMoveSnapshot& S : R.States.States()) {
        if (S.Time <= R.AppliedTime || S.Time > T) continue;
        M->SetMovementMode(EMovementMode(S.Mode), S.CustomMode);
        if (S.Custom.Num > 0) M->SetMoveCustomState(S.Custom, true);
        R.AppliedTime = S.Time;
      }
      M->Velocity = Drawn.Velocity;
      R.States.Trim(T);
    }
    ++It;
  }
}
