/*
 * Interns names in one table under a mutex, where an index leads to the first spelling and the
 * lowered text, and a map leads from lowered text back to the index.
 */
#include "engine/core/Name.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/core/StringUtil.h"

namespace {
struct FNameTable {
  std::mutex Lock;  // names may be made from the save writer's thread
  std::deque<std::string> Display;  // stable references
  std::deque<std::string> Lowered;
  std::unordered_map<std::string, uint32> ByLowered;
  FNameTable() {
    Display.push_back("None");
    Lowered.push_back("none");
    ByLowered.emplace("none", 0);
    ByLowered.emplace("", 0);
  }
};
FNameTable& Table() {
  static FNameTable T;
  return T;
}
}  // namespace

FName::FName(std::string_view s) {
  FNameTable& T = Table();
  std::string lowered = qb::ToLower(s);
  std::lock_guard<std::mutex> g(T.Lock);
  auto it = T.ByLowered.find(lowered);
  if (it != T.ByLowered.end()) {
    Index = it->second;
    return;
  }
  // After "Door" takes an index, "DOOR" lowers to the same key and returns above with that index.
  Index = static_cast<uint32>(T.Display.size());
  T.Display.emplace_back(s);
  T.Lowered.push_back(lowered);
  T.ByLowered.emplace(std::move(lowered), Index);
}

const std::string& FName::ToString() const {
  FNameTable& T = Table();
  std::lock_guard<std::mutex> g(T.Lock);
  // The reference outlives the lock, because entries are never removed and a deque's push_back
  // moves no element.
  return T.Display[Index];
}

bool operator<(const FName& a, const FName& b) {
  FNameTable& T = Table();
  std::lock_guard<std::mutex> g(T.Lock);
  return T.Lowered[a.Index] < T.Lowered[b.Index];
}
