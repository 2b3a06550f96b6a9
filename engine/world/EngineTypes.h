#pragma once
// Small shared enums of the world and its network roles.
#include "engine/core/CoreTypes.h"

enum class ENetMode : uint8 { Standalone, DedicatedServer, ListenServer, Client };

// What this machine may do with an actor: the server holds Authority; a client
// holds AutonomousProxy for what it controls and SimulatedProxy for the rest.
enum class ENetRole : uint8 { None, SimulatedProxy, AutonomousProxy, Authority };

enum class EEndPlayReason : uint8 { Destroyed, LevelTransition, EndPlayInEditor, RemovedFromWorld, Quit };

enum class ESpawnActorCollisionHandlingMethod : uint8 {
  Undefined,
  AlwaysSpawn,
  AdjustIfPossibleButAlwaysSpawn,
  AdjustIfPossibleButDontSpawnIfColliding,
  DontSpawnIfColliding,
};
