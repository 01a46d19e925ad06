#pragma once

#include <cstdint>

#include "savable/savable_api.h"
#include "services/time/date_time.h"

namespace Template::Scripts::TimeServices {

// Whole days since a reference moment kept as a long entry of the store.
class DailyDetector {
 public:
  DailyDetector(Savable::SavableAPI& savable, std::uint16_t saveId)
      : _savable(&savable), _saveId(saveId) {}

  // Days since the reference, rounded to the nearest day (halves to even). Without a reference,
  // `now` becomes it (day 0). A stored reading that is no clock reading at all (below year 1
  // or past year 9999) is replaced by `now` the same way.
  int GetCurrentDay(DateTime now);
  void SetCurrentDay(DateTime now) { _savable->SaveLong(_saveId, now.Ticks); }

 private:
  Savable::SavableAPI* _savable;
  std::uint16_t _saveId;
};

}  // namespace Template::Scripts::TimeServices
