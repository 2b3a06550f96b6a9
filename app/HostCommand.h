#pragma once
// `quarbelt host`: a listen server on UDP, run in real time until its frame
// limit or SIGINT/SIGTERM. Returns the process exit code.
#include <iosfwd>

#include "app/PlayOptions.h"
#include "app/TerminalPlay.h"

int RunHost(const FHostOptions& Options, std::ostream& Out, std::ostream& Err,
            FTerminalFds Fds = {});
