#include "framework/time/time_service.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/engine.h"

namespace Template::Scripts::TimeServices {

IUpdater::~IUpdater() {
  // Each service drops this updater once, however often it was registered there.
  std::vector<TimeService*> services = std::move(services_);
  std::sort(services.begin(), services.end());
  services.erase(std::unique(services.begin(), services.end()), services.end());
  for (TimeService* s : services) s->Forget(this);
}

TimeService::~TimeService() {
  for (IUpdater* u : _list) {
    if (u) std::erase(u->services_, this);
  }
}

void TimeService::Register(IUpdater* obj) {
  if (!obj) throw std::invalid_argument("TimeService: cannot register a null updater");
  _list.push_back(obj);
  obj->services_.push_back(this);
}

void TimeService::UnRegister(IUpdater* obj) {
  auto it = std::find(_list.begin(), _list.end(), obj);
  if (it == _list.end() || !obj) return;
  if (ticking_ > 0) {
    *it = nullptr;
    dirty_ = true;
  } else {
    _list.erase(it);
  }
  auto own = std::find(obj->services_.begin(), obj->services_.end(), this);
  if (own != obj->services_.end()) obj->services_.erase(own);
}

void TimeService::Forget(IUpdater* obj) {
  if (ticking_ > 0) {
    std::replace(_list.begin(), _list.end(), obj, static_cast<IUpdater*>(nullptr));
    dirty_ = true;
  } else {
    std::erase(_list, obj);
  }
}

void TimeService::Compact() {
  std::erase(_list, nullptr);
  dirty_ = false;
}

std::size_t TimeService::count() const {
  return static_cast<std::size_t>(
      std::count_if(_list.begin(), _list.end(), [](const IUpdater* u) { return u != nullptr; }));
}

void TimeService::UpdateFromMono(float deltaTime) {
  // One variable for the whole tick: an updater that changes it changes what later ones get.
  float shared = deltaTime;
  ++ticking_;
  struct Done {
    TimeService& self;
    ~Done() {
      if (--self.ticking_ == 0 && self.dirty_) self.Compact();
    }
  } done{*this};
  // The length is read again before every step, so updaters added in this tick run in it.
  for (std::size_t i = 0; i < _list.size(); ++i) {
    if (IUpdater* u = _list[i]) u->OnUpdate(shared);
  }
}

void TimeServiceMono::Update() {
  _timeService.UpdateFromMono(engine::Time::deltaTime());
}

}  // namespace Template::Scripts::TimeServices
