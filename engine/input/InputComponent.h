#pragma once
// Input: named actions and axes mapped to keys in the "Input" config
// (content/Config/DefaultInput.ini, section "/Script/Engine.InputSettings"):
//   +ActionMappings=(ActionName="MenuBack",Key=Escape)
//   +AxisMappings=(AxisName="MoveRight",Key=D,Scale=1.0)
// Keys are read from a per-player input source: a scripted one (tests and
// scripted players) or the terminal (a person). A player controller samples
// its source once per frame before any actor ticks and fires its input
// component's bindings in the order they were made.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/CoreMinimal.h"

enum EInputEvent : uint8 { IE_Pressed = 0, IE_Released = 1 };
QB_DECLARE_ENUM(EInputEvent)

struct FInputActionKeyMapping {
  QB_STRUCT(FInputActionKeyMapping)
  FName ActionName;
  FName Key;
};

struct FInputAxisKeyMapping {
  QB_STRUCT(FInputAxisKeyMapping)
  FName AxisName;
  FName Key;
  float Scale = 1.f;
};

// The project's mappings, read from the "Input" config.
class UInputSettings : public UObject {
 public:
  QB_CLASS(UInputSettings, UObject)
  static UInputSettings* Get();  // read once, on first use
  void Reload();
  // Parses one "(ActionName=...,Key=...)" or "(AxisName=...,Key=...,Scale=...)" value; false when malformed.
  static bool ParseActionMapping(const std::string& Text, FInputActionKeyMapping& Out);
  static bool ParseAxisMapping(const std::string& Text, FInputAxisKeyMapping& Out);

  std::vector<FName> GetKeysForAction(FName Action) const;
  std::vector<const FInputAxisKeyMapping*> GetKeysForAxis(FName Axis) const;

  std::vector<FInputActionKeyMapping> ActionMappings;
  std::vector<FInputAxisKeyMapping> AxisMappings;
};

// What one player's keys and sticks read now: 0 at rest, 1 for a held button,
// -1..1 for a stick axis.
class IInputSource {
 public:
  virtual ~IInputSource() = default;
  // Called once per frame before the keys are read.
  virtual void Poll(float DeltaSeconds) {}
  virtual float GetKeyValue(FName Key) const = 0;
  // The keys not at rest now: their edges reach the widgets of a UI-only
  // player. A source that lists none (the terminal, whose loop hands its own
  // edges to the focused widget) gives the widgets nothing this way.
  virtual std::vector<FName> GetKeysDown() const { return {}; }
};

// Every key at rest: what the game's bindings read while input is for the interface.
class FRestingInputSource : public IInputSource {
 public:
  float GetKeyValue(FName) const override { return 0.f; }
};

// Keys set by hand (tests) or by a script (scripted players).
class FScriptedInputSource : public IInputSource {
 public:
  void SetKey(FName Key, float Value) { Keys[Key] = Value; }
  void Press(FName Key) { SetKey(Key, 1.f); }
  void Release(FName Key) { SetKey(Key, 0.f); }
  void ReleaseAll() { Keys.clear(); }
  // Steps run one per frame in Poll: each sets keys before they are read.
  void Queue(std::function<void(FScriptedInputSource&)> Step) { Script.push_back(std::move(Step)); }
  void Poll(float DeltaSeconds) override;
  float GetKeyValue(FName Key) const override;
  std::vector<FName> GetKeysDown() const override;

 private:
  std::unordered_map<FName, float> Keys;
  std::vector<std::function<void(FScriptedInputSource&)>> Script;
  size_t Next = 0;
};

// Raises Fn for each binding in order. Bindings made with an object are
// skipped once it is gone; the object need not be the component's owner.
class UInputComponent : public UObject {
 public:
  QB_CLASS(UInputComponent, UObject)
  template <class U>
  void BindAction(FName Action, EInputEvent Event, U* Object, void (U::*Fn)()) {
    AddAction(Action, Event, Object, [Object, Fn] { (Object->*Fn)(); });
  }
  void BindActionLambda(FName Action, EInputEvent Event, const UObject* Object, std::function<void()> Fn) {
    AddAction(Action, Event, Object, std::move(Fn));
  }
  template <class U>
  void BindAxis(FName Axis, U* Object, void (U::*Fn)(float)) {
    AddAxis(Axis, Object, [Object, Fn](float V) { (Object->*Fn)(V); });
  }
  void BindAxisLambda(FName Axis, const UObject* Object, std::function<void(float)> Fn) {
    AddAxis(Axis, Object, std::move(Fn));
  }
  void RemoveBindingsFor(const UObject* Object);
  void ClearBindings();
  int32 NumActionBindings() const;
  int32 NumAxisBindings() const;

  // Reads the source and fires what changed (actions) and every axis.
  void ProcessInput(const IInputSource& Source, const UInputSettings& Settings);
  // The last value read for an axis.
  float GetAxisValue(FName Axis) const;

 private:
  struct FAction {
    FName Name;
    EInputEvent Event;
    bool bHasObject;
    FWeakObjectPtr Object;
    std::function<void()> Fn;
  };
  struct FAxis {
    FName Name;
    bool bHasObject;
    FWeakObjectPtr Object;
    std::function<void(float)> Fn;
  };
  void AddAction(FName Action, EInputEvent Event, const UObject* Object, std::function<void()> Fn);
  void AddAxis(FName Axis, const UObject* Object, std::function<void(float)> Fn);
  std::vector<FAction> Actions;
  std::vector<FAxis> Axes;
  std::unordered_map<FName, bool> ActionDown;
  std::unordered_map<FName, float> AxisValues;
};
