#pragma once
// Plays the harvesting quick-time event on the player's own screen by its
// kind, reading the gauges the widget shows: the mashing buttons in turn at
// a steady pace, the pressure held until the gauge's end sits on the target,
// the stick toward the wandering target.
#include <cstdint>

class FScriptedInputSource;
class UQTEWidget;

class FQTEBrain {
 public:
  // One frame's keys for W, which must be running.
  void Play(UQTEWidget& W, FScriptedInputSource& Input);
  // A new event starts from its first button.
  void Reset() { Frame = 0, bHolding = false; }

 private:
  int64_t Frame = 0;
  bool bHolding = false;
};
