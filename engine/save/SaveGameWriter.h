#pragma once
// The background thread that puts save files on disk. One file is never
// written by two requests at once; requests that queue up for a file while it
// is being written collapse into one write of the newest data, and every
// request still hears exactly once how the write carrying its data (or newer
// data) went. Files are replaced atomically: temp file in the same folder,
// fsync, rename, so a crash mid-save leaves the previous save whole.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/CoreTypes.h"

class FSaveGameWriter {
 public:
  // Runs on the writer thread; must not block on the game thread.
  using FDone = std::function<void(bool bSuccess)>;

  // Made (and its thread started) on first use; drains and joins at exit.
  static FSaveGameWriter& Get();
  ~FSaveGameWriter();
  FSaveGameWriter(const FSaveGameWriter&) = delete;
  FSaveGameWriter& operator=(const FSaveGameWriter&) = delete;

  void Submit(const std::filesystem::path& File, std::string Bytes, FDone Done);
  // Blocks until nothing is queued or being written for File (or for any file);
  // the Done calls of those writes have run by then.
  void WaitForFile(const std::filesystem::path& File);
  void WaitForAll();

  // Replaces File with Bytes or leaves it as it was; false with a reason.
  static bool WriteFileAtomic(const std::filesystem::path& File, const std::string& Bytes, std::string& OutError);

  // The temporary file of a write: "<file>.tmp-<process id>-<n>".
  static std::filesystem::path TempFileFor(const std::filesystem::path& File, int64 ProcessId, uint32 N);
  // The process that made a temporary file of ours, or -1 for any other name.
  static int64 TempFileOwner(std::string_view FileName);
  // Deletes the temporary files in Dir and its "User<N>" folders whose process
  // is gone (a save killed mid-write); those of live processes, this one's
  // included, stay. How many went.
  static int32 RemoveStaleTempFiles(const std::filesystem::path& Dir);

 private:
  FSaveGameWriter();
  void Run();

  struct FJob {
    std::string Bytes;
    std::vector<FDone> Waiters;
  };
  struct FFileState {
    bool bWriting = false;
    std::optional<FJob> Next;  // the newest data waiting for the current write to end
  };

  std::mutex Lock;
  std::condition_variable WorkReady;
  std::condition_variable Idle;
  std::map<std::string, FFileState> Files;  // only files with work in flight
  std::deque<std::string> Ready;            // files whose Next can be written now
  bool bStop = false;
  std::thread Thread;
};
