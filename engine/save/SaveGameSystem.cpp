/*
 * Maps a slot name and user index to a file and runs saves, loads and deletes on it. A save turns
 * the object into bytes on the calling thread and hands them to FSaveGameWriter; the synchronous
 * form blocks for the result, the asynchronous one queues it for the game thread. A load waits for
 * the file's pending writes, then ends as no save, held, moved aside or loaded. The held set ties
 * the two together: loads fill it and PrepareSave refuses the files in it. It lives in memory, so
 * a new run starts with nothing held.
 */
#include "engine/save/SaveGameSystem.h"

#include <cstring>
#include <future>
#include <mutex>
#include <set>

#include "engine/core/GameThread.h"
#include "engine/core/InputLimits.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/save/SaveGameSerializer.h"
#include "engine/save/SaveGameWriter.h"

namespace fs = std::filesystem;

namespace {
std::string Describe(const std::string& Slot, int32 User) {
  return fmt::format("'{}' (user {})", qb::Excerpt(Slot, 120), User);
}

// Slot files whose last load found them there but could not read them: no
// save replaces them until a load reads them again or they are gone.
std::mutex GHeldLock;
// Keyed by the text of the path, so every user must build it through GetSlotFilePath for the
// entries to match.
std::set<std::string> GHeld;
// Folders already swept in this run; GHeldLock guards this set too.
std::set<std::string> GCleanedDirs;

void SetHeld(const fs::path& File, bool bHeld) {
  std::lock_guard<std::mutex> G(GHeldLock);
  if (bHeld) GHeld.insert(File.string());
  else GHeld.erase(File.string());
}

bool IsHeld(const fs::path& File) {
  std::lock_guard<std::mutex> G(GHeldLock);
  return GHeld.count(File.string()) != 0;
}

// The first time a run touches a save folder, what an interrupted save of an
// earlier run left there goes.
void CleanOnce(const fs::path& Dir) {
  {
    // The insert both asks and marks, so two callers cannot both sweep. The lock ends with this
    // block, before the slower file work.
    std::lock_guard<std::mutex> G(GHeldLock);
    if (!GCleanedDirs.insert(Dir.string()).second) return;
  }
  if (int32 N = FSaveGameWriter::RemoveStaleTempFiles(Dir))
    QB_LOG(SaveGame, Log, "removed {} temporary file(s) left in '{}' by a save that did not finish", N, Dir.string());
}

// The slot's file, once its folder has been cleaned.
fs::path SlotFile(const std::string& Slot, int32 User) {
  // An empty path means the slot was refused and the reason logged, so callers simply return. The
  // root folder is passed for every user, because the sweep goes into the "User<N>" folders
  // itself.
  fs::path File = FSaveGameSystem::GetSlotFilePath(Slot, User);
  if (!File.empty()) CleanOnce(FPaths::SaveGameDir());
  return File;
}

// "<file>.<Tag>-<n>" for the first n not taken.
fs::path FreeSideName(const fs::path& File, const char* Tag) {
  std::error_code Ec;
  for (int n = 1;; ++n) {
    fs::path P = File;
    P += std::string(".") + Tag + "-" + std::to_string(n);
    // symlink_status does not follow links, so a dangling link counts as taken too. With "-1" and
    // "-2" present the result ends in "-3".
    if (!fs::exists(fs::symlink_status(P, Ec))) return P;
  }
}

void MoveAside(const fs::path& File, const std::string& What, const std::string& Why) {
  const fs::path Aside = FreeSideName(File, "corrupt");
  std::error_code Ec;
  // A rename frees the slot's name and leaves the bytes as they were.
  fs::rename(File, Aside, Ec);
  if (!Ec)
    QB_LOG(SaveGame, Warning, "cannot load save {}: {}; the file was moved to '{}' so no save replaces it", What, Why,
           Aside.string());
  else
    QB_LOG(SaveGame, Error, "cannot load save {}: {}; moving it aside failed ({}), the next save will replace it", What,
           Why, Ec.message());
}

// A copy of a file whose unknown fields the next save cannot write back;
// once per distinct content, so loading the same file again adds nothing.
void KeepCopy(const fs::path& File, const std::string& Bytes, const std::string& What) {
  const std::string Prefix = File.filename().string() + ".kept-";
  std::error_code Ec;
  for (fs::directory_iterator It(File.parent_path(), Ec), End; !Ec && It != End; It.increment(Ec)) {
    // rfind with position 0 is a starts-with test: "Slot1.sav.kept-2" passes for "Slot1.sav".
    if (It->path().filename().string().rfind(Prefix, 0) != 0) continue;
    std::string Other, Ignored;
    // A kept file that cannot be read counts as different, so in doubt there is one copy too many
    // and not one too few.
    if (FInputLimits::Save.ReadFile(It->path(), Other, Ignored) == EInputRead::Ok && Other == Bytes) return;
  }
  const fs::path Copy = FreeSideName(File, "kept");
  std::string Error;
  // Written on this thread, not through the queue, so the attempt is over before the load returns
  // and a later save can replace the original.
  if (FSaveGameWriter::WriteFileAtomic(Copy, Bytes, Error))
    QB_LOG(SaveGame, Warning, "save {} has unknown fields inside lists that the next save cannot keep; a copy of the "
           "file is kept as '{}'", What, Copy.string());
  else
    QB_LOG(SaveGame, Error, "save {} has unknown fields inside lists; keeping a copy failed: {}", What, Error);
}

// Everything a save needs from the game thread: where, and the bytes.
bool PrepareSave(USaveGame* Obj, const std::string& Slot, int32 User, fs::path& OutFile, std::string& OutBytes) {
  if (!IsValid(Obj)) {
    QB_LOG(SaveGame, Error, "cannot save to slot {}: no save game object", Describe(Slot, User));
    return false;
  }
  OutFile = SlotFile(Slot, User);
  if (OutFile.empty()) return false;
  if (IsHeld(OutFile)) {
    QB_LOG(SaveGame, Error, "not saving to slot {}: its file could not be read when loaded, and a save would replace "
           "it; it stays as it is until it can be read", Describe(Slot, User));
    return false;
  }
  std::string Error;
  // Serialising here makes the save a snapshot: the writer thread gets bytes and does not touch
  // the object.
  if (!FSaveGameSerializer::Write(*Obj, OutBytes, Error)) {
    QB_LOG(SaveGame, Error, "cannot save to slot {}: {}", Describe(Slot, User), Error);
    return false;
  }
  return true;
}
}  // namespace

// Returns the first reason that applies. Bytes above 0x7F pass, so UTF-8 names work, but the limit
// counts bytes: 60 two-byte letters make 120 and are refused. The empty test must precede front()
// and back().
std::string FSaveGameSystem::CheckSlotName(const std::string& Name) {
  if (Name.empty()) return "it is empty";
  if (Name.size() > MaxSlotNameBytes) return fmt::format("it is longer than {} bytes", MaxSlotNameBytes);
  for (char ch : Name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (c == '/' || c == '\\') return "it holds a path separator";
    // strchr would also match the terminating zero, but a zero byte has already been refused as a
    // control character.
    if (std::strchr(":*?\"<>|", c)) return fmt::format("it holds '{}', which file names may not", ch);
  }
  if (Name.find("..") != std::string::npos) return "it holds '..'";
  if (Name.front() == '.') return "it starts with a dot";
  if (Name.back() == '.') return "it ends with a dot";
  if (Name.front() == ' ' || Name.back() == ' ') return "it starts or ends with a space";
  return {};
}

fs::path FSaveGameSystem::GetSlotFilePath(const std::string& SlotName, int32 UserIndex) {
  std::string Why = CheckSlotName(SlotName);
  if (Why.empty() && UserIndex < 0) Why = "the user index is negative";
  if (!Why.empty()) {
    QB_LOG(SaveGame, Error, "refusing save slot {}: {}", Describe(SlotName, UserIndex), Why);
    return {};
  }
  fs::path Dir = FPaths::SaveGameDir();
  // Slot "A" gives "A.sav" for user 0 and "User2/A.sav" for user 2.
  if (UserIndex > 0) Dir /= "User" + std::to_string(UserIndex);
  return Dir / (SlotName + ".sav");
}

USaveGame* FSaveGameSystem::CreateSaveGameObject(UClass* Class) {
  if (!Class) {
    QB_LOG(SaveGame, Warning, "CreateSaveGameObject: no class given");
    return nullptr;
  }
  if (!Class->IsChildOf(USaveGame::StaticClass())) {
    QB_LOG(SaveGame, Warning, "CreateSaveGameObject: {} is not a save game class", Class->GetPathName());
    return nullptr;
  }
  if (Class->IsAbstract()) {
    QB_LOG(SaveGame, Warning, "CreateSaveGameObject: {} is abstract", Class->GetPathName());
    return nullptr;
  }
  return NewObject<USaveGame>(nullptr, Class);
}

bool FSaveGameSystem::SaveGameToSlot(USaveGame* SaveGameObject, const std::string& SlotName, int32 UserIndex) {
  fs::path File;
  std::string Bytes;
  if (!PrepareSave(SaveGameObject, SlotName, UserIndex, File, Bytes)) return false;
  // Through the writer, so it queues behind (and supersedes) pending async saves.
  auto Result = std::make_shared<std::promise<bool>>();
  std::future<bool> Done = Result->get_future();
  FSaveGameWriter::Get().Submit(File, std::move(Bytes), [Result](bool bOk) { Result->set_value(bOk); });
  return Done.get();
}

void FSaveGameSystem::AsyncSaveGameToSlot(USaveGame* SaveGameObject, const std::string& SlotName, int32 UserIndex,
                                          FAsyncSaveGameToSlotDelegate Completion) {
  // Held by pointer and handed over whole, so the delegate is only ever
  // touched (and released) on the game thread.
  auto Holder = std::make_shared<FAsyncSaveGameToSlotDelegate>(std::move(Completion));
  // Runs on whichever thread finishes the request, including this one when PrepareSave refuses,
  // and merely queues the delegate; a refusal is thus reported through the queue as well. Moving
  // Holder out leaves no reference behind on the writer thread, and means Deliver can be called
  // just once.
  auto Deliver = [Holder, SlotName, UserIndex](bool bOk) mutable {
    FGameThread::Enqueue([H = std::move(Holder), SlotName, UserIndex, bOk] {
      H->ExecuteIfBound(SlotName, UserIndex, bOk);
    });
  };
  fs::path File;
  std::string Bytes;
  if (!PrepareSave(SaveGameObject, SlotName, UserIndex, File, Bytes)) return Deliver(false);
  FSaveGameWriter::Get().Submit(File, std::move(Bytes), std::move(Deliver));
}

USaveGame* FSaveGameSystem::LoadGameFromSlot(const std::string& SlotName, int32 UserIndex) {
  const fs::path File = SlotFile(SlotName, UserIndex);
  if (File.empty()) return nullptr;
  // Without the wait, a load right after an async save could read the previous file.
  FSaveGameWriter::Get().WaitForFile(File);
  const std::string What = Describe(SlotName, UserIndex);
  std::string Bytes, Why;
  FSaveGameReadResult R;
  switch (FInputLimits::Save.ReadFile(File, Bytes, Why)) {
    case EInputRead::Missing: {
      std::error_code Ec;
      // A dangling link also reads as missing. Only when there is no link either is the slot
      // really empty, and then any hold on it ends.
      if (!fs::is_symlink(fs::symlink_status(File, Ec))) {
        SetHeld(File, false);
        QB_LOG(SaveGame, Log, "no save in slot {}", What);
        return nullptr;
      }
      // The save may live on a drive that is not there right now.
      Why = "it links to '" + qb::Excerpt(fs::read_symlink(File, Ec).string()) + "', which is missing";
      [[fallthrough]];
    }
    case EInputRead::NotRegular:
    case EInputRead::Failed:
      // The bytes were never seen, so nothing says they are bad: leave them.
      SetHeld(File, true);
      QB_LOG(SaveGame, Error, "save {} ('{}'): {}; it is left as it is, and no save replaces it until it can be read",
             What, File.string(), Why);
      return nullptr;
    case EInputRead::TooLarge:
      // Leaves Object null, so the code below treats it like unreadable content and moves the file
      // aside.
      R.Error = Why;  // larger than any save this game writes: not a save
      break;
    case EInputRead::Ok:
      R = FSaveGameSerializer::Read(Bytes);
      break;
  }
  // Reached when the file was read or found too large. Its state is known, so an earlier hold
  // ends, whether it loads or is moved aside.
  SetHeld(File, false);
  if (!R.Object) {
    MoveAside(File, What, R.Error);
    return nullptr;
  }
  if (!R.UnknownFields.empty())
    QB_LOG(SaveGame, Warning, "save {} has fields this build does not know, kept for the next save: {}", What,
           qb::ExcerptList(R.UnknownFields, ", ", 10, 64));
  // Bytes is exactly what was parsed, so the copy matches the loaded object even if the file
  // changes meanwhile.
  if (R.bHasUncarriedFields) KeepCopy(File, Bytes, What);
  if (!R.IgnoredFields.empty())
    QB_LOG(SaveGame, Log, "save {}: transient fields in the file were not applied: {}", What,
           qb::ExcerptList(R.IgnoredFields, ", ", 10, 64));
  return R.Object;
}

bool FSaveGameSystem::IsSlotHeld(const std::string& SlotName, int32 UserIndex) {
  // Uses GetSlotFilePath, not SlotFile, so this query neither sweeps the folder nor waits for
  // writes.
  const fs::path File = GetSlotFilePath(SlotName, UserIndex);
  return !File.empty() && IsHeld(File);
}

bool FSaveGameSystem::DoesSaveGameExist(const std::string& SlotName, int32 UserIndex) {
  const fs::path File = SlotFile(SlotName, UserIndex);
  if (File.empty()) return false;
  FSaveGameWriter::Get().WaitForFile(File);
  std::error_code Ec;
  // Follows links and says nothing about the content: a corrupt save exists until a load moves it
  // aside.
  return fs::is_regular_file(File, Ec);
}

bool FSaveGameSystem::DeleteGameInSlot(const std::string& SlotName, int32 UserIndex) {
  const fs::path File = SlotFile(SlotName, UserIndex);
  if (File.empty()) return false;
  // A queued write that finished after the removal would bring the save back.
  FSaveGameWriter::Get().WaitForFile(File);
  std::error_code Ec;
  if (!fs::is_regular_file(File, Ec)) return false;
  // For a link this removes the link itself and leaves its target.
  if (!fs::remove(File, Ec)) {
    QB_LOG(SaveGame, Error, "cannot delete save {}: {}", Describe(SlotName, UserIndex), Ec.message());
    return false;
  }
  // With the file gone there is nothing left to protect, so saves to the slot are accepted again.
  SetHeld(File, false);
  return true;
}

void FSaveGameSystem::Flush() {
  // The order matters: the writer queues completions before a file counts as idle, so after this
  // wait they are there for Pump to run.
  FSaveGameWriter::Get().WaitForAll();
  FGameThread::Pump();
}
