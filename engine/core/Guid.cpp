/*
 * Makes, prints and parses 128-bit ids held as four 32-bit words, and describes those words as
 * properties; the text form is the words in order A to D, eight hex digits each, so Parse reads
 * back what ToString writes.
 */
#include "engine/core/Guid.h"

#include <cstdio>
#include <random>

FGuid FGuid::NewGuid() {
  static std::mt19937_64 Gen{std::random_device{}()};
  FGuid G;
  do {
    uint64 X = Gen(), Y = Gen();
    G = {uint32(X >> 32), uint32(X), uint32(Y >> 32), uint32(Y)};
  } while (!G.IsValid());
  return G;
}

std::string FGuid::ToString() const {
  char Buf[33];
  std::snprintf(Buf, sizeof Buf, "%08X%08X%08X%08X", A, B, C, D);
  return Buf;
}

std::optional<FGuid> FGuid::Parse(std::string_view Text) {
  std::string Hex;
  for (char c : Text) {
    // Separators are skipped wherever they stand, so only the count of 32 digits checks the
    // layout.
    if (c == '-' || c == '{' || c == '}') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    Hex += c;
  }
  if (Hex.size() != 32) return std::nullopt;
  uint32 Parts[4];
  for (int i = 0; i < 4; ++i) Parts[i] = uint32(std::stoul(Hex.substr(i * 8, 8), nullptr, 16));
  return FGuid{Parts[0], Parts[1], Parts[2], Parts[3]};
}

QB_IMPLEMENT_STRUCT(FGuid, QB_PACKAGE_CORE) {
  S.Property("A", &FGuid::A, CPF_BlueprintVisible);
  S.Property("B", &FGuid::B, CPF_BlueprintVisible);
  S.Property("C", &FGuid::C, CPF_BlueprintVisible);
  S.Property("D", &FGuid::D, CPF_BlueprintVisible);
}
