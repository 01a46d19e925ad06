#pragma once

#include <cstdint>

namespace Template::Scripts::TimeServices {

// A clock reading in 100 ns ticks since 00:00 on 1 January of year 1 (proleptic Gregorian), the
// unit the timed rewards keep in the store.
struct DateTime {
  std::int64_t Ticks = 0;

  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerDay = 864'000'000'000;
  // The last tick of year 9999.
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;
  // 1970-01-01 00:00.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // The device's local time.
  static DateTime Now();
  static bool IsValidTicks(std::int64_t ticks) { return ticks >= 0 && ticks <= MaxTicks; }
};

// `a - b` in ticks as a double, exact enough for days and seconds and free of integer overflow
// whatever the stored readings hold.
double TicksBetween(std::int64_t a, std::int64_t b);

}  // namespace Template::Scripts::TimeServices
