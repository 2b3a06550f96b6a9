#include "engine/save/SaveGameSystem.h"

#include <cerrno>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/GameThread.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/save/SaveGameSerializer.h"
#include "engine/save/SaveGameWriter.h"

namespace fs = std::filesystem;

namespace {
// Slot names come from anywhere; show them so a control character cannot
// mangle the log line.
std::string Printable(const std::string& S) {
  std::string Out;
  for (size_t i = 0; i < S.size() && i < 120; ++i) {
    unsigned char c = static_cast<unsigned char>(S[i]);
    if (c < 0x20 || c == 0x7F) Out += fmt::format("\\x{:02x}", c);
    else Out += char(c);
  }
  if (S.size() > 120) Out += "...";
  return Out;
}

std::string Describe(const std::string& Slot, int32 User) {
  return fmt::format("'{}' (user {})", Printable(Slot), User);
}

bool ReadWholeFile(const fs::path& File, std::string& Out, std::string& Error) {
  int Fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    Error = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    Error = "it is not a regular file";
    return false;
  }
  // One byte past the limit is enough for the reader to refuse the file.
  const size_t Limit = FSaveGameSerializer::MaxFileBytes + 1;
  Out.clear();
  char Buf[64 * 1024];
  while (Out.size() < Limit) {
    ssize_t N = ::read(Fd, Buf, std::min(sizeof(Buf), Limit - Out.size()));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) {
      Error = std::string("it cannot be read: ") + std::strerror(errno);
      ::close(Fd);
      return false;
    }
    if (N == 0) break;
    Out.append(Buf, size_t(N));
  }
  ::close(Fd);
  return true;
}

// "<file>.<Tag>-<n>" for the first n not taken.
fs::path FreeSideName(const fs::path& File, const char* Tag) {
  std::error_code Ec;
  for (int n = 1;; ++n) {
    fs::path P = File;
    P += std::string(".") + Tag + "-" + std::to_string(n);
    if (!fs::exists(fs::symlink_status(P, Ec))) return P;
  }
}

void MoveAside(const fs::path& File, const std::string& What, const std::string& Why) {
  const fs::path Aside = FreeSideName(File, "corrupt");
  std::error_code Ec;
  fs::rename(File, Aside, Ec);
  if (!Ec)
    QB_LOG(SaveGame, Warning, "cannot load save {} because {}; the file was moved to '{}' so no save replaces it", What,
           Why, Aside.string());
  else
    QB_LOG(SaveGame, Error, "cannot load save {} because {}; moving it aside failed ({}), the next save will replace it",
           What, Why, Ec.message());
}

// A copy of a file whose unknown fields the next save cannot write back;
// once per distinct content, so loading the same file again adds nothing.
void KeepCopy(const fs::path& File, const std::string& Bytes, const std::string& What) {
  const std::string Prefix = File.filename().string() + ".kept-";
  std::error_code Ec;
  for (fs::directory_iterator It(File.parent_path(), Ec), End; !Ec && It != End; It.increment(Ec)) {
    if (It->path().filename().string().rfind(Prefix, 0) != 0) continue;
    std::string Other, Ignored;
    if (ReadWholeFile(It->path(), Other, Ignored) && Other == Bytes) return;
  }
  const fs::path Copy = FreeSideName(File, "kept");
  std::string Error;
  if (FSaveGameWriter::WriteFileAtomic(Copy, Bytes, Error))
    QB_LOG(SaveGame, Warning, "save {} has unknown fields inside lists that the next save cannot keep; a copy of the "
           "file is kept as '{}'", What, Copy.string());
  else
    QB_LOG(SaveGame, Error, "save {} has unknown fields inside lists; keeping a copy failed: {}", What, Error);
}

std::string JoinNames(const std::vector<std::string>& Names) {
  std::string Out;
  for (size_t i = 0; i < Names.size() && i < 10; ++i) Out += (i ? ", " : "") + Printable(Names[i]);
  if (Names.size() > 10) Out += fmt::format(" and {} more", Names.size() - 10);
  return Out;
}

// Everything a save needs from the game thread: where, and the bytes.
bool PrepareSave(USaveGame* Obj, const std::string& Slot, int32 User, fs::path& OutFile, std::string& OutBytes) {
  if (!IsValid(Obj)) {
    QB_LOG(SaveGame, Error, "cannot save to slot {}: no save game object", Describe(Slot, User));
    return false;
  }
  OutFile = FSaveGameSystem::GetSlotFilePath(Slot, User);
  if (OutFile.empty()) return false;
  std::string Error;
  if (!FSaveGameSerializer::Write(*Obj, OutBytes, Error)) {
    QB_LOG(SaveGame, Error, "cannot save to slot {}: {}", Describe(Slot, User), Error);
    return false;
  }
  return true;
}
}  // namespace

std::string FSaveGameSystem::CheckSlotName(const std::string& Name) {
  if (Name.empty()) return "it is empty";
  if (Name.size() > MaxSlotNameBytes) return fmt::format("it is longer than {} bytes", MaxSlotNameBytes);
  for (char ch : Name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return "it holds a control character";
    if (c == '/' || c == '\\') return "it holds a path separator";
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
  const fs::path File = GetSlotFilePath(SlotName, UserIndex);
  if (File.empty()) return nullptr;
  FSaveGameWriter::Get().WaitForFile(File);
  const std::string What = Describe(SlotName, UserIndex);
  std::error_code Ec;
  if (!fs::exists(fs::symlink_status(File, Ec))) {
    QB_LOG(SaveGame, Log, "no save in slot {}", What);
    return nullptr;
  }
  std::string Bytes, Error;
  FSaveGameReadResult R;
  if (ReadWholeFile(File, Bytes, Error)) R = FSaveGameSerializer::Read(Bytes);
  else R.Error = Error;
  if (!R.Object) {
    MoveAside(File, What, R.Error);
    return nullptr;
  }
  if (!R.UnknownFields.empty())
    QB_LOG(SaveGame, Warning, "save {} has fields this build does not know, kept for the next save: {}", What,
           JoinNames(R.UnknownFields));
  if (R.bHasUncarriedFields) KeepCopy(File, Bytes, What);
  if (!R.IgnoredFields.empty())
    QB_LOG(SaveGame, Log, "save {}: transient fields in the file were not applied: {}", What, JoinNames(R.IgnoredFields));
  return R.Object;
}

bool FSaveGameSystem::DoesSaveGameExist(const std::string& SlotName, int32 UserIndex) {
  const fs::path File = GetSlotFilePath(SlotName, UserIndex);
  if (File.empty()) return false;
  FSaveGameWriter::Get().WaitForFile(File);
  std::error_code Ec;
  return fs::is_regular_file(File, Ec);
}

bool FSaveGameSystem::DeleteGameInSlot(const std::string& SlotName, int32 UserIndex) {
  const fs::path File = GetSlotFilePath(SlotName, UserIndex);
  if (File.empty()) return false;
  FSaveGameWriter::Get().WaitForFile(File);
  std::error_code Ec;
  if (!fs::is_regular_file(File, Ec)) return false;
  if (!fs::remove(File, Ec)) {
    QB_LOG(SaveGame, Error, "cannot delete save {}: {}", Describe(SlotName, UserIndex), Ec.message());
    return false;
  }
  return true;
}

void FSaveGameSystem::Flush() {
  FSaveGameWriter::Get().WaitForAll();
  FGameThread::Pump();
}
