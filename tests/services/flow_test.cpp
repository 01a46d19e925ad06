// The start menu, the level and money texts, and the finish flow with its result views.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "services/monetization/money_system.h"
#include "services/ui/start_menu/start_menu.h"
#include "services/ui/win_lose/finish_level_handler.h"
#include "tests/services/scenes.h"
#include "tests/services/services_fixture.h"

namespace {

using services_test::LevelText;
using Template::Scripts::DI::MonoDI;
using Template::Scripts::Monetization::MoneySystem;
using Template::Scripts::UI::StartMenu::StartMenu;
using Template::Scripts::UI::WinLose::FinishLevelHandler;
using FinishSignal = FinishLevelHandler::FinishSignal;

// A level's meta-game without the UI around it: menu, texts, finish handler and both views.
constexpr const char* kLevelParts = R"(,
  {"name": "Menu", "components": [{"type": "StartMenu", "_view": "/Tap"}]},
  {"name": "Tap", "active": false},
  {"name": "Level", "components": [{"type": "Text"}, {"type": "LevelText"}]},
  {"name": "Plain", "components": [{"type": "Text"}, {"type": "LevelText", "_usePrefix": false}]},
  {"name": "Money", "components": [{"type": "Text"}, {"type": "MoneyText"}]},
  {"name": "Finish", "components": [{"type": "FinishLevelHandler", "_uiDelay": 1.0,
     "_success": "/Success:FinishView", "_fail": "/Fail:FinishView"}]},
  {"name": "Success", "components": [{"type": "FinishView", "_view": "/Success/View",
     "_earn": "/Success/View/Earn", "_earnText": "/Success/View/Earn:Text",
     "_onPress": [{"target": "/Finish", "type": "FinishLevelHandler", "action": "OnPressNext"}]}],
   "children": [{"name": "View", "children": [{"name": "Earn", "components": [{"type": "Text"}]}]}]},
  {"name": "Fail", "components": [{"type": "FinishView", "_view": "/Fail/View",
     "_earn": "/Fail/View/Earn", "_earnText": "/Fail/View/Earn:Text",
     "_onPress": [{"target": "/Finish", "type": "FinishLevelHandler", "action": "OnPressReplay"}]}],
   "children": [{"name": "View", "children": [{"name": "Earn", "components": [{"type": "Text"}]}]}]}
)";

class FlowTest : public services_test::ServicesFixture {
 protected:
  // The first scene takes build index 0, so LevelText(n) sits at index n. The three levels share
  // the same parts, which lets a test move on to the next level and use the same paths.
  void LoadLevels() {
    LoadBuild({services_test::FirstSceneText(), LevelText(1, kLevelParts),
               LevelText(2, kLevelParts), LevelText(3, kLevelParts)},
              1);
  }
  // Looked up on each call instead of being kept, because tests load scenes repeatedly. It needs a
  // loaded scene with a MonoDI on /System.
  Template::Scripts::Signal::SignalBus& Bus() { return *Component<MonoDI>("/System").signalBus(); }
  const std::string& TextAt(const std::string& path) { return Component<engine::Text>(path).text; }
  // True only if the object and its parents are all active. Checks on an object's own flag use
  // activeSelf instead.
  bool Shown(const std::string& path) { return Object(path).activeInHierarchy(); }
  int Money() { return Component<MoneySystem>("/System").PlayerMoney(); }
};

TEST_F(FlowTest, TextsShowTheStoredNumbersOnceAtTheStart) {
  prefs->SetInt("TotalFinishedScenes", 12);
  prefs->SetInt("PlayerMoney", 1234567);
  LoadLevels();
  Frames(1);
  EXPECT_EQ(TextAt("/Level"), "LEVEL 12");
  EXPECT_EQ(TextAt("/Plain"), "12");
  EXPECT_EQ(TextAt("/Money"), "1234567");  // plain digits, no currency, no separators
  // The stored money changes to 1234572, but the text is written once at the start and keeps the
  // old number.
  Component<MoneySystem>("/System").Add(5);
  Frames(1);
  EXPECT_EQ(TextAt("/Money"), "1234567");
}

TEST_F(FlowTest, TheFirstLiftedTouchStartsTheLevelOnce) {
  const struct {
    const char* name;
    // With 0 the tap arrives before any frame has run, so /Tap is still inactive as the scene text
    // declares it. The level must start all the same.
    int framesBeforeTap;
  } cases[] = {{"on the very first frame, before the menu shows", 0}, {"later", 5}};
  for (const auto& c : cases) {
    LoadLevels();
    int started = 0;
    // The bus exists once the scene has woken.
    Bus().Sub<StartMenu::OnStartLevel>(&Component<MonoDI>("/System"),
                                       [&](StartMenu::OnStartLevel) { ++started; });
    Frames(c.framesBeforeTap);
    EXPECT_EQ(Shown("/Tap"), c.framesBeforeTap > 0) << c.name;
    // Where the finger lands does not matter.
    input().PointerDown({10, 10});
    // Press and release both happen before the next frame, so a quick tap must not be lost between
    // two updates.
    input().PointerUp({10, 10});
    Frames(1);
    EXPECT_EQ(started, 1) << c.name;
    EXPECT_FALSE(Shown("/Tap")) << c.name;
    EXPECT_FALSE(Shown("/Menu")) << c.name;
    // A second tap after the start must neither fire the signal again nor bring the view back.
    input().Tap({10, 10});
    Frames(3);
    EXPECT_EQ(started, 1) << c.name;
    EXPECT_FALSE(Shown("/Tap")) << c.name << ": the view never comes back";
  }
}

TEST_F(FlowTest, FinishPaysAtOnceAndShowsTheViewAfterTheDelay) {
  const struct {
    const char* name;
    FinishSignal signal;
    // From 100, a win adds its points if they are positive: 20 gives 120 and -5 leaves 100. A loss
    // pays nothing, whatever its points.
    int moneyAfter;
    const char* view;
    bool earnShown;
    // Written even when the earn object stays hidden, as in the rows with "$20" not shown.
    // Thousands are shortened to one decimal with a comma, so 1234 reads "$1,2K".
    const char* earnText;
  } cases[] = {
      {"the game's own win", {true, 0, false}, 100, "/Success/View", false, "$0"},
      {"sample win with points", {true, 20, true}, 120, "/Success/View", true, "$20"},
      {"win with points not shown", {true, 20, false}, 120, "/Success/View", false, "$20"},
      {"loss with points", {false, 20, false}, 100, "/Fail/View", false, "$20"},
      {"win with negative points", {true, -5, true}, 100, "/Success/View", true, "$-5"},
      {"a large win", {true, 1234, true}, 1334, "/Success/View", true, "$1,2K"},
  };
  for (const auto& c : cases) {
    // Each winning row saves its pay to the prefs, so the amount is set back to 100 before the
    // scene loads.
    prefs->SetInt("PlayerMoney", 100);
    LoadLevels();
    Frames(1);
    EXPECT_FALSE(Shown("/Success/View")) << c.name;
    EXPECT_FALSE(Shown("/Fail/View")) << c.name;
    Bus().Fire(c.signal);
    EXPECT_EQ(Money(), c.moneyAfter) << c.name << ": paid at once";
    EXPECT_EQ(prefs->GetInt("PlayerMoney", 0), c.moneyAfter) << c.name;
    Frames(55);  // 0.92 s of the 1 s delay
    EXPECT_FALSE(Shown(c.view)) << c.name;
    // 65 frames in total, about 1.08 s at 60 frames a second, so the delay has passed.
    Frames(10);
    EXPECT_TRUE(Shown(c.view)) << c.name;
    EXPECT_FALSE(Shown(std::string(c.view) == "/Success/View" ? "/Fail/View" : "/Success/View"))
        << c.name;
    const std::string earn = std::string(c.view) + "/Earn";
    // Asks for the object's own flag, which is set apart from the view that contains it.
    EXPECT_EQ(Object(earn).activeSelf(), c.earnShown) << c.name;
    EXPECT_EQ(TextAt(earn), c.earnText) << c.name;
  }
}

TEST_F(FlowTest, EveryFinishSignalPaysAndSchedulesAgain) {
  LoadLevels();
  Frames(1);
  Bus().Fire(FinishSignal{true, 20, true});
  Bus().Fire(FinishSignal{false, 20, false});
  Bus().Fire(FinishSignal{true, 20, true});
  // 20 for each of the two wins and nothing for the loss between them. A second signal is not
  // ignored because a first is still waiting.
  EXPECT_EQ(Money(), 40);
  // Just over one second at 60 frames a second, enough for the delays, which all began in the same
  // frame.
  Frames(61);
  EXPECT_TRUE(Shown("/Success/View"));
  // A later signal does not cancel an earlier one, and showing one view does not hide the other,
  // so both end up visible.
  EXPECT_TRUE(Shown("/Fail/View"));
}

TEST_F(FlowTest, ViewButtonsGoOnOrReplay) {
  prefs->SetInt("CurrentScene", 1);
  LoadLevels();
  Frames(1);
  // Calls the button's handler directly. The _onPress entry in the scene text leads from here to
  // OnPressNext on /Finish, or to OnPressReplay for the fail view.
  Component<Template::Scripts::UI::WinLose::FinishView>("/Success").OnCollect();
  Frames(1);
  EXPECT_EQ(scene().buildIndex(), 2);
  EXPECT_EQ(prefs->GetInt("CurrentScene", 0), 2);
  EXPECT_EQ(prefs->GetInt("TotalFinishedScenes", 0), 2);
  Frames(1);
  Component<Template::Scripts::UI::WinLose::FinishView>("/Fail").OnCollect();
  Frames(1);
  // Replay stays on level 2, and the count of finished scenes must not grow for a level that was
  // not won.
  EXPECT_EQ(scene().buildIndex(), 2);
  EXPECT_EQ(prefs->GetInt("TotalFinishedScenes", 0), 2);
}

TEST_F(FlowTest, AResultViewMissingFromTheSceneIsAnError) {
  // The first two rows each leave out one reference of the handler. The third sets both, and the
  // error then comes from the fail view, which has no _view in this scene.
  const struct {
    const char* handler;
    const char* error;
  } cases[] = {
      {R"("_fail": "/Fail:FinishView")", "FinishLevelHandler: the success view is missing"},
      {R"("_success": "/Success:FinishView")", "FinishLevelHandler: the fail view is missing"},
      {R"("_success": "/Success:FinishView", "_fail": "/Fail:FinishView")",
       "FinishView '/Fail': its _view is missing"},
  };
  for (const auto& c : cases) {
    // Created anew for each row, so an error logged by an earlier one cannot satisfy the check.
    engine::LogCapture log;
    LoadScene(services_test::LevelText(1, std::string(R"(,
      {"name": "Finish", "components": [{"type": "FinishLevelHandler", )") +
                                              c.handler + R"(}]},
      {"name": "Success", "components": [{"type": "FinishView", "_view": "/Success/View"}],
       "children": [{"name": "View"}]},
      {"name": "Fail", "components": [{"type": "FinishView"}]})"));
    Frames(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error)) << c.error;
    // The rest of the scene still started.
    EXPECT_FALSE(Shown("/Success/View")) << c.error;
  }
}

}  // namespace
