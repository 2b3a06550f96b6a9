#pragma once
// FText: text shown to players. Kept apart from FString so that display text and
// identifiers are not mixed up; no localisation tables here.
#include <string>

class FText {
 public:
  FText() = default;
  static FText FromString(std::string s) {
    FText t;
    t.Value = std::move(s);
    return t;
  }
  static FText GetEmpty() { return FText(); }
  const std::string& ToString() const { return Value; }
  bool IsEmpty() const { return Value.empty(); }
  bool EqualTo(const FText& o) const { return Value == o.Value; }
  friend bool operator==(const FText& a, const FText& b) { return a.Value == b.Value; }

 private:
  std::string Value;
};
