#pragma once
// Asking the program to end. Not forced: a flag the main loop reads between
// frames, so the frame finishes and the machine shuts down cleanly. Forced:
// the process exits at once.
namespace FGenericPlatformMisc {
void RequestExit(bool bForce);
bool IsExitRequested();
// For a loop that starts again in the same process (tests).
void ClearExitRequest();
}  // namespace FGenericPlatformMisc
