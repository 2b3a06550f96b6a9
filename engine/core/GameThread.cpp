#include "engine/core/GameThread.h"

#include <mutex>
#include <vector>

namespace {
std::mutex GLock;
std::vector<std::function<void()>> GTasks;
}  // namespace

namespace FGameThread {
void Enqueue(std::function<void()> Task) {
  std::lock_guard<std::mutex> g(GLock);
  GTasks.push_back(std::move(Task));
}

int Pump() {
  std::vector<std::function<void()>> Batch;
  {
    std::lock_guard<std::mutex> g(GLock);
    Batch.swap(GTasks);
  }
  for (auto& T : Batch) T();
  return int(Batch.size());
}

void Discard() {
  std::vector<std::function<void()>> Dropped;
  {
    std::lock_guard<std::mutex> g(GLock);
    Dropped.swap(GTasks);
  }
  // Freed outside the lock: a task's captures may enqueue as they go.
}

int PendingCount() {
  std::lock_guard<std::mutex> g(GLock);
  return int(GTasks.size());
}
}  // namespace FGameThread
