/*
 * Turns the game's level reports into app events, with the handler creating the provider that its
 * forwarding methods call.
 */
#include "services/analytics/analytics.h"

#include "engine/platform/app_events.h"

namespace Template::Scripts::Analytics {

namespace {
constexpr const char* kSpentCredits = "fb_mobile_spent_credits";
}

void TarvoxProvider::CustomEvent(const std::string& id) {
  engine::AppEvents::Sdk().LogAppEvent(kSpentCredits, 1.0f, {{"param", id}});
}

void TarvoxProvider::LevelStart(int index) {
  LogLevelImp("level_start", index);
}
void TarvoxProvider::LevelFinish(int index) {
  LogLevelImp("level_finish", index);
}
void TarvoxProvider::Restart(int level) {
  LogLevelImp("level_restart", level);
}
void TarvoxProvider::FailLevel(int level) {
  LogLevelImp("level_fail", level);
}

// The named event also has the level as its numeric value: finishing level 3 logs the credits
// event with 1.0, then "level_finish" with 3.0.
void TarvoxProvider::LogLevelImp(const std::string& type, int level) {
  const engine::AppEventParams parameters{{"level", level}};
  auto& sdk = engine::AppEvents::Sdk();
  sdk.LogAppEvent(kSpentCredits, 1.0f, parameters);
  sdk.LogAppEvent(type, static_cast<float>(level), parameters);
}

void AnalyticsHandler::Awake() {
  // The handler's methods use the provider without a null check, so reports may come only after
  // Awake.
  _provider = std::make_unique<TarvoxProvider>();
}

}  // namespace Template::Scripts::Analytics
