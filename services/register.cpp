#include "services/register.h"

#include "engine/core/type_registry.h"
#include "services/ads/ads_system.h"
#include "services/analytics/analytics.h"
#include "services/monetization/money_system.h"

namespace services {

void RegisterServiceTypes() {
  static const bool registered = [] {
    auto& r = engine::TypeRegistry::Instance();
    r.Register<Template::Scripts::Analytics::AnalyticsHandler>("AnalyticsHandler");
    r.Register<Template::Scripts::Ads::AdsSystem>("AdsSystem");
    r.Register<Template::Scripts::Monetization::MoneySystem>("MoneySystem");
    return true;
  }();
  (void)registered;
}

}  // namespace services
