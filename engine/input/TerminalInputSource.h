#pragma once
// A person's keys from the terminal: each character read from standard input
// holds its key down for one frame (terminals report no releases).
//   w/s/a/d and the arrow keys: Up/Down/Left/Right; Enter: Enter; Escape: Escape;
//   space: SpaceBar; e: E; q: Q; any other letter or digit: that key; a
//   capital letter also holds LeftShift (the only way a terminal tells it).
// Keys given to HoldWhileRepeating stay down between a held key's repeats
// instead, so walking does not stutter while the terminal auto-repeats.
// The console key ` opens a command line instead: what follows is typed into
// it (backspace deletes) until Enter hands the line over or Escape drops it.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/InputComponent.h"

class FTerminalInputSource : public IInputSource {
 public:
  explicit FTerminalInputSource(int Fd = 0) : Fd(Fd) {}
  void Poll(float DeltaSeconds) override;
  float GetKeyValue(FName Key) const override;
  // Turns raw terminal bytes into keys held this frame (public for tests).
  void Feed(const std::string& Bytes);

  // After a fresh press Keys stay down FirstHold seconds (the terminal's wait
  // before it starts repeating), after each repeat RepeatHold seconds.
  void HoldWhileRepeating(std::vector<FName> Keys, float FirstHold, float RepeatHold);
  // What went down and up in the last Poll, for those that want key edges.
  const std::vector<FName>& GetPressedThisFrame() const { return Pressed; }
  const std::vector<FName>& GetReleasedThisFrame() const { return Released; }
  // Counts Polls, so a second reader can tell whether this frame was read.
  uint64_t GetPollCount() const { return PollCount; }

  bool IsTypingCommand() const { return bTyping; }
  const std::string& GetTypedCommand() const { return Typed; }
  // Lines finished with Enter since the last call, oldest first.
  std::vector<std::string> TakeCommandLines();
  static constexpr size_t MaxCommandLength = 256;

 private:
  int Fd;
  std::string Pending;  // an escape sequence split across reads
  void Hold(FName Key);
  std::unordered_map<FName, float> Down;
  // Held keys: seconds left down.
  std::unordered_map<FName, float> HeldFor;
  std::vector<FName> HoldKeys;
  float FirstHold = 0.f, RepeatHold = 0.f;
  std::vector<FName> Pressed, Released;
  std::unordered_map<FName, float> WasDown;
  uint64_t PollCount = 0;
  bool bTyping = false;
  std::string Typed;
  std::vector<std::string> Lines;
};
