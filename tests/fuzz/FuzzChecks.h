#pragma once
// What every file fuzz target checks besides "never crash": each line the
// game logged about the input is short and printable.
#include <cstdio>

#include "tests/support/DamagedFiles.h"

namespace qbfuzz {
inline void Check(bool Ok) {
  if (!Ok) __builtin_trap();
}

inline void CheckLogIsPrintable(const qb::log::FCapture& Log) {
  const std::string Bad = qbtest::FirstUnprintableLine(Log);
  if (!Bad.empty()) {
    std::fprintf(stderr, "unprintable log line: %s\n", Bad.c_str());
    __builtin_trap();
  }
}
}  // namespace qbfuzz
