#include "services/ads/ads_system.h"

namespace Template::Scripts::Ads {

void AdsSystem::Awake() {
  if (_adsProvider) return;
  Init();
}

void AdsSystem::Init() {
  _adsProvider = std::make_shared<FakeAdsProvider>();
  _adsProvider->Init();
}

bool AdsSystem::IsAvailable() {
  return _adsProvider && _adsProvider->IsAvailable();
}

void AdsSystem::ShowAds(std::function<void(bool)> onFinish) {
  if (_current) StopRoutine(_current);
  _current = StartRoutine(ShowAdsRoutine(std::move(onFinish)));
}

engine::Routine AdsSystem::ShowAdsRoutine(std::function<void(bool)> onFinish) {
  if (IsAvailable()) {
    // The provider may answer later than this routine lives; the callback holds its own copy.
    _adsProvider->ShowAds([onFinish](bool completed) {
      if (onFinish) onFinish(completed);
    });
  } else if (onFinish) {
    onFinish(false);
  }
  co_return;
}

}  // namespace Template::Scripts::Ads
