#pragma once

#include <functional>
#include <memory>

#include "engine/core/component.h"

namespace Template::Scripts::Ads {

class IAdsProvider {
 public:
  virtual ~IAdsProvider() = default;
  virtual void Init() = 0;
  virtual bool IsAvailable() = 0;
  // Calls `onFinish` exactly once, with true when the ad completed.
  virtual void ShowAds(std::function<void(bool)> onFinish) = 0;
};

// Every ad "completes" at once: the facade is ready for a real provider.
class FakeAdsProvider final : public IAdsProvider {
 public:
  void Init() override {}
  bool IsAvailable() override { return true; }
  void ShowAds(std::function<void(bool)> onFinish) override { onFinish(true); }
};

// Shows an ad and reports the outcome. The provider is made by the first AdsSystem that wakes
// and kept for the whole run, across scenes.
class AdsSystem : public engine::Behaviour {
 public:
  virtual void Init();
  bool IsAvailable();
  // `onFinish` may be empty.
  void ShowAds(std::function<void(bool)> onFinish);
  engine::Routine ShowAdsRoutine(std::function<void(bool)> onFinish);

  static IAdsProvider* Provider() { return _adsProvider.get(); }

 protected:
  void Awake() override;
  static void SetProvider(std::shared_ptr<IAdsProvider> provider) {
    _adsProvider = std::move(provider);
  }

 private:
  static inline std::shared_ptr<IAdsProvider> _adsProvider;
  engine::RoutineHandle _current;
};

}  // namespace Template::Scripts::Ads
