#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"

namespace Template::Scripts::Analytics {

// What the game reports about its levels; a provider turns it into an SDK's events.
class IAnalytics {
 public:
  virtual ~IAnalytics() = default;
  virtual void CustomEvent(const std::string& id) = 0;
  virtual void LevelStart(int index) = 0;
  virtual void LevelFinish(int index) = 0;
  virtual void Restart(int level) = 0;
};

// Sends every report through the app-events SDK: a "fb_mobile_spent_credits" event first, then
// the named level event, both carrying the level under "level".
class TarvoxProvider final : public IAnalytics {
 public:
  void CustomEvent(const std::string& id) override;
  void LevelStart(int index) override;
  void LevelFinish(int index) override;
  void Restart(int level) override;
  void ShowAd() {}
  void FailLevel(int level);
  void LogLevelImp(const std::string& type, int level);
};

// The scene's analytics service, on the system object of every scene.
class AnalyticsHandler : public engine::Behaviour {
 public:
  void LevelStart(int index) { _provider->LevelStart(index); }
  void LevelFinish(int index) { _provider->LevelFinish(index); }
  void LevelRestart(int index) { _provider->Restart(index); }
  void CustomEvent(const std::string& id) { _provider->CustomEvent(id); }

 protected:
  void Awake() override;

 private:
  std::unique_ptr<IAnalytics> _provider;
};

}  // namespace Template::Scripts::Analytics
