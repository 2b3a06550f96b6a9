/*
 * Finds the type a blackboard asset declares for a key, gives key types lower-case names for text,
 * and registers the enum, the entry struct and the asset's key list so that content can set them
 * by name.
 */
#include "engine/ai/BlackboardData.h"

const char* LexToString(EBlackboardKeyType T) {
  switch (T) {
    case EBlackboardKeyType::Bool: return "bool";
    case EBlackboardKeyType::Float: return "float";
    case EBlackboardKeyType::Int: return "int";
    case EBlackboardKeyType::Vector: return "vector";
    case EBlackboardKeyType::Object: return "object";
    case EBlackboardKeyType::Name: return "name";
  }
  return "unknown";
}

std::optional<EBlackboardKeyType> UBlackboardData::FindKeyType(FName Key) const {
  // Without this, asking for None would match an entry whose own name is None.
  if (Key.IsNone()) return std::nullopt;
  for (const FBlackboardEntry& E : Keys)
    if (E.EntryName == Key) return E.KeyType;
  return std::nullopt;
}

QB_IMPLEMENT_ENUM(EBlackboardKeyType, QB_PACKAGE_AI, Bool, Float, Int, Vector, Object, Name)

QB_IMPLEMENT_STRUCT(FBlackboardEntry, QB_PACKAGE_AI) {
  S.Property("EntryName", &FBlackboardEntry::EntryName);
  S.Property("KeyType", &FBlackboardEntry::KeyType);
}

QB_IMPLEMENT_CLASS(UBlackboardData, QB_PACKAGE_AI, CLASS_None) { C.Property("Keys", &ThisClass::Keys); }
