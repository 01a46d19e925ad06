#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/time/time_service.h"
#include "savable/savable_api.h"
#include "services/time/date_time.h"
#include "services/time/missing_handler.h"

namespace Template::Scripts::TimeServices {

// Notices, once per tick, how long the app was away since the last tick it saw (in this run or
// the previous one) and tells its handlers about absences of more than a second.
class MissingDetector final : public IUpdater {
 public:
  using Clock = std::function<DateTime()>;

  // Registers with the tick service at once and stays registered. `clock` reads local time.
  MissingDetector(Savable::SavableAPI& savableApi, TimeService& timeService, std::uint16_t saveId,
                  Clock clock = &DateTime::Now);
  ~MissingDetector() override;
  MissingDetector(const MissingDetector&) = delete;
  MissingDetector& operator=(const MissingDetector&) = delete;

  // Appends (duplicates allowed). Throws std::invalid_argument for a null handler.
  void Register(IMissingHandler* handler);
  // Removes the first registration, if any.
  void UnRegister(IMissingHandler* handler);

  void OnUpdate(float& deltaTime) override;

 private:
  friend class IMissingHandler;
  void FireMissingEvent(double secondsMissing);
  void Forget(IMissingHandler* handler);  // every registration of a dying handler

  Savable::SavableAPI* _savableApi;
  std::uint16_t _id;
  std::vector<IMissingHandler*> _list;
  Clock _clock;
};

}  // namespace Template::Scripts::TimeServices
