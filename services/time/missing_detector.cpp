#include "services/time/missing_detector.h"

#include <algorithm>
#include <stdexcept>

namespace Template::Scripts::TimeServices {

MissingDetector::MissingDetector(Savable::SavableAPI& savableApi, TimeService& timeService,
                                 std::uint16_t saveId, Clock clock)
    : _savableApi(&savableApi), _id(saveId), _clock(std::move(clock)) {
  timeService.Register(this);
}

IMissingHandler::~IMissingHandler() {
  // Each detector drops this handler once, however often it was registered there.
  std::vector<MissingDetector*> detectors = std::move(detectors_);
  std::sort(detectors.begin(), detectors.end());
  detectors.erase(std::unique(detectors.begin(), detectors.end()), detectors.end());
  for (MissingDetector* d : detectors) d->Forget(this);
}

MissingDetector::~MissingDetector() {
  for (IMissingHandler* h : _list) std::erase(h->detectors_, this);
}

void MissingDetector::Register(IMissingHandler* handler) {
  if (!handler) throw std::invalid_argument("MissingDetector: cannot register a null handler");
  _list.push_back(handler);
  handler->detectors_.push_back(this);
}

void MissingDetector::UnRegister(IMissingHandler* handler) {
  auto it = std::find(_list.begin(), _list.end(), handler);
  if (it == _list.end()) return;
  _list.erase(it);
  auto own = std::find(handler->detectors_.begin(), handler->detectors_.end(), this);
  if (own != handler->detectors_.end()) handler->detectors_.erase(own);
}

void MissingDetector::Forget(IMissingHandler* handler) {
  std::erase(_list, handler);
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
