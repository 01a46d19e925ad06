#include "services/time/missing_detector.h"

#include <algorithm>

namespace Template::Scripts::TimeServices {

MissingDetector::MissingDetector(Savable::SavableAPI& savableApi, TimeService& timeService,
                                 std::uint16_t saveId, Clock clock)
    : _savableApi(&savableApi), _id(saveId), _clock(std::move(clock)) {
  timeService.Register(this);
}

void MissingDetector::UnRegister(IMissingHandler* handler) {
  auto it = std::find(_list.begin(), _list.end(), handler);
  if (it != _list.end()) _list.erase(it);
}

void MissingDetector::OnUpdate(float& deltaTime) {
  const DateTime now = _clock();
  const std::int64_t last = _savableApi->GetLong(_id, now.Ticks);
  // A stored value that is no clock reading says nothing about an absence.
  if (DateTime::IsValidTicks(last)) {
    const double seconds = TicksBetween(now.Ticks, last) / DateTime::TicksPerSecond;
    if (seconds > 1.0) FireMissingEvent(seconds);
  }
  _savableApi->SaveLong(_id, now.Ticks);
}

void MissingDetector::FireMissingEvent(double secondsMissing) {
  // The length is read again before each call: a handler added now is called in this pass, and
  // one that removes itself makes the next one miss it.
  for (std::size_t i = 0; i < _list.size(); ++i) _list[i]->OnMissing(secondsMissing);
}

}  // namespace Template::Scripts::TimeServices
