#pragma once
// `quarbelt join`: a client of a host over UDP, following its travels, run in
// real time until its frame limit, SIGINT/SIGTERM or the host going away.
// Returns the process exit code: non-zero when it could not connect, was
// refused, could not load the host's map, was closed by the host for a fault,
// or lost the host without a goodbye.
#include <iosfwd>

#include "app/PlayOptions.h"
#include "app/TerminalPlay.h"

int RunJoin(const FJoinOptions& Options, std::ostream& Out, std::ostream& Err,
            FTerminalFds Fds = {});
