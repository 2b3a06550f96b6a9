#pragma once
// Reading what comes from outside the program (content, config, saves): the
// limits every decoder of such bytes checks, and the excerpt every message
// about them shows. A damaged or hostile file must give a short, clear error,
// never a crash, a hang or a screenful of its bytes.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/CoreTypes.h"

namespace qb {
// A bounded, printable prefix of outside text for a message: at most about
// MaxBytes of it, control characters and bytes that are not UTF-8 escaped
// (\n, \x01), "..." when cut short.
std::string Excerpt(std::string_view Text, size_t MaxBytes = 64);
// Text, never a JSON string made from it.
inline std::string Excerpt(const std::string& Text, size_t MaxBytes = 64) {
  return Excerpt(std::string_view(Text), MaxBytes);
}
inline std::string Excerpt(const char* Text, size_t MaxBytes = 64) { return Excerpt(std::string_view(Text), MaxBytes); }
// Items excerpted and joined, at most MaxItems of them, then how many more.
std::string ExcerptList(const std::vector<std::string>& Items, std::string_view Separator = "; ", size_t MaxItems = 5,
                        size_t ItemBytes = 200);
// The same for a value, in its JSON form. Only the part shown is visited, so
// any nesting is safe.
std::string Excerpt(const nlohmann::json& Value, size_t MaxBytes = 64);
}  // namespace qb

enum class EInputRead : uint8 {
  Ok,
  Missing,     // nothing at that path
  NotRegular,  // a folder, a pipe, a device: left alone, never read
  TooLarge,    // over MaxBytes
  Failed,      // there, but it cannot be opened or read
};

struct FInputLimits {
  size_t MaxBytes = 0;
  int32 MaxDepth = 0;  // arrays and objects inside each other

  static const FInputLimits Content;  // data assets, data tables, maps, widget layouts
  static const FInputLimits Config;   // ini files, and each value read as JSON
  static const FInputLimits Save;     // save files

  // Why Bytes is too many, or empty.
  std::string CheckSize(uint64 Bytes) const;
  // The whole file into Out. Anything but a regular file is refused without
  // being opened, so a pipe or a device in its place cannot block the game.
  // Why tells what went wrong, for every result but Ok.
  EInputRead ReadFile(const std::filesystem::path& File, std::string& Out, std::string& Why) const;
  // JSON text within the limits; false with Why (the limit hit or the syntax
  // error, where, and an excerpt from there).
  bool ParseJson(std::string_view Text, nlohmann::json& Out, std::string& Why, bool bAllowComments = false) const;
};
