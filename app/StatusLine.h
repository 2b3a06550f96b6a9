#pragma once
// The live line at the foot of a player's terminal: what the local player's
// widgets show, read from them or from what they bind to (the game state's
// countdown, the player state's energy and resources, the interactor's
// nearest interactible and its tooltip, a quick-time event on the screen).
//
// FStatusLine draws it in place (carriage return, clear to the end of the
// line) at most ten times a second, cut to the terminal's width so it never
// wraps; anything else written to the streams it watches first wipes the line,
// so event lines print above it whole, and the next frame draws it again.
#include <iosfwd>
#include <memory>
#include <string>

class APlayerController;
class FGameMachine;
class UWorld;

namespace StatusLine {
// The player at this machine's screen, if any.
APlayerController* LocalController(UWorld& World);
// The text for the local player of M now; "" when there is no world.
std::string Describe(FGameMachine& M);
// A gauge of Width cells for a fraction (clamped to 0..1), e.g. "[####------] 40%".
std::string Bar(float Fraction, int Width = 10);
}  // namespace StatusLine

class FStatusLine {
 public:
  static constexpr double RedrawSeconds = 0.1;
  // Draws on Out (the terminal at OutFd, whose width is read from it) and
  // watches Out and, when given, Err. Inactive when OutFd is no terminal.
  FStatusLine(std::ostream& Out, std::ostream* Err, int OutFd);
  // Inactive when bActive is false; Columns fixed (tests).
  FStatusLine(std::ostream& Out, std::ostream* Err, bool bActive, int Columns);
  ~FStatusLine();
  FStatusLine(const FStatusLine&) = delete;
  FStatusLine& operator=(const FStatusLine&) = delete;

  bool IsActive() const { return bActive; }
  // Once a frame: draws Text when it changed or was wiped, and the last
  // drawing is at least RedrawSeconds old.
  void Update(double Now, const std::string& Text);
  // Takes the line off the screen (before the last words of a run).
  void Clear();

 private:
  class FWatch;
  void Draw(const std::string& Text);
  int Width() const;
  std::ostream& Out;
  std::ostream* Err;
  bool bActive = false;
  int OutFd = -1;
  int FixedColumns = 0;
  std::streambuf* OutTarget = nullptr;
  std::streambuf* ErrTarget = nullptr;
  std::unique_ptr<FWatch> OutWatch, ErrWatch;
  bool bShown = false;
  std::string Drawn;
  double LastDraw = -1e9;
};
