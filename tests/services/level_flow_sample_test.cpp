// The level-flow and money samples, and a level whose services are missing.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "samples/level_flow/example.h"
#include "samples/level_flow/money_example.h"
#include "samples/register.h"
#include "services/monetization/money_system.h"
#include "services/ui/win_lose/finish_level_handler.h"
#include "tests/services/scenes.h"
#include "tests/services/services_fixture.h"

namespace {

using services_test::Scene;
using services_test::SystemObject;

// The base constructor runs first and registers the service types; adding the sample types here
// lets scene texts name "Example" and "MoneyExample".
class LevelFlowSampleTest : public services_test::ServicesFixture {
 protected:
  LevelFlowSampleTest() { samples::RegisterSampleTypes(); }
};

// The texts are checked with no frame in between, so the handlers must run inside the call that
// fires the signal. The balance starts from empty preferences: the win pays 20 and the loss leaves
// it alone.
TEST_F(LevelFlowSampleTest, ExampleFollowsTheLevelSignals) {
  LoadScene(Scene(SystemObject() + R"(,
    {"name": "Finish", "components": [{"type": "FinishLevelHandler"}]},
    {"name": "Example", "components": [{"type": "Text"}, {"type": "Example", "_text": "/Example:Text"}]})"));
  Frames(1);
  auto& example = Component<Project::Scripts::Example>("/Example");
  auto& text = Component<engine::Text>("/Example").text;
  auto& bus = *Component<Template::Scripts::DI::MonoDI>("/System").signalBus();

  bus.Fire(Project::Scripts::Example::StartLevelSignal{});
  EXPECT_EQ(text, "Game Loop");
  example.OnWin();
  EXPECT_EQ(text, "Win");
  EXPECT_EQ(Component<Template::Scripts::Monetization::MoneySystem>("/System").PlayerMoney(), 20);
  example.OnFail();
  EXPECT_EQ(text, "Lose");
  EXPECT_EQ(Component<Template::Scripts::Monetization::MoneySystem>("/System").PlayerMoney(), 20);
}

// Taking 20 needs a balance of at least 20. With 19 the button is disabled and the balance stays,
// so adding 10 gives 29; with 20 it drops to 0 and then rises to 10.
TEST_F(LevelFlowSampleTest, MoneyExampleButtons) {
  const struct {
    int balance;
    bool decrementable;
    int afterDecrement;
    int afterIncrement;
  } cases[] = {{19, false, 19, 29}, {20, true, 0, 10}, {45, true, 25, 35}};
  for (const auto& c : cases) {
    // The balance is stored before the load, so the scene's new MoneySystem starts from it.
    prefs->SetInt("PlayerMoney", c.balance);
    LoadScene(Scene(SystemObject() + R"(,
      {"name": "Money", "components": [{"type": "Text"}, {"type": "Button"},
        {"type": "MoneyExample", "MoneyText": "/Money:Text", "Decrement": "/Money:Button"}]})"));
    Frames(1);
    auto& sample = Component<Template::Samples::Monetization::MoneyExample>("/Money");
    EXPECT_EQ(Component<engine::Text>("/Money").text, std::to_string(c.balance));
    EXPECT_EQ(Component<engine::Button>("/Money").IsInteractable(), c.decrementable);
    // The method is called directly, past the button. The row with 19 therefore also proves that
    // the method refuses by itself, whatever state the button is in.
    sample.OnDecrementWith20();
    EXPECT_EQ(prefs->GetInt("PlayerMoney", 0), c.afterDecrement);
    sample.OnIncrepemtnWith10();
    // The stored balance is checked right after the call, but the text only after another frame.
    Frames(1);
    EXPECT_EQ(Component<engine::Text>("/Money").text, std::to_string(c.afterIncrement));
  }
}

TEST_F(LevelFlowSampleTest, MissingServicesAreReportedNotDereferenced) {
  // The capture starts before the load so that it spans everything the scene logs.
  engine::LogCapture log;
  // A system object without MoneySystem or WaitSystem.
  LoadScene(
      Scene(R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "AnalyticsHandler"}]},
    {"name": "Finish", "components": [{"type": "FinishLevelHandler"}]},
    {"name": "Example", "components": [{"type": "Example"}]})"));
  Frames(1);
  // Winning needs the MoneySystem and failing needs the WaitSystem, so each call has its own
  // missing service to report.
  Component<Project::Scripts::Example>("/Example").OnWin();
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "FinishLevelHandler: the MoneySystem is missing"));
  Component<Project::Scripts::Example>("/Example").OnFail();
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "FinishLevelHandler: the WaitSystem is missing"));
  // One more frame shows that the scene keeps running after both errors.
  Frames(1);
}

}  // namespace
