#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/component.h"

namespace Template::Scripts::TimeServices {

class TimeService;

// A plain object that wants a call every tick. It leaves every service it is registered with
// when it is destroyed, so a service never calls a dead updater.
class IUpdater {
 public:
  virtual void OnUpdate(float& deltaTime) = 0;

 protected:
  IUpdater() = default;
  // A copy is a new updater: registered nowhere.
  IUpdater(const IUpdater&) {}
  IUpdater& operator=(const IUpdater&) { return *this; }
  virtual ~IUpdater();

 private:
  friend class TimeService;
  std::vector<TimeService*> services_;  // one entry per registration
};

// Calls its updaters once per tick, in registration order, all with one shared delta variable.
class TimeService {
 public:
  TimeService() = default;
  ~TimeService();
  TimeService(const TimeService&) = delete;
  TimeService& operator=(const TimeService&) = delete;

  // Appends (duplicates allowed); an updater registered during a tick is called in that tick.
  // Throws std::invalid_argument for a null updater.
  void Register(IUpdater* obj);
  // Removes the first registration; during a tick the updater is not called again in it.
  void UnRegister(IUpdater* obj);
  void UpdateFromMono(float deltaTime);

  std::size_t count() const;

 private:
  friend class IUpdater;
  void Forget(IUpdater* obj);  // every registration of a dying updater
  void Compact();

  std::vector<IUpdater*> _list;  // null: removed during a tick, dropped after it
  int ticking_ = 0;
  bool dirty_ = false;
};

// Ticks its own TimeService every frame with the scaled frame time (0 while time stands still).
class TimeServiceMono final : public engine::Behaviour {
 public:
  void Register(IUpdater* obj) { _timeService.Register(obj); }
  void UnRegister(IUpdater* obj) { _timeService.UnRegister(obj); }
  TimeService& timeService() { return _timeService; }

 protected:
  void Update() override;

 private:
  TimeService _timeService;
};

}  // namespace Template::Scripts::TimeServices
