#pragma once
// A person's keys from the terminal: each character read from standard input
// holds its key down for one frame (terminals report no releases).
//   w/s/a/d and the arrow keys: Up/Down/Left/Right; Enter: Enter; Escape: Escape;
//   space: SpaceBar; e: E; q: Q; any other letter or digit: that key.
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

  bool IsTypingCommand() const { return bTyping; }
  const std::string& GetTypedCommand() const { return Typed; }
  // Lines finished with Enter since the last call, oldest first.
  std::vector<std::string> TakeCommandLines();
  static constexpr size_t MaxCommandLength = 256;

 private:
  int Fd;
  std::string Pending;  // an escape sequence split across reads
  std::unordered_map<FName, float> Down;
  bool bTyping = false;
  std::string Typed;
  std::vector<std::string> Lines;
};
