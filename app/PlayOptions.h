#pragma once
// What `quarbelt host` and `quarbelt join` were asked to do, and the checks
// made before anything starts: a bad argument is a message, never a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "app/GamePort.h"

struct FHostOptions {
  std::string Map;
  uint16_t Port = DefaultGamePort;  // 0: any free port (the host prints which)
  std::string Name;                 // empty: keep the saved profile's
  int64_t Frames = 0;               // 0: until SIGINT/SIGTERM
  float Countdown = 0;              // > 0: started once the first client joined
  std::string TravelMap;            // with TravelAfter: travel that long after the first join
  float TravelAfter = 0;
};

struct FJoinOptions {
  std::string Address;  // "host:port"
  std::string Name;
  int64_t Frames = 0;
};

namespace PlayOptions {
// Each returns why the value is refused, or "" when it is fine.
std::string CheckMap(const std::string& Map);
std::string CheckPlayerName(const std::string& Name);
// "host" or "host:port" to "host:port" in Out.
std::string ParseJoinAddress(const std::string& In, std::string& Out);
// The maps in the content folder, sorted.
std::vector<std::string> ListMaps();
}  // namespace PlayOptions
