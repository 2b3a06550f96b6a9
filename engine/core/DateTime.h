#pragma once
// A calendar date and time (proleptic Gregorian, UTC unless said otherwise),
// counted in 100-nanosecond ticks from 0001-01-01 00:00:00.
#include <string>

#include "engine/core/CoreTypes.h"

class FDateTime {
 public:
  static constexpr int64 TicksPerSecond = 10'000'000;
  FDateTime() = default;
  explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
  // Out-of-range parts give the zero date.
  FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0,
            int32 Millisecond = 0);
  static FDateTime UtcNow();
  static FDateTime Now();  // local time
  static bool IsValidDate(int32 Year, int32 Month, int32 Day);

  int64 GetTicks() const { return Ticks; }
  int32 GetYear() const;
  int32 GetMonth() const;
  int32 GetDay() const;
  int32 GetHour() const { return int32((Ticks / (TicksPerSecond * 3600)) % 24); }
  int32 GetMinute() const { return int32((Ticks / (TicksPerSecond * 60)) % 60); }
  int32 GetSecond() const { return int32((Ticks / TicksPerSecond) % 60); }
  int32 GetMillisecond() const { return int32((Ticks / 10'000) % 1000); }
  // "%Y.%m.%d-%H.%M.%S", e.g. 2021.06.30-14.05.09 (no fractions).
  std::string ToString() const;
  friend bool operator==(const FDateTime&, const FDateTime&) = default;
  friend bool operator<(const FDateTime& a, const FDateTime& b) { return a.Ticks < b.Ticks; }

 private:
  void GetDate(int32& Year, int32& Month, int32& Day) const;
  int64 Ticks = 0;
};
