#pragma once
// Work finished elsewhere (a file written, an HTTP answer) comes back to the
// game thread through this queue, which the engine pumps once per frame.
// Enqueue is safe from any thread; Pump runs on the game thread only.
#include <functional>

namespace FGameThread {
void Enqueue(std::function<void()> Task);
// Runs every task queued so far (tasks queued while pumping wait for the next pump).
int Pump();
int PendingCount();
// Drops every task queued so far without running it (at teardown).
void Discard();
}  // namespace FGameThread
