#include "engine/input/TerminalInputSource.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>

void FTerminalInputSource::Poll(float) {
  Down.clear();
  std::string Bytes;
  pollfd P{Fd, POLLIN, 0};
  while (::poll(&P, 1, 0) > 0 && (P.revents & POLLIN)) {
    char Buf[64];
    ssize_t N = ::read(Fd, Buf, sizeof(Buf));
    if (N <= 0) break;
    Bytes.append(Buf, size_t(N));
  }
  Feed(Bytes);
}

void FTerminalInputSource::Feed(const std::string& Bytes) {
  std::string S = Pending + Bytes;
  Pending.clear();
  auto Hold = [&](const char* Key) { Down[FName(Key)] = 1.f; };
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
        Hold("Escape");
        continue;
      }
      if (S[i + 1] == '[') {
        if (i + 2 >= S.size()) {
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
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') Hold("Enter");
    else if (c == ' ') Hold("SpaceBar");
    else if (c == 'w' || c == 'W') { Hold("Up"); Hold("W"); }
    else if (c == 's' || c == 'S') { Hold("Down"); Hold("S"); }
    else if (c == 'a' || c == 'A') { Hold("Left"); Hold("A"); }
    else if (c == 'd' || c == 'D') { Hold("Right"); Hold("D"); }
    else if (std::isalnum(u)) Down[FName(std::string(1, char(std::toupper(u))))] = 1.f;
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
