/*
 * Turns the command line into options for hosting, joining, the menu or a whole scripted match,
 * and starts the chosen one. The constructor registers the subcommands and binds their options to
 * fields of one heap-held state. Once the caller has parsed the command line, IsChosen tells
 * whether one of them was named, and Run makes the remaining checks and dispatches. Run treats
 * join as the case left over, so it should be called only when IsChosen is true. A value refused
 * in Run gives a message on the error stream and exit code 2.
 */
#include "app/PlayCommands.h"

#include <cmath>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/FixedStepLoop.h"
#include "app/HostCommand.h"
#include "app/JoinCommand.h"
#include "app/MatchCommand.h"
#include "app/MenuCommand.h"
#include "engine/core/Log.h"
#include "engine/runtime/EngineBoot.h"

// CLI11 keeps references to the bound fields and writes them while parsing, so the state must stay
// at one address from registration on.
struct FPlayCommands::FState {
  CLI::App* Host = nullptr;
  CLI::App* Join = nullptr;
  CLI::App* Menu = nullptr;
  CLI::App* Match = nullptr;
  // Defaults are held as text so that they pass through the same parsers in Run as typed values.
  std::string MatchPlayers = std::to_string(FMatchOptions::MaxPlayers);
  std::string MatchSeed = std::to_string(FMatchOptions::DefaultSeed);
  std::string MatchLink = "good";
  // Whether one of these was given is asked of the parser's count(), not of the string, so an
  // option typed with an empty value still gets checked.
  std::string MatchDays, MatchListen, MatchJoin, MatchSeat, MatchPace;
  FMenuOptions MenuOpts;
  FHostOptions HostOpts;
  FJoinOptions JoinOpts;
  std::string RawAddress;
  // Frames and Seconds are shared by host, join and menu; Run turns them into one frame count.
  int64_t Frames = 0;
  double Seconds = 0;
  bool bVerbose = false;
};

namespace {
// Longest time an option may name; more is surely a typo (and would overflow a frame count).
constexpr double MaxSeconds = 1e6;

// A CLI11 validator answers with an empty string to accept and with a message to refuse. Zero is a
// choice of the caller: "--travel-after 0" makes sense, while "--seconds 0" would look to Run like
// no limit given.
CLI::Validator Seconds(bool bZeroAllowed) {
  return CLI::Validator(
      [bZeroAllowed](std::string& In) -> std::string {
        double V = 0;
        // isfinite is needed because NaN would slip through the comparisons, all of which are
        // false for it.
        if (!CLI::detail::lexical_cast(In, V) || !std::isfinite(V) || V < 0 || (!bZeroAllowed && V == 0) ||
            V > MaxSeconds)
          return "expected a number of seconds, " + std::string(bZeroAllowed ? "0" : "above 0") + " to " +
                 std::to_string(int64_t(MaxSeconds)) + ", got '" + In + "'";
        return {};
      },
      "SECONDS");
}

void AddRunLimit(CLI::App* Cmd, int64_t& Frames, double& Seconds) {
  // The upper bound is the same span as for --seconds: 1000000 s at 60 Hz is 60000000 frames.
  auto* F = Cmd->add_option("--frames", Frames, "stop after N frames at 60 Hz")
                ->check(CLI::Range(int64_t(1), int64_t(MaxSeconds) * FFixedStepLoop::StepHz));
  // The leading :: is required, since the parameter Seconds hides the validator function of that
  // name.
  auto* S = Cmd->add_option("--seconds", Seconds, "stop after S seconds")->check(::Seconds(false));
  // With both given, Run would take the seconds and drop the frames without a word, so the parser
  // refuses the pair.
  F->excludes(S);
}

// What a person at the terminal presses; the game's input mappings decide the rest.
const char* const KeysHelp =
    "Keys at the terminal (while a game runs):\n"
    "  w a s d, arrows   walk (hold: walking goes on while the key repeats)\n"
    "  W A S D           walk and roll (shift)\n"
    "  e                 use the nearest thing (the task computer opens the task list)\n"
    "  q                 use the active consumable\n"
    "  j k               quick-time event: mash, one after the other\n"
    "  space             quick-time event: hold to fill, let go on the target\n"
    "  left, right       quick-time event: follow the target\n"
    "  up, down, Enter   choose in a window (Enter claims the chosen task)\n"
    "  Escape            back; cancels a quick-time event\n"
    "  `                 type a console command, Enter runs it\n"
    "  Ctrl-C            stop\n"
    "The line at the foot shows the map, the countdown, energy, what you carry and store,\n"
    "the nearest thing to use and a running quick-time event.";

// The match over UDP, one process per machine: which part this process plays.
std::string CheckUdpPlay(const CLI::App& Cmd, const std::string& Listen, const std::string& Join,
                         const std::string& Seat, const std::string& Pace, FMatchOptions& O) {
  // Returns the first conflict found, or "" when the options fit together. O.Players must already
  // be parsed, because the seat is checked against it.
  const bool bListen = Cmd.count("--listen") > 0, bJoin = Cmd.count("--join") > 0;
  if (bListen && bJoin) return "--listen and --join: a process is either the host or one player";
  if (Cmd.count("--seat") && !bJoin) return "--seat: only with --join";
  if (Cmd.count("--pace") && !bListen && !bJoin) return "--pace: only over UDP, with --listen or --join";
  // Neither option means the match does not run over UDP: role and pace keep the defaults of
  // FMatchOptions.
  if (!bListen && !bJoin) return {};
  // Refused whenever it is typed, even as "--link good", because the count is tested and not the
  // value.
  if (Cmd.count("--link")) return "--link: over UDP the link is the real one";
  // A UDP match runs at wall-clock speed unless --pace says otherwise, whatever default the struct
  // carries.
  O.Pace = 1;
  if (Cmd.count("--pace"))
    if (std::string E = MatchOptions::ParsePace(Pace, O.Pace); !E.empty()) return E;
  // The host needs nothing but its port, so its checks end here.
  if (bListen) {
    O.Role = FMatchOptions::ERole::Host;
    return MatchOptions::ParsePort(Listen, O.Port);
  }
  O.Role = FMatchOptions::ERole::Join;
  // There is no default seat: two processes left to a default would claim the same player.
  if (!Cmd.count("--seat")) return "--join: say which player this process is with --seat";
  // The range depends on the party size: with --players 4 the seats are 1 to 3.
  if (std::string E = MatchOptions::ParseSeat(Seat, O.Players, O.Seat); !E.empty()) return E;
  if (std::string E = PlayOptions::ParseJoinAddress(Join, O.Address); !E.empty()) return "--join: " + E;
  return {};
}

// Returns the exit code, so a caller can report and leave in a single return statement.
int Refuse(const char* Cmd, const std::string& Why) {
  std::cerr << "quarbelt " << Cmd << ": " << Why << std::endl;
  return 2;
}
}  // namespace

// App owns the subcommands and writes into S, so App must outlive the calls to IsChosen and Run,
// and this object must still exist when App parses.
FPlayCommands::FPlayCommands(CLI::App& App) : S(std::make_unique<FState>()) {
  const std::string Port = std::to_string(DefaultGamePort);
  S->Host = App.add_subcommand("host", "host a game on UDP port " + Port + " (a listen server)");
  S->Host->add_option("--map", S->HostOpts.Map, "the map to host, e.g. DevArena_Lvl")->required();
  S->Host->add_option("--port", S->HostOpts.Port, "UDP port to listen on; 0 picks a free one")
      ->default_val(DefaultGamePort)
      ->check(CLI::Range(0, 65535));
  S->Host->add_option("--name", S->HostOpts.Name, "your player name (saved in your profile)");
  AddRunLimit(S->Host, S->Frames, S->Seconds);
  auto* Travel = S->Host->add_option("--travel", S->HostOpts.TravelMap, "a map to travel to with everyone");
  // Counted from the first join, so 0 is allowed and asks for the travel right then.
  auto* After = S->Host->add_option("--travel-after", S->HostOpts.TravelAfter, "seconds after the first join")
                    ->check(Seconds(true));
  // Needed in both directions: a map without a time, or a time without a map, is refused while
  // parsing.
  Travel->needs(After);
  After->needs(Travel);
  S->Host->add_option("--countdown", S->HostOpts.Countdown, "start a round countdown of S seconds at the first join")
      ->check(Seconds(false));
  S->Host->add_flag("--verbose", S->bVerbose, "show the engine's log");
  S->Host->footer(KeysHelp);

  S->Join = App.add_subcommand("join", "join a game hosted at address[:port] (default port " + Port + ")");
  S->Join->add_option("address", S->RawAddress, "the host, as address or address:port")->required();
  S->Join->add_option("--name", S->JoinOpts.Name, "your player name (saved in your profile)");
  AddRunLimit(S->Join, S->Frames, S->Seconds);
  S->Join->add_flag("--verbose", S->bVerbose, "show the engine's log");
  S->Join->footer(KeysHelp);

  S->Menu = App.add_subcommand("menu", "start at the main menu, headless, with keys from a script or the terminal");
  S->Menu->add_option("--map", S->MenuOpts.Map, "the map to start on (default: the game's default map)");
  // The range is exactly what the 16-bit Port field can hold.
  S->Menu->add_option("--port", S->MenuOpts.Port, "UDP port a lobby hosted from the menu listens on; 0 picks a free one")
      ->default_val(DefaultGamePort)
      ->check(CLI::Range(0, 65535));
  S->Menu->add_option("--name", S->MenuOpts.Name, "your player name (saved in your profile)");
  auto* Keys = S->Menu->add_option("--keys", S->MenuOpts.Keys,
                                   "keys to press, e.g. \"Enter Left Enter until:listed Left Down Enter\" "
                                   "(also wait:SECONDS, until:list, until:map:MAP, until:players:N)");
  auto* KeysFile = S->Menu->add_option("--keys-file", S->MenuOpts.KeysFile,
                                       "the same script from a file; \"#\" starts a comment to the end of the line");
  auto* Terminal = S->Menu->add_flag("--terminal", S->MenuOpts.bTerminal, "read keys from the terminal");
  // These three lines cover every pair among --keys, --keys-file and --terminal, so keys have a
  // single source. RunMenu itself would let the file replace the --keys text.
  Keys->excludes(Terminal);
  KeysFile->excludes(Terminal);
  KeysFile->excludes(Keys);
  AddRunLimit(S->Menu, S->Frames, S->Seconds);
  S->Menu->add_flag("--verbose", S->bVerbose, "show the engine's log");

  // Checked in Run, so a bad value is our message and exit code 2.
  S->Match = App.add_subcommand("play", "play a whole match headless: a host and scripted players, lobby to the end");
  S->Match->add_option("--players", S->MatchPlayers, "players in the party, the host's own included (1 to 4, default 4)");
  S->Match->add_option("--seed", S->MatchSeed, "the seed of every draw (default " + S->MatchSeed + ")");
  S->Match->add_option("--link", S->MatchLink, "good, or bad: 100 ms, 5% lost, duplicates and reordering");
  S->Match->add_option("--days", S->MatchDays, "island days in the campaign (default: the campaign's own)");
  S->Match->add_option("--listen", S->MatchListen,
                       "run only the host, over UDP on this port (0 picks a free one and prints it)");
  S->Match->add_option("--join", S->MatchJoin, "run only the player of --seat, over UDP, against the host at address[:port]");
  S->Match->add_option("--seat", S->MatchSeat, "with --join: which player this process is, 1 to players-1");
  S->Match->add_option("--pace", S->MatchPace, "over UDP: game seconds per wall second (default 1)");
  S->Match->add_flag("--verbose", S->bVerbose, "show the engine's log");
}

// Defined here because unique_ptr needs the complete FState to delete it, and the header only
// declares that type.
FPlayCommands::~FPlayCommands() = default;

// Meaningful only after App has parsed the command line.
bool FPlayCommands::IsChosen() const { return S->Host->parsed() || S->Join->parsed() || S->Menu->parsed() || S->Match->parsed();
}

int FPlayCommands::Run() {
  // Seconds win when given: 2 seconds at 60 Hz are 120 frames. With neither option the count stays
  // 0.
  const int64_t Frames = S->Seconds > 0 ? FFixedStepLoop::FramesFor(S->Seconds) : S->Frames;
  // Set before the engine starts, so that --verbose governs the start-up log as well.
  qb::log::SetConsoleLevel(S->bVerbose ? ELogVerbosity::Log : ELogVerbosity::Error);
  if (S->Host->parsed()) {
    FHostOptions& O = S->HostOpts;
    O.Frames = Frames;
    // Maps are read from content, which start-up locates.
    FEngineBoot::Start();
    if (std::string E = PlayOptions::CheckMap(O.Map); !E.empty()) return Refuse("host", E);
    // Checked up front, so a mistyped travel map ends the command now and not after players have
    // joined.
    if (!O.TravelMap.empty())
      if (std::string E = PlayOptions::CheckMap(O.TravelMap); !E.empty()) return Refuse("host", "--travel: " + E);
    // Asks whether the option was typed: an explicit empty name goes through the check, an omitted
    // one does not.
    if (S->Host->count("--name"))
      if (std::string E = PlayOptions::CheckPlayerName(O.Name); !E.empty()) return Refuse("host", E);
    return RunHost(O, std::cout, std::cerr);
  }
  if (S->Match->parsed()) {
    FMatchOptions O;
    // The braced list runs all three parsers, left to right, before the loop looks at any result;
    // with several bad values the first in this order is reported.
    for (const std::string& E : {MatchOptions::ParsePlayers(S->MatchPlayers, O.Players),
                                 MatchOptions::ParseSeed(S->MatchSeed, O.Seed),
                                 MatchOptions::ParseLink(S->MatchLink, O.bBadLink)})
      if (!E.empty()) return Refuse("play", E);
    // Has to follow the loop above, which fills in the O.Players that the seat check uses.
    if (std::string E = CheckUdpPlay(*S->Match, S->MatchListen, S->MatchJoin, S->MatchSeat, S->MatchPace, O);
        !E.empty())
      return Refuse("play", E);
    // Without --days, O.Days keeps its default, which stands for the campaign's own length.
    if (S->Match->count("--days"))
      if (std::string E = MatchOptions::ParseDays(S->MatchDays, O.Days); !E.empty()) return Refuse("play", E);
    return RunMatch(O, std::cout, std::cerr);
  }
  if (S->Menu->parsed()) {
    FMenuOptions& O = S->MenuOpts;
    O.Frames = Frames;
    FEngineBoot::Start();
    // An empty map is left as it is, since RunMenu then opens the default one.
    if (!O.Map.empty())
      if (std::string E = PlayOptions::CheckMap(O.Map); !E.empty()) return Refuse("menu", E);
    if (S->Menu->count("--name"))
      if (std::string E = PlayOptions::CheckPlayerName(O.Name); !E.empty()) return Refuse("menu", E);
    return RunMenu(O, std::cout, std::cerr);
  }
  // Reached when none of the other three was parsed. A joining player names no map, so there is
  // none to check.
  FJoinOptions& O = S->JoinOpts;
  O.Frames = Frames;
  // The typed text stays in RawAddress, and O.Address receives only the parsed result.
  if (std::string E = PlayOptions::ParseJoinAddress(S->RawAddress, O.Address); !E.empty()) return Refuse("join", E);
  if (S->Join->count("--name"))
    if (std::string E = PlayOptions::CheckPlayerName(O.Name); !E.empty()) return Refuse("join", E);
  return RunJoin(O, std::cout, std::cerr);
}
