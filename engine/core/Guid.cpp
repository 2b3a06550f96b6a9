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

QB_IMPLEMENT_STRUCT(FGuid, QB_PACKAGE_CORE) {
  S.Property("A", &FGuid::A, CPF_BlueprintVisible);
  S.Property("B", &FGuid::B, CPF_BlueprintVisible);
  S.Property("C", &FGuid::C, CPF_BlueprintVisible);
  S.Property("D", &FGuid::D, CPF_BlueprintVisible);
}
