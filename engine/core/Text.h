#pragma once
// FText: text shown to players. Kept apart from FString so that display text and
// identifiers are not mixed up; no localisation tables here.
#include <initializer_list>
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
  static FText AsNumber(long long N) { return FromString(std::to_string(N)); }
  // "{0} of {1}": each {n} becomes Args[n]; a brace that opens no known
  // argument ("{7}", "{x}", a lone "{") stays as it is.
  static FText Format(const FText& Pattern, std::initializer_list<FText> Args) {
    const std::string& P = Pattern.Value;
    std::string Out;
    for (size_t i = 0; i < P.size(); ++i) {
      if (P[i] == '{') {
        size_t Close = P.find('}', i + 1);
        if (Close != std::string::npos && Close > i + 1 && Close - i <= 4 &&
            P.find_first_not_of("0123456789", i + 1) == Close) {
          size_t Index = std::stoul(P.substr(i + 1, Close - i - 1));
          if (Index < Args.size()) {
            Out += (Args.begin() + Index)->Value;
            i = Close;
            continue;
          }
        }
      }
      Out += P[i];
    }
    return FromString(std::move(Out));
  }
  const std::string& ToString() const { return Value; }
  bool IsEmpty() const { return Value.empty(); }
  bool EqualTo(const FText& o) const { return Value == o.Value; }
  friend bool operator==(const FText& a, const FText& b) { return a.Value == b.Value; }

 private:
  std::string Value;
};
