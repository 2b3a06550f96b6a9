/*
 * Converts between calendar dates and a single count of 100-nanosecond ticks. The constructor
 * turns a checked date into a day number and scales it up; GetDate reverses this for the year,
 * month and day getters and for ToString.
 */
#include "engine/core/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
bool IsLeap(int32 Y) { return (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0; }
int32 DaysInMonth(int32 Y, int32 M) {
  static const int32 Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return M == 2 && IsLeap(Y) ? 29 : Days[M - 1];
}
// Days from 0001-01-01 to the given date.
int64 DaysFromCivil(int32 Y, int32 M, int32 D) {
  int64 Days = 0;
  int64 y = Y - 1;
  // Leap days in the Y - 1 complete years before Y. For 1970, 1969 * 365 + 492 - 19 + 4 = 719162
  // days.
  Days += y * 365 + y / 4 - y / 100 + y / 400;
  for (int32 m = 1; m < M; ++m) Days += DaysInMonth(Y, m);
  return Days + (D - 1);
}
constexpr int64 UnixEpochTicks = 621355968000000000LL;  // 1970-01-01 in ticks
}  // namespace

bool FDateTime::IsValidDate(int32 Y, int32 M, int32 D) {
  return Y >= 1 && Y <= 9999 && M >= 1 && M <= 12 && D >= 1 && D <= DaysInMonth(Y, M);
}

FDateTime::FDateTime(int32 Y, int32 Mo, int32 D, int32 H, int32 Mi, int32 S, int32 Ms) {
  // An early return leaves Ticks at its initial 0. This check must precede DaysFromCivil, whose
  // month table has no bounds check.
  if (!IsValidDate(Y, Mo, D) || H < 0 || H > 23 || Mi < 0 || Mi > 59 || S < 0 || S > 59 || Ms < 0 || Ms > 999) return;
  Ticks = DaysFromCivil(Y, Mo, D) * 86400 * TicksPerSecond + (int64(H) * 3600 + Mi * 60 + S) * TicksPerSecond +
          int64(Ms) * 10'000;
}

FDateTime FDateTime::UtcNow() {
  auto Now = std::chrono::system_clock::now().time_since_epoch();
  return FDateTime(UnixEpochTicks + std::chrono::duration_cast<std::chrono::microseconds>(Now).count() * 10);
}

FDateTime FDateTime::Now() {
  std::time_t T = std::time(nullptr);
  std::tm Local{};
  localtime_r(&T, &Local);
  // tm_year counts from 1900 and tm_mon from 0. A leap second arrives as 60, which the constructor
  // would reject, so it becomes 59.
  return FDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min,
                   Local.tm_sec < 60 ? Local.tm_sec : 59);
}

void FDateTime::GetDate(int32& Y, int32& M, int32& D) const {
  int64 Days = Ticks / (86400 * TicksPerSecond);
  // 400-year cycles are 146097 days.
  int64 Cycles = Days / 146097;
  // Fewer than 146097 days remain, so the year loop below takes at most 399 steps.
  Days -= Cycles * 146097;
  Y = int32(Cycles * 400) + 1;
  while (true) {
    int32 Len = IsLeap(Y) ? 366 : 365;
    if (Days < Len) break;
    Days -= Len;
    ++Y;
  }
  M = 1;
  while (Days >= DaysInMonth(Y, M)) {
    Days -= DaysInMonth(Y, M);
    ++M;
  }
  D = int32(Days) + 1;
}

int32 FDateTime::GetYear() const {
  int32 Y, M, D;
  GetDate(Y, M, D);
  return Y;
}
int32 FDateTime::GetMonth() const {
  int32 Y, M, D;
  GetDate(Y, M, D);
  return M;
}
int32 FDateTime::GetDay() const {
  int32 Y, M, D;
  GetDate(Y, M, D);
  return D;
}

std::string FDateTime::ToString() const {
  int32 Y, M, D;
  GetDate(Y, M, D);
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%04d.%02d.%02d-%02d.%02d.%02d", Y, M, D, GetHour(), GetMinute(), GetSecond());
  return Buf;
}
