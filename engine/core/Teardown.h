#pragma once
// Taking the process down before static destruction starts, so that nothing
// is freed while something else still uses it. In order:
//   1. each room's FinishWork steps (background workers done), and what they
//      finished is delivered through the game-thread queue, while every
//      object is still there;
//   2. the ShutDownEngine steps (the engine object and its subsystems), then
//      their background work is finished and delivered too;
//   3. every object (inner objects before their outers: components before
//      their actors, actors before their worlds), then the object table;
//   4. what is still queued for the game thread is dropped, and the type
//      registry goes: classes, structs, enums (their default objects went
//      with the other objects).
// Afterwards every handle reads null and no object can be made. The app's and
// the tests' main run it last; a second run does nothing.
namespace FTeardown {
enum class EStage { FinishWork, ShutDownEngine };

// A room's own step, registered during static initialisation:
//   static FTeardown::FStep GStep(FTeardown::EStage::FinishWork, [] { ... });
struct FStep {
  FStep(EStage Stage, void (*Fn)());
};

void Run();
bool HasRun();
// Also runs it from exit() for a process that ends without returning from
// main. Call early in main: what teardown needs is made first, so static
// destruction reaches it only after the teardown ran.
void RunAtExit();
}  // namespace FTeardown
