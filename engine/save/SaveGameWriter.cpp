/*
 * Writes save files on one background thread, replacing each target in a single step. Submit keeps
 * the newest bytes per file in Files and puts the file's key in Ready; Run takes the keys in
 * order, writes with the lock released and reports to the waiters. An entry stays in Files until
 * nothing is left to write for it, which is what the Wait functions test. Lock guards Files, Ready
 * and bStop. The remaining functions name temporary files and remove those whose process is gone.
 */
#include "engine/save/SaveGameWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/Teardown.h"

namespace {
// Has to be called right after the failing call, since later library calls may change errno.
std::string Errno(const char* What) { return std::string(What) + ": " + std::strerror(errno); }

// Set while the writer exists, so that teardown waits for it without making one.
std::atomic<FSaveGameWriter*> GWriter{nullptr};

FTeardown::FStep GFinishWrites(FTeardown::EStage::FinishWork, [] {
  if (FSaveGameWriter* W = GWriter.load()) W->WaitForAll();
});
}  // namespace

FSaveGameWriter& FSaveGameWriter::Get() {
  static FSaveGameWriter Writer;
  return Writer;
}

FSaveGameWriter::FSaveGameWriter() {
  // The logger must outlive us (the last writes at exit may log), so it has
  // to exist before we finish being made.
  QB_LOG(SaveGame, Verbose, "save writer starting");
  // Started in the body, when the members Run uses have been constructed.
  Thread = std::thread([this] { Run(); });
  GWriter = this;
}

FSaveGameWriter::~FSaveGameWriter() {
  GWriter = nullptr;
  {
    std::lock_guard<std::mutex> G(Lock);
    // Set under the lock, so Run cannot miss the change between testing its condition and going to
    // sleep.
    bStop = true;
  }
  WorkReady.notify_all();
  // Run empties Ready before it returns, so the join also waits for the last queued writes.
  if (Thread.joinable()) Thread.join();
}

void FSaveGameWriter::Submit(const std::filesystem::path& File, std::string Bytes, FDone Done) {
  const std::string Key = File.string();
  std::unique_lock<std::mutex> G(Lock);
  if (bStop) {
    // Only reachable from another static's destructor at exit: write in place.
    G.unlock();
    std::string Error;
    bool bOk = WriteFileAtomic(File, Bytes, Error);
    if (!bOk) QB_LOG(SaveGame, Error, "could not write '{}': {}", Key, Error);
    if (Done) Done(bOk);
    return;
  }
  FFileState& S = Files[Key];
  // At most one job per file is waiting. If A is being written and B then C arrive, C replaces B's
  // bytes, and the callbacks of both get the result of writing C.
  if (S.Next) {
    S.Next->Bytes = std::move(Bytes);
    S.Next->Waiters.push_back(std::move(Done));
  } else {
    S.Next = FJob{std::move(Bytes), {}};
    S.Next->Waiters.push_back(std::move(Done));
    // During a write, Run queues the key again itself. A second key for the same job would make
    // Run dereference an empty Next.
    if (!S.bWriting) Ready.push_back(Key);
  }
  WorkReady.notify_one();
}

void FSaveGameWriter::WaitForFile(const std::filesystem::path& File) {
  const std::string Key = File.string();
  std::unique_lock<std::mutex> G(Lock);
  // Looks the key up afresh on each wake, because the entry is erased when done. A save submitted
  // during the wait prolongs it.
  Idle.wait(G, [&] { return Files.find(Key) == Files.end(); });
}

void FSaveGameWriter::WaitForAll() {
  std::unique_lock<std::mutex> G(Lock);
  Idle.wait(G, [&] { return Files.empty(); });
}

void FSaveGameWriter::Run() {
  std::unique_lock<std::mutex> G(Lock);
  for (;;) {
    WorkReady.wait(G, [&] { return bStop || !Ready.empty(); });
    if (Ready.empty()) return;  // stopping, and everything queued is written
    const std::string Key = Ready.front();
    Ready.pop_front();
    FFileState& S = Files[Key];  // map nodes stay put while others come and go
    FJob Job = std::move(*S.Next);
    // The moved-from job still counts as present, so it must be cleared before unlocking;
    // otherwise a Submit during the write would add its data to a job already taken.
    S.Next.reset();
    S.bWriting = true;
    G.unlock();

    std::string Error;
    // Disk work and callbacks run unlocked, so Submit does not block on them. A callback must not
    // wait for its own file: the entry goes only after the callback has returned.
    const bool bOk = WriteFileAtomic(Key, Job.Bytes, Error);
    if (!bOk) QB_LOG(SaveGame, Error, "could not write '{}': {}", Key, Error);
    // Before the file counts as idle, so a waiter sees every Done of its writes.
    for (FDone& Done : Job.Waiters)
      if (Done) Done(bOk);

    G.lock();
    S.bWriting = false;
    // Data that arrived during the write goes to the back of the queue, so other files get their
    // turn first.
    if (S.Next) Ready.push_back(Key);
    else Files.erase(Key);
    Idle.notify_all();
  }
}

// Writes and syncs a temporary file, then renames it over the target, so a reader sees the old
// save or the new one whole and a failure before the rename leaves the old one. The temporary file
// sits in the same folder because rename cannot cross file systems.
bool FSaveGameWriter::WriteFileAtomic(const std::filesystem::path& File, const std::string& Bytes,
                                      std::string& OutError) {
  static std::atomic<uint32_t> Counter{0};
  std::error_code Ec;
  const std::filesystem::path Dir = File.parent_path();
  std::filesystem::create_directories(Dir, Ec);
  if (Ec) {
    OutError = "cannot make the folder '" + Dir.string() + "': " + Ec.message();
    return false;
  }
  // The counter separates calls within this process, and the process id lets a later run tell
  // whether the owner is still alive.
  const std::filesystem::path Temp = TempFileFor(File, ::getpid(), Counter++);

  // O_EXCL makes the open fail when the name exists, even as a link, instead of writing into it.
  int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (Fd < 0) {
    OutError = Errno("cannot create the temporary file");
    return false;
  }
  auto Abandon = [&](std::string Why) {
    OutError = std::move(Why);
    // Fd is -1 once closed, which prevents a second close. Callers build Why first, so errno is
    // read before close and unlink can change it.
    if (Fd >= 0) ::close(Fd);
    ::unlink(Temp.c_str());
    return false;
  };
  // write may accept only a part: if 4 of 10 bytes are taken, the next call gets the remaining 6.
  // A call interrupted by a signal is repeated.
  for (size_t Done = 0; Done < Bytes.size();) {
    ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return Abandon(Errno("write failed"));
    Done += size_t(N);
  }
  // Must precede the rename, or a crash could leave the save's name on data that had not reached
  // the disk.
  if (::fsync(Fd) != 0) return Abandon(Errno("fsync failed"));
  const int Closed = ::close(Fd);
  // Cleared before the result is tested, so Abandon does not close a descriptor that close has
  // already been given.
  Fd = -1;
  if (Closed != 0) return Abandon(Errno("close failed"));
  if (::rename(Temp.c_str(), File.c_str()) != 0) return Abandon(Errno("cannot replace the save file"));

  // Makes the rename itself durable. The new file is in place either way, so
  // a folder that cannot be synced is only worth a note.
  int DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirFd < 0 || ::fsync(DirFd) != 0) QB_LOG(SaveGame, Log, "{} for '{}'", Errno("folder sync skipped"), Dir.string());
  if (DirFd >= 0) ::close(DirFd);
  return true;
}

std::filesystem::path FSaveGameWriter::TempFileFor(const std::filesystem::path& File, int64 ProcessId, uint32 N) {
  std::filesystem::path Temp = File;
  Temp += ".tmp-" + std::to_string(ProcessId) + "-" + std::to_string(N);
  return Temp;
}

// "Slot1.sav.tmp-4711-3" gives 4711. "Slot1.sav" has no tag and "notes.tmp-1-2" no ".sav" before
// it, so both give -1.
int64 FSaveGameWriter::TempFileOwner(std::string_view Name) {
  // Only files of saves ("<slot>.sav..."), never anything else in the folder.
  const size_t At = Name.rfind(".tmp-");
  if (At == std::string_view::npos || Name.substr(0, At).find(".sav") == std::string_view::npos) return -1;
  const std::string_view Tail = Name.substr(At + 5);
  const size_t Dash = Tail.find('-');
  if (Dash == std::string_view::npos) return -1;
  const auto Digits = [](std::string_view D) {
    // Ten digits fit easily in 64 bits, so the std::stoll below cannot overflow.
    return !D.empty() && D.size() <= 10 && D.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!Digits(Tail.substr(0, Dash)) || !Digits(Tail.substr(Dash + 1))) return -1;
  return std::stoll(std::string(Tail.substr(0, Dash)));
}

int32 FSaveGameWriter::RemoveStaleTempFiles(const std::filesystem::path& Dir) {
  namespace fs = std::filesystem;
  const auto IsAlive = [](int64 Pid) {
    if (Pid == ::getpid()) return true;
    // kill gives zero and negative ids a group meaning, and a larger id would be changed by the
    // cast to pid_t, so neither gets that far.
    if (Pid <= 0 || Pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 sends nothing and only tests for the process; EPERM means it exists but may not be
    // signalled.
    return ::kill(pid_t(Pid), 0) == 0 || errno == EPERM;
  };
  int32 Removed = 0;
  const auto Sweep = [&](const fs::path& Folder) {
    std::error_code Ec;
    for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
      const int64 Owner = TempFileOwner(It->path().filename().string());
      std::error_code Ec2;
      // Links are not followed and so are skipped. An id that another process has since been given
      // counts as alive, and the file stays for a later run.
      if (Owner < 0 || !fs::is_regular_file(It->symlink_status(Ec2)) || IsAlive(Owner)) continue;
      if (fs::remove(It->path(), Ec2))
        ++Removed;
      else
        QB_LOG(SaveGame, Warning, "cannot remove the stale temporary file '{}': {}", It->path().string(),
               Ec2.message());
    }
  };
  Sweep(Dir);
  std::error_code Ec;
  for (fs::directory_iterator It(Dir, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const std::string Name = It->path().filename().string();
    std::error_code Ec2;
    // Accepts "User2" but not "User" or "User2b". Sweep does not descend, so these folders need
    // their own pass.
    if (Name.size() > 4 && Name.starts_with("User") && Name.find_first_not_of("0123456789", 4) == std::string::npos &&
        fs::is_directory(It->symlink_status(Ec2)))
      Sweep(It->path());
  }
  return Removed;
}
