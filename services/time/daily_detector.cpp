#include "services/time/daily_detector.h"

#include <cmath>
#include <limits>

namespace Template::Scripts::TimeServices {

int DailyDetector::GetCurrentDay(DateTime now) {
  std::int64_t reference = _savable->GetLong(_saveId, now.Ticks);
  if (!DateTime::IsValidTicks(reference)) {
    reference = now.Ticks;
    _savable->SaveLong(_saveId, reference);
  }
  const double days =
      TicksBetween(now.Ticks, reference) / static_cast<double>(DateTime::TicksPerDay);
  // Rounded as a float, to the even neighbour on halves; kept inside the int range.
  const float rounded = std::nearbyint(static_cast<float>(days));
  if (!(rounded > -2147483648.0f)) return std::numeric_limits<int>::min();
  if (!(rounded < 2147483648.0f)) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

}  // namespace Template::Scripts::TimeServices
