#pragma once
// The keys an AI's blackboard holds, as content declares them in a data asset:
// {"class": "/Script/AIModule.BlackboardData", "properties": {"Keys":
// [{"EntryName": "IsEscaping", "KeyType": "Bool"}, ...]}}.
#include <optional>

#include "engine/assets/DataAsset.h"

inline constexpr const char* QB_PACKAGE_AI = "/Script/AIModule";

enum class EBlackboardKeyType : uint8 { Bool, Float, Int, Vector, Object, Name };
QB_DECLARE_ENUM(EBlackboardKeyType)
const char* LexToString(EBlackboardKeyType T);

struct FBlackboardEntry {
  QB_STRUCT(FBlackboardEntry)
  FName EntryName;
  EBlackboardKeyType KeyType = EBlackboardKeyType::Bool;
};

class UBlackboardData : public UDataAsset {
 public:
  QB_CLASS(UBlackboardData, UDataAsset)
  std::vector<FBlackboardEntry> Keys;
  // The type of the first key of that name; nullopt when there is none.
  std::optional<EBlackboardKeyType> FindKeyType(FName Key) const;
};
