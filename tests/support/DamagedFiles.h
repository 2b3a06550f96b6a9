#pragma once
// Damaged files for tests, as a hostile user or a dying disk leaves them, and
// the check that what the game said about them is short and printable.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace qbtest {
namespace fs = std::filesystem;

enum class EDamage {
  DeepArrays,    // 200,000 arrays inside each other
  Huge,          // larger than any limit (sparse, so cheap to make)
  Fifo,          // a named pipe: reading it would wait for a writer for ever
  Folder,        // a folder where the file should be
  Unreadable,    // there, but reading fails (a link to this process's memory file,
                 // whose first page is never mapped: EIO, even for root)
  BinaryGarbage  // bytes that are no text at all
};

inline const char* DamageName(EDamage D) {
  switch (D) {
    case EDamage::DeepArrays: return "deep arrays";
    case EDamage::Huge: return "huge";
    case EDamage::Fifo: return "fifo";
    case EDamage::Folder: return "folder";
    case EDamage::Unreadable: return "unreadable";
    case EDamage::BinaryGarbage: return "binary garbage";
  }
  return "?";
}

inline std::string Nested(size_t Depth, const std::string& Inside = "") {
  return std::string(Depth, '[') + Inside + std::string(Depth, ']');
}

inline std::string BinaryGarbage() {
  std::string S;
  for (int i = 0; i < 512; ++i) S += char((i * 167 + 13) & 0xFF);
  return S + "\x1b[2J\x1b]0;owned\x07";
}

inline void WriteFile(const fs::path& P, const std::string& Text) {
  fs::create_directories(P.parent_path());
  std::ofstream(P, std::ios::binary) << Text;
}

inline std::string ReadFile(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream Ss;
  Ss << In.rdbuf();
  return Ss.str();
}

// Puts the damage at P (Text is the start of the file for the kinds that have one).
inline void MakeDamaged(const fs::path& P, EDamage D, const std::string& Text = "") {
  fs::create_directories(P.parent_path());
  std::error_code Ec;
  fs::remove_all(P, Ec);
  switch (D) {
    case EDamage::DeepArrays: WriteFile(P, Text.empty() ? Nested(200000) : Text); break;
    case EDamage::Huge:
      WriteFile(P, Text);
      fs::resize_file(P, uintmax_t(65) << 20);
      break;
    case EDamage::Fifo: ::mkfifo(P.c_str(), 0644); break;
    case EDamage::Folder: fs::create_directories(P); break;
    case EDamage::Unreadable: fs::create_symlink("/proc/self/mem", P); break;
    case EDamage::BinaryGarbage: WriteFile(P, BinaryGarbage()); break;
  }
}

// Empty when every captured line is short and holds no control byte nor a
// byte that is not UTF-8; else the first bad line, escaped.
inline std::string FirstUnprintableLine(const qb::log::FCapture& Log, size_t MaxBytes = 800) {
  for (const auto& L : Log.Lines()) {
    const std::string& M = L.Message;
    bool bBad = M.size() > MaxBytes;
    for (size_t i = 0; i < M.size() && !bBad;) {
      const unsigned char c = static_cast<unsigned char>(M[i]);
      size_t N = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
      bBad = c < 0x20 || c == 0x7F || N == 0 || i + N > M.size();
      for (size_t k = 1; !bBad && k < N; ++k) bBad = (static_cast<unsigned char>(M[i + k]) & 0xC0) != 0x80;
      if (N == 2 && !bBad) bBad = c == 0xC2 && static_cast<unsigned char>(M[i + 1]) < 0xA0;  // C1 controls
      i += N ? N : 1;
    }
    if (bBad) {
      std::string Shown;
      for (size_t i = 0; i < M.size() && i < 200; ++i)
        Shown += (M[i] >= 0x20 && M[i] < 0x7F) ? std::string(1, M[i]) : "<" + std::to_string(uint8_t(M[i])) + ">";
      return Shown + " (" + std::to_string(M.size()) + " bytes)";
    }
  }
  return {};
}
}  // namespace qbtest
