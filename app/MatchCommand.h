#pragma once
// `quarbelt play`: a whole match on one machine, headless. A host and
// Players-1 clients over the in-memory network, each player a scripted brain
// pressing its own machine's inputs, stepped at a fixed 60 Hz as fast as the
// processor goes. Every draw comes from the seed, so the same arguments print
// the same timeline.
#include <cstdint>
#include <iosfwd>
#include <string>

struct FMatchOptions {
  static constexpr int MinPlayers = 1, MaxPlayers = 4;
  static constexpr uint32_t DefaultSeed = 7;
  int Players = MaxPlayers;
  uint32_t Seed = DefaultSeed;
  bool bBadLink = false;  // latency, loss, duplicates and reordering on every link
};

namespace MatchOptions {
// Why the value is refused, or "".
std::string ParsePlayers(const std::string& In, int& Out);
std::string ParseSeed(const std::string& In, uint32_t& Out);
std::string ParseLink(const std::string& In, bool& bBad);
}  // namespace MatchOptions

// Prints the timeline and the final ranking to Out; 0 when the match reached its end.
int RunMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err);
