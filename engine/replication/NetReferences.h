#pragma once
// How an object reference crosses the wire for one connection: nothing, an
// actor (or one of its replicated components) by NetGUID, or an asset by path.
// Anything else goes as nothing, and the driver says so once per class of
// object and property or call.
#include "engine/replication/NetDriver.h"

enum class ERefKind : uint8 { Null = 0, Actor = 1, Asset = 2 };

class UNetDriver::FRefCodec : public IObjectRefCodec {
 public:
  FRefCodec(UNetDriver& D, UNetConnection* C) : Driver(D), Conn(C) {}
  void WriteObject(FArchive& Ar, const UObject* Obj) override;
  UObject* ReadObject(FArchive& Ar) override;
  UNetDriver& Driver;
  UNetConnection* Conn;
  // The property or call being sent, named when a reference cannot go. Unset
  // while a value is only written to compare it, which sends nothing.
  const UClass* WhatOwner = nullptr;
  const std::string* What = nullptr;
  // Actors this connection does not have yet that the written value named.
  std::vector<AActor*> NeedOpen;
  // When set, every replicated actor a written value names.
  std::vector<FNetGUID>* Referenced = nullptr;
  // A read named an actor this machine does not have (yet).
  bool bUnmapped = false;
};
