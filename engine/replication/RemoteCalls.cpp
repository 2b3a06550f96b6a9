// Remote calls: routing a call where it must run, and the rules at the door
// for calls that arrive.
#include "engine/replication/NetReferences.h"

// ---- remote calls ------------------------------------------------------------------

bool UNetDriver::Refuse(int32 ConnId, const std::string& What, const std::string& Rule) {
  ++Counters.RefusedCalls;
  if (UNetConnection* C = FindConnection(ConnId)) ++C->RefusedCalls;
  if (LoggedRefusals.insert(What + "|" + Rule + "|" + std::to_string(ConnId)).second)
    QB_LOG(Net, Warning, "refused {} from connection {}: {}", What, ConnId, Rule);
  return true;  // a refusal is not a malformed message
}

ERemoteDispatch UNetDriver::RouteRemoteCall(UObject* Target, const FFunctionInfo& F,
                                            const std::function<void(FArchive&)>& Pack) {
  AActor* A = Cast<AActor>(Target);
  if (!A)
    if (auto* Comp = Cast<UActorComponent>(Target)) A = Comp->GetOwner();
  if (!A) return ERemoteDispatch::RunLocally;

  // An actor on its way out (destroyed, or ending play) reaches only the
  // connections that still have it open: a call must never open it anew,
  // which would leave a copy on the client that no destroy follows.
  const bool bGoing = !IsValid(A) || A->IsActorBeingDestroyed();
  bool bDropped = false;
  auto Send = [&](UNetConnection* C, int32 ConnId) {
    if (bGoing && C) {
      const FNetGUID Known = GetGUID(A);
      if (!Known || !C->OpenActors.count(Known)) return bDropped = true, false;
    }
    FNetGUID G = bServer ? AssignGUID(A) : GetGUID(A);
    auto Subs = SubObjectsOf(A);
    auto it = std::find(Subs.begin(), Subs.end(), Target);
    if (!G || it == Subs.end()) return false;
    FRefCodec Codec(*this, C);
    Codec.WhatOwner = F.Owner;
    Codec.What = &F.Name;
    FArchive Ar;
    Ar.ObjectCodec = &Codec;
    // A class that has never sent, received or replicated anything has no call
    // indices yet: its first call must not go out as index 0.
    Target->GetClass()->GetRemoteFunctions();
    FCallHeader H{G, uint16(it - Subs.begin()), F.NetIndex};
    H.Serialize(Ar);
    Pack(Ar);
    if (C) {
      // The call's actor, and what its arguments point at, must be there first.
      if (!C->OpenActors.count(G) && IsRelevant(A, C)) OpenActor(C, A);
      for (AActor* B : Codec.NeedOpen)
        if (IsValid(B) && IsRelevant(B, C)) OpenActor(C, B);
      if (!C->OpenActors.count(G)) return false;
      SendTo(C, ENetMessageKind::RemoteCall, Ar.TakeBytes(), F.bReliable);
    } else if (SendHook) {
      SendHook(ConnId, ENetMessageKind::RemoteCall, Ar.TakeBytes(), F.bReliable);
    }
    return true;
  };

  auto NoteDropped = [&] {
    if (!bDropped) return;
    ++Counters.DroppedCalls;
    if (LoggedRefusals.insert(F.Name + "|destroyed").second)
      QB_LOG(Net, Warning, "{} on {} after its destroy was sent: dropped, not opened again", F.Name, A->GetName());
  };
  if (bServer) {
    switch (F.Kind) {
      case EFunctionKind::Server: return ERemoteDispatch::RunLocally;
      case EFunctionKind::Client: {
        UNetConnection* C = GetOwningConnection(A);
        if (!C) {
          auto* PC = Cast<APlayerController>(A->GetNetOwningActor());
          if (PC && PC->IsLocalController()) return ERemoteDispatch::RunLocally;
          QB_LOG(Net, Verbose, "client call {} on {} has no owning connection; dropped", F.Name, A->GetName());
          return ERemoteDispatch::Handled;
        }
        if (C->bJoined && A->bReplicates) Send(C, C->ConnectionId);
        NoteDropped();
        return ERemoteDispatch::Handled;
      }
      case EFunctionKind::Multicast:
        if (A->bReplicates)
          for (auto& C : Connections)
            if (C && C->bJoined && IsRelevant(A, C.Get())) Send(C.Get(), C->ConnectionId);
        NoteDropped();
        return ERemoteDispatch::RunLocally;
      default: return ERemoteDispatch::RunLocally;
    }
  }
  // Client.
  if (F.Kind != EFunctionKind::Server) return ERemoteDispatch::RunLocally;
  if (!GetGUID(A)) {
    // A local-only actor: nobody else has it, the call is this machine's to run.
    return A->HasAuthority() ? ERemoteDispatch::RunLocally : ERemoteDispatch::Handled;
  }
  if (A->GetLocalRole() != ENetRole::AutonomousProxy) {
    QB_LOG(Net, Verbose, "server call {} on {} which this client does not own; dropped", F.Name, A->GetName());
    return ERemoteDispatch::Handled;
  }
  Send(nullptr, ServerConnId);
  return ERemoteDispatch::Handled;
}

bool UNetDriver::HandleCall(UNetConnection* From, FArchive& Ar) {
  FCallHeader H;
  if (!H.Serialize(Ar)) return false;
  AActor* A = FindActorByGUID(H.GUID);
  int32 ConnId = From ? From->ConnectionId : ServerConnId;
  if (!A) {
    ++Counters.UnknownActors;
    return true;  // it may have just been destroyed here
  }
  auto Subs = SubObjectsOf(A);
  if (H.SubObject >= Subs.size()) return false;
  UObject* Target = Subs[H.SubObject];
  const auto& Fns = Target->GetClass()->GetRemoteFunctions();
  if (H.FunctionIndex >= Fns.size()) return false;
  const FFunctionInfo* F = Fns[H.FunctionIndex];
  FRefCodec Codec(*this, nullptr);
  Ar.ObjectCodec = &Codec;
  if (!bServer) {
    if (F->Kind != EFunctionKind::Client && F->Kind != EFunctionKind::Multicast) return false;
    return F->InvokeFromArchive(Target, Ar);
  }

  // The server call's own rule, as registered with it, after the owner check.
  auto What = [&] {
    return F->Name + " on " + (Target == A ? A->GetName() : Target->GetName() + " of " + A->GetName());
  };
  if (F->Kind != EFunctionKind::Server) return Refuse(ConnId, What(), "not a server call");
  if (GetOwningConnection(A) != From) return Refuse(ConnId, What(), "the connection does not own the actor");
  switch (F->CallRule) {
    case ECallRule::Owner: return F->InvokeFromArchive(Target, Ar);
    case ECallRule::ServerOnly:
      if (F->OwnerMayCallWhen && F->OwnerMayCallWhen(Target)) return F->InvokeFromArchive(Target, Ar);
      return Refuse(ConnId, What(), "server code only" + (F->RuleNote.empty() ? "" : ", unless " + F->RuleNote));
    case ECallRule::Validated:
      if (!F->InvokeIfValid) break;
      switch (F->InvokeIfValid(Target, Ar)) {
        case ECheckedInvoke::Ran: return true;
        case ECheckedInvoke::Malformed: return false;
        case ECheckedInvoke::Refused: return Refuse(ConnId, What(), "the validator refused it: " + F->RuleNote);
      }
      break;
  }
  return Refuse(ConnId, What(), "no rule to check it by");
}
