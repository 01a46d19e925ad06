/*
 * Turns the system clock into local-time ticks and subtracts readings without integer overflow.
 */
#include "services/time/date_time.h"

#include <chrono>
#include <ctime>

namespace Template::Scripts::TimeServices {

DateTime DateTime::Now() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::int64_t offset = static_cast<std::int64_t>(local.tm_gmtoff) * TicksPerSecond;
  // A microsecond is 10 ticks. An offset of 3600 s adds 36,000,000,000 ticks, so readings jump
  // when the zone or daylight saving changes.
  return {UnixEpochTicks + sinceEpoch * 10 + offset};
}

double TicksBetween(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return static_cast<double>(difference);
  // Reached when the exact difference does not fit 64 bits; doubles may round here but cannot
  // wrap.
  return static_cast<double>(a) - static_cast<double>(b);
}

}  // namespace Template::Scripts::TimeServices
