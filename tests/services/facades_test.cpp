// Analytics and ads facades, money and the haptics switch.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "services/ads/ads_system.h"
#include "services/analytics/analytics.h"
#include "services/monetization/money_system.h"
#include "services/settings/haptic_handler.h"
#include "services/settings/settings_handler.h"
#include "tests/services/services_fixture.h"

namespace {

using services_test::Scene;
using Template::Scripts::Ads::AdsSystem;
using Template::Scripts::Analytics::AnalyticsHandler;
using Template::Scripts::Monetization::MoneySystem;
using Template::Scripts::Utils::SettingsTemplate::SettingsHandler;

class FacadesTest : public services_test::ServicesFixture {};

// One expected event. The level reports put the level in both value and params, so the two are
// checked separately.
struct SentEvent {
  std::string name;
  float value;
  engine::AppEventParams params;
};

// Compares number, order and content. The size check comes first because ASSERT_EQ leaves this
// helper on a mismatch, before the loop can index past the recorded events. It does not end the
// calling test.
void ExpectEvents(const engine::RecordingAppEvents& sdk, const std::vector<SentEvent>& expected) {
  ASSERT_EQ(sdk.events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sdk.events[i].name, expected[i].name) << i;
    EXPECT_EQ(sdk.events[i].value, expected[i].value) << i;
    EXPECT_EQ(sdk.events[i].parameters, expected[i].params) << i;
  }
}

TEST_F(FacadesTest, EachLevelReportSendsTwoEventsInOrder) {
  LoadScene(Scene(R"({"name": "System", "components": [{"type": "AnalyticsHandler"}]})"));
  auto& analytics = Component<AnalyticsHandler>("/System");
  const struct {
    std::function<void()> call;
    const char* second;
    int level;
  } cases[] = {
      {[&] { analytics.LevelStart(3); }, "level_start", 3},
      {[&] { analytics.LevelFinish(2); }, "level_finish", 2},
      {[&] { analytics.LevelRestart(4); }, "level_restart", 4},  // a replay, never "level_fail"
  };
  for (const auto& c : cases) {
    // The cases share one recorder, so it is emptied to leave just the two events of this call.
    events->events.clear();
    c.call();
    // The first event is the same for each report, with the value 1 and the level only as a
    // parameter. The second carries the level as its value too, so LevelStart(3) sends 3.0.
    ExpectEvents(*events, {{"fb_mobile_spent_credits", 1.0f, {{"level", c.level}}},
                           {c.second, static_cast<float>(c.level), {{"level", c.level}}}});
  }
}

TEST_F(FacadesTest, CustomEventSendsOneEventWithTheIdAsParam) {
  LoadScene(Scene(R"({"name": "System", "components": [{"type": "AnalyticsHandler"}]})"));
  Component<AnalyticsHandler>("/System").CustomEvent("shop_open");
  // The id travels as a string under "param", whereas level reports send a number under "level".
  ExpectEvents(*events, {{"fb_mobile_spent_credits", 1.0f, {{"param", std::string("shop_open")}}}});
}

TEST(TarvoxProviderTest, FailLevelExistsButIsNotReachedByTheFacade) {
  auto sdk = std::make_shared<engine::RecordingAppEvents>();
  // This test has no fixture, so it installs its own recorder in the global AppEvents. The reset
  // at the end keeps later tests from reporting to it.
  engine::AppEvents::Use(sdk);
  Template::Scripts::Analytics::TarvoxProvider().FailLevel(7);
  ExpectEvents(*sdk, {{"fb_mobile_spent_credits", 1.0f, {{"level", 7}}},
                      {"level_fail", 7.0f, {{"level", 7}}}});
  engine::AppEvents::Use(nullptr);
}

TEST_F(FacadesTest, FakeAdsCompleteBeforeShowAdsReturnsAndTheProviderOutlivesScenes) {
  LoadScene(Scene(R"({"name": "Ads", "components": [{"type": "AdsSystem"}]})"));
  // Kept as a plain pointer to compare after the next scene load, when the AdsSystem component is
  // a different one.
  auto* first = AdsSystem::Provider();
  ASSERT_NE(first, nullptr);
  auto& ads = Component<AdsSystem>("/Ads");
  std::vector<bool> outcomes;
  ads.ShowAds([&](bool completed) { outcomes.push_back(completed); });
  // No frame has run since the call, so the callback must have been made inside ShowAds.
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  ads.ShowAds([&](bool completed) { outcomes.push_back(completed); });
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
  ads.ShowAds(nullptr);  // no callback: nothing to report, no failure
  Frames(1);

  LoadScene(Scene(R"({"name": "Ads2", "components": [{"type": "AdsSystem"}]})"), "later.json");
  EXPECT_EQ(AdsSystem::Provider(), first);
}

TEST_F(FacadesTest, MoneyOperations) {
  // Each row starts from its own stored amount. A refused operation returns false and leaves the
  // money alone, and Add(0) counts as refused. Decrement(INT_MIN) on 0 would give 2147483648, one
  // past INT_MAX, so it stops there. Add(2) on -5 gives -3, which becomes 0.
  const struct {
    int stored;
    std::function<bool(MoneySystem&)> op;
    bool result;
    int money;
  } cases[] = {
      {30, [](MoneySystem& m) { return m.Decrement(20); }, true, 10},
      {30, [](MoneySystem& m) { return m.Decrement(40); }, false, 30},
      {30, [](MoneySystem& m) { return m.IsPurchasable(30); }, true, 30},
      {30, [](MoneySystem& m) { return m.IsPurchasable(31); }, false, 30},
      {30, [](MoneySystem& m) { return m.Add(20); }, true, 50},
      {30, [](MoneySystem& m) { return m.Add(0); }, false, 30},
      {30, [](MoneySystem& m) { return m.Add(-5); }, false, 30},
      {30, [](MoneySystem& m) { return (m.SetPlayerMoney(-7), true); }, true, 0},
      // Sums past the 32-bit range stay at the largest amount instead of wrapping negative.
      {INT_MAX - 5, [](MoneySystem& m) { return m.Add(100); }, true, INT_MAX},
      {0, [](MoneySystem& m) { return m.Decrement(INT_MIN); }, true, INT_MAX},
      // A stored negative amount is read as it is; the next change clamps.
      {-5, [](MoneySystem& m) { return m.IsPurchasable(-5); }, true, -5},
      {-5, [](MoneySystem& m) { return m.Add(2); }, true, 0},
  };
  for (const auto& c : cases) {
    // Stored before the scene loads, so the component meets this amount from its start and not the
    // result of the previous row.
    prefs->SetInt("PlayerMoney", c.stored);
    LoadScene(Scene(R"({"name": "System", "components": [{"type": "MoneySystem"}]})"));
    auto& money = Component<MoneySystem>("/System");
    EXPECT_EQ(c.op(money), c.result) << c.stored;
    EXPECT_EQ(money.PlayerMoney(), c.money) << c.stored;
    // The change must reach the prefs as well as the component. No row expects 12345, so a missing
    // key cannot pass for a right amount.
    EXPECT_EQ(prefs->GetInt("PlayerMoney", 12345), c.money) << c.stored;
  }
}

// The stored flag is inverted: 1 means off and 0 means on. That is why an install without the key
// has haptics on.
TEST_F(FacadesTest, HapticsSwitch) {
  const engine::HapticRequest light{engine::HapticType::LightImpact, false, false, -1};
  // Fresh install: on.
  EXPECT_TRUE(SettingsHandler::IsHaptic());
  HapticHandler::SmallHaptic();
  EXPECT_EQ(haptics->played, std::vector<engine::HapticRequest>{light});

  SettingsHandler::SetIsHaptic(false);
  // The default of -1 is neither state, so this also proves that the key was written.
  EXPECT_EQ(prefs->GetInt("Haptic", -1), 1);
  HapticHandler::SmallHaptic();
  // Still one entry: the request was dropped while the switch was off, and turning it on again
  // does not replay it.
  EXPECT_EQ(haptics->played.size(), 1u);

  SettingsHandler::SetIsHaptic(true);
  EXPECT_EQ(prefs->GetInt("Haptic", -1), 0);
  HapticHandler::SmallHaptic();
  EXPECT_EQ(haptics->played.size(), 2u);

  prefs->SetInt("Haptic", 7);  // any value but 1 is on
  EXPECT_TRUE(SettingsHandler::IsHaptic());
}

}  // namespace
