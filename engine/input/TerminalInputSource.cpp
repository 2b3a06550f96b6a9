/*
 * Turns the bytes waiting on a terminal descriptor into key states for one frame, key edges and
 * finished command lines. Poll rebuilds Down from holds that have not run out, drains the
 * descriptor into Feed, which marks keys through Hold, and then compares Down with WasDown to find
 * the edges. HeldFor, the unfinished sequence in Pending and the line being typed carry over from
 * one Poll to the next.
 */
#include "engine/input/TerminalInputSource.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

void FTerminalInputSource::HoldWhileRepeating(std::vector<FName> Keys, float First, float Repeat) {
  HoldKeys = std::move(Keys);
  FirstHold = std::max(0.f, First);
  RepeatHold = std::max(0.f, Repeat);
  // Old countdowns belong to the previous key list, so none may keep a key down under the new one.
  HeldFor.clear();
}

void FTerminalInputSource::Hold(FName Key) {
  Down[Key] = 1.f;
  if (std::find(HoldKeys.begin(), HoldKeys.end(), Key) == HoldKeys.end()) return;
  auto It = HeldFor.find(Key);
  // Still held from before: this is a repeat, and repeats come quicker than the first.
  const bool bRepeat = It != HeldFor.end() && It->second > 0.f;
  // With holds of 0.5 and 0.1, a fresh press lasts 0.5 seconds, and a byte arriving before that
  // runs out sets the countdown to 0.1.
  HeldFor[Key] = bRepeat ? RepeatHold : FirstHold;
}

void FTerminalInputSource::Poll(float DeltaSeconds) {
  ++PollCount;
  Down.clear();
  // Countdowns run before new bytes are read, so Hold finds an entry only while its key is still
  // down.
  for (auto It = HeldFor.begin(); It != HeldFor.end();) {
    It->second -= DeltaSeconds;
    if (It->second > 0.f) {
      Down[It->first] = 1.f;
      ++It;
    } else {
      It = HeldFor.erase(It);
    }
  }
  std::string Bytes;
  pollfd P{Fd, POLLIN, 0};
  // The zero timeout makes poll return at once, so an idle terminal does not stall the frame.
  while (::poll(&P, 1, 0) > 0 && (P.revents & POLLIN)) {
    char Buf[64];
    ssize_t N = ::read(Fd, Buf, sizeof(Buf));
    if (N <= 0) break;
    Bytes.append(Buf, size_t(N));
  }
  Feed(Bytes);
  Pressed.clear();
  Released.clear();
  for (const auto& [Key, V] : Down)
    if (!WasDown.count(Key)) Pressed.push_back(Key);
  for (const auto& [Key, V] : WasDown)
    if (!Down.count(Key)) Released.push_back(Key);
  // Must come after both comparisons, which need the previous frame's keys.
  WasDown = Down;
}

void FTerminalInputSource::Feed(const std::string& Bytes) {
  std::string S = Pending + Bytes;
  Pending.clear();
  auto Hold = [&](const char* Key) { this->Hold(FName(Key)); };
  for (size_t i = 0; i < S.size(); ++i) {
    char c = S[i];
    if (bTyping) {
      if (c == '\n' || c == '\r') {
        Lines.push_back(std::move(Typed));
        Typed.clear();
        bTyping = false;
      } else if (c == 0x1b) {
        // A lone Escape drops the line; an arrow key's sequence is skipped.
        if (i + 2 < S.size() && S[i + 1] == '[') {
          i += 2;
        } else if (i + 1 < S.size() && S[i + 1] == '[') {
          Pending = S.substr(i);
          return;
        } else {
          Typed.clear();
          bTyping = false;
        }
      } else if (c == 0x7f || c == 0x08) {
        if (!Typed.empty()) Typed.pop_back();
      } else if (static_cast<unsigned char>(c) >= 0x20 && Typed.size() < MaxCommandLength) {
        Typed += c;
      }
      continue;
    }
    if (c == '`') {
      bTyping = true;
      continue;
    }
    if (c == 0x1b) {
      if (i + 1 >= S.size()) {
        // Nothing follows in this batch, so the byte counts as the Escape key and not as the start
        // of a sequence.
        Hold("Escape");
        continue;
      }
      if (S[i + 1] == '[') {
        if (i + 2 >= S.size()) {
          // The letter naming the arrow has not arrived; the two bytes wait for the next Feed to
          // complete them.
          Pending = S.substr(i);
          return;
        }
        char d = S[i + 2];
        if (d == 'A') Hold("Up");
        else if (d == 'B') Hold("Down");
        else if (d == 'C') Hold("Right");
        else if (d == 'D') Hold("Left");
        i += 2;
        continue;
      }
      Hold("Escape");
      continue;
    }
    // The cctype functions are undefined for negative values, which a plain char may hold.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') Hold("Enter");
    else if (c == ' ') Hold("SpaceBar");
    else if (c == 'w' || c == 'W') { Hold("Up"); Hold("W"); }
    else if (c == 's' || c == 'S') { Hold("Down"); Hold("S"); }
    else if (c == 'a' || c == 'A') { Hold("Left"); Hold("A"); }
    else if (c == 'd' || c == 'D') { Hold("Right"); Hold("D"); }
    else if (std::isalnum(u)) this->Hold(FName(std::string(1, char(std::toupper(u)))));
    if (std::isupper(u)) Hold("LeftShift");
  }
}

std::vector<std::string> FTerminalInputSource::TakeCommandLines() {
  std::vector<std::string> Out;
  Out.swap(Lines);
  return Out;
}

float FTerminalInputSource::GetKeyValue(FName Key) const {
  auto It = Down.find(Key);
  return It == Down.end() ? 0.f : It->second;
}
