#pragma once
// `quarbelt play`: a whole match, headless, each player a scripted brain
// pressing its own machine's inputs, stepped at a fixed 60 Hz. By default a
// host and Players-1 clients run in one process over the in-memory network,
// as fast as the processor goes; every draw comes from the seed, so the same
// arguments print the same timeline. Over UDP the same match runs with the
// host and each client in a process of its own (or, for benchmarks, all of
// them in one process on loopback), paced against the wall clock.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class FGameMachine;
class FMemoryNetwork;

struct FMatchOptions {
  static constexpr int MinPlayers = 1, MaxPlayers = 4;
  static constexpr int MaxDays = 20;
  static constexpr double MaxPace = 10;
  static constexpr uint32_t DefaultSeed = 7;
  int Players = MaxPlayers;
  uint32_t Seed = DefaultSeed;
  bool bBadLink = false;  // 100 ms each way, 5% lost, duplicates and reordering, both streams
  int Days = 0;           // 0: the campaign's own length
  float DaySeconds = 30;  // an island day; short, so a campaign takes moments
  std::string IslandMap;  // empty: the island the lobby starts

  // Which machines this process runs: every one, only the host, or one client.
  enum class ERole { All, Host, Join };
  ERole Role = ERole::All;
  bool bUdp = false;     // UDP instead of the in-memory network (always so for Host and Join)
  double Pace = 0;       // game seconds per wall second; 0: as fast as it goes
  uint16_t Port = 0;     // Host: the UDP port, 0 for a free one (printed)
  std::string Address;   // Join: the host's address:port
  int Seat = 1;          // Join: which player this process is, 1 to Players-1
};

namespace MatchOptions {
// Why the value is refused, or "".
std::string ParsePlayers(const std::string& In, int& Out);
std::string ParseSeed(const std::string& In, uint32_t& Out);
std::string ParseLink(const std::string& In, bool& bBad);
std::string ParseDays(const std::string& In, int& Out);
std::string ParseSeat(const std::string& In, int Players, int& Out);
std::string ParsePace(const std::string& In, double& Out);
std::string ParsePort(const std::string& In, uint16_t& Out);
}  // namespace MatchOptions

// The match frame by frame, for the command, for tests that make players
// leave at chosen moments and for benchmarks that watch the wire.
class FScriptedMatch {
 public:
  FScriptedMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err);
  ~FScriptedMatch();
  FScriptedMatch(const FScriptedMatch&) = delete;
  FScriptedMatch& operator=(const FScriptedMatch&) = delete;

  // Opens this process's machines; false (said on Err) when one could not start.
  bool Start();
  // One frame of every machine here; false once the match is over or stuck.
  bool Step();
  // The final ranking (or why there is none), then everyone goes; the exit code.
  int Finish();

  double Now() const;
  // Null when another process runs it.
  FGameMachine* Host() const;
  // Seat 1 and up; null once it left, or when another process runs it.
  FGameMachine* Client(int Seat) const;
  FMemoryNetwork* Network() const;

  // A client leaves mid-match: it quits (the host hears it go), or its link
  // goes silent and the machine is gone (the host times it out).
  enum class ELeave { Quit, LinkLost };
  bool DropClient(int Seat, ELeave How);
  // Frames in which nobody presses anything, the match over or not.
  void Idle(int Frames);

 private:
  struct FImpl;
  std::unique_ptr<FImpl> P;
};

// Prints the timeline and the final ranking to Out; 0 when the match reached its end.
int RunMatch(const FMatchOptions& O, std::ostream& Out, std::ostream& Err);
