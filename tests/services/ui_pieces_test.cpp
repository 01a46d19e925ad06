// The settings panel, the pointer helpers, the tutorial hand and the progress bar.
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "services/settings/settings_handler.h"
#include "services/ui/progress/ui_progress_view.h"
#include "services/ui/tutorial/click_tutoral_ui.h"
#include "services/utils/ui_helper.h"
#include "tests/services/scenes.h"
#include "tests/services/services_fixture.h"

namespace {

using services_test::Scene;
using Template::Scripts::InputHelper::InputNormalized;
using Template::Scripts::UI::Progress::UiProgressView;
using Template::Scripts::UI::Progress::UiProgressViewBar;
using Template::Scripts::UI::Tutorial::ClickTutoralUi;
using Template::Scripts::Utils::UiHelper;
using Template::Scripts::Utils::SettingsTemplate::SettingsHandler;

// Builds the JSON text of one 200 x 80 button whose click calls `action` on the handler at
// /Settings. The arguments are pasted in unescaped, so they must not hold quotes or backslashes. x
// and y are offsets from the centre of the parent, with y upwards.
std::string ButtonObject(const std::string& name, int x, int y, const std::string& action) {
  return R"({"name": ")" + name +
         R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" +
         std::to_string(x) + "," + std::to_string(y) +
         R"(], "sizeDelta": [200, 80]}, {"type": "Image"}, {"type": "Button", "onClick": [
           {"target": "/Settings", "type": "SettingsHandler", "action": ")" +
         action + R"("}]}]})";
}

// 540 × 960 screen, one UI unit per pixel, the canvas centre at pixel (270, 480). The handler's
// other fields, the canvas children between the open button and the panel, the panel's buttons.
std::string SettingsScene(const std::string& fields, const std::string& beneath,
                          const std::string& panelButtons) {
  // The pieces are spliced in as raw JSON, so the caller supplies the commas: `fields` and
  // `beneath` must each start with one when not empty, and `panelButtons` must separate its own
  // entries. Sibling order is drawing order: Panel comes last, so it lies over Open and whatever
  // `beneath` adds.
  return Scene(R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"name": "Settings", "components": [{"type": "SettingsHandler", "_view": "/Canvas/Panel",
      "_hapticOn": "/Canvas/Panel/HapticOn", "_hapticOff": "/Canvas/Panel/HapticOff")" +
               fields + R"(}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
      {"type": "GraphicRaycaster"}], "children": [)" +
               ButtonObject("Open", -200, 400, "OpenView") + beneath + R"(,
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [300, 400]},
        {"type": "Image"}], "children": [)" +
               panelButtons + "]}]}");
}

// Each state object is also the button that leaves its state: HapticOn is what shows while haptics
// are on, so tapping it disables them. Both sit at the same spot, which lets one tap position
// serve for either, whichever is active.
const std::string kSettingsScene =
    SettingsScene(R"(, "_url": "https://example.test/privacy")", "",
                  ButtonObject("HapticOn", 0, 100, "OnDisableHaptic") + "," +
                      ButtonObject("HapticOff", 0, 100, "OnEnableHaptic") + "," +
                      ButtonObject("Privacy", 0, -100, "OpenPrivacyPolicy"));

// Tap points are the canvas centre plus the button's offset: Open is at (270 - 200, 480 + 400) =
// (70, 880).
constexpr engine::Vec2 kOpen{70, 880};
// The panel is centred on the canvas, so its children's offsets count from the same (270, 480):
// 480 + 100 = 580 here, 480 - 100 = 380 for the privacy button.
constexpr engine::Vec2 kHaptic{270, 580};
constexpr engine::Vec2 kPrivacy{270, 380};
// The panel spans x 120 to 420 and y 280 to 680, while the buttons on it start at x 170, so x =
// 150 hits only the panel's own image.
constexpr engine::Vec2 kPanelEmpty{150, 300};  // on the panel, off its buttons
constexpr engine::Vec2 kOutside{500, 60};

class UiPiecesTest : public services_test::ServicesFixture {
 protected:
  // The tutorial scenes name an Animator in their JSON, so the animation types have to be
  // registered before a test loads its scene.
  UiPiecesTest() { engine::RegisterAnimTypes(); }
  // Runs two frames after the scripted tap, so a caller can check the outcome straight away.
  void Tap(engine::Vec2 at) {
    input().Tap(at);
    Frames(2);
  }
  // Takes the parents into account: an active child of a hidden panel is not shown. Where the
  // child's own flag matters, the tests read activeSelf() instead.
  bool Shown(const std::string& path) { return Object(path).activeInHierarchy(); }
};

TEST_F(UiPiecesTest, SettingsPanel) {
  LoadScene(kSettingsScene);
  auto& settings = Component<SettingsHandler>("/Settings");
  // Fresh install: closed, haptics on.
  EXPECT_FALSE(settings.isOpen());
  EXPECT_FALSE(Shown("/Canvas/Panel"));
  // The panel is closed, so activeInHierarchy() would be false for both state objects; only their
  // own flags tell which one is chosen.
  EXPECT_TRUE(Object("/Canvas/Panel/HapticOn").activeSelf());
  EXPECT_FALSE(Object("/Canvas/Panel/HapticOff").activeSelf());
  Frames(1);

  // The rows run in order on one scene and each starts from the state the previous one left, so
  // inserting or moving a row changes what the later ones must expect. In the stored value 1 means
  // haptics off and 0 means on; it stays absent until a haptic button is first tapped.
  const struct {
    const char* name;
    engine::Vec2 tap;
    bool open;
    bool hapticOnShown;
    int hapticPref;  // -1: absent
  } steps[] = {
      {"tap outside while closed does nothing", kOutside, false, true, -1},
      {"open", kOpen, true, true, -1},
      {"haptics off from the panel, shown the same frame", kHaptic, true, false, 1},
      {"tap on the panel itself keeps it open", kPanelEmpty, true, false, 1},
      {"haptics on again", kHaptic, true, true, 0},
      {"privacy policy keeps the panel open", kPrivacy, true, true, 0},
      {"tap outside closes", kOutside, false, true, 0},
      {"open again", kOpen, true, true, 0},
      {"the settings button closes an open panel", kOpen, false, true, 0},
  };
  for (const auto& s : steps) {
    Tap(s.tap);
    EXPECT_EQ(settings.isOpen(), s.open) << s.name;
    EXPECT_EQ(Shown("/Canvas/Panel"), s.open) << s.name;
    EXPECT_EQ(Object("/Canvas/Panel/HapticOn").activeSelf(), s.hapticOnShown) << s.name;
    EXPECT_EQ(Object("/Canvas/Panel/HapticOff").activeSelf(), !s.hapticOnShown) << s.name;
    EXPECT_EQ(prefs->GetInt("Haptic", -1), s.hapticPref) << s.name;
  }
  // Comparing the whole list also proves that the address was opened exactly once over all the
  // steps.
  EXPECT_EQ(browser->opened, std::vector<std::string>{"https://example.test/privacy"});

  // While closed the after-frame step leaves the state objects alone.
  prefs->SetInt("Haptic", 1);
  // The stored value now says haptics are off, so a refresh would swap the two objects; HapticOn
  // staying active shows that none took place.
  Tap(kOutside);
  EXPECT_TRUE(Object("/Canvas/Panel/HapticOn").activeSelf());
}

// The game's layout: a full-screen blocker just beneath the panel, a button under both.
const std::string kBlockedSettingsScene =
    SettingsScene(R"(, "_blocker": "/Canvas/Blocker")",
                  "," + ButtonObject("Beneath", 230, -420, "OnDisableHaptic") + R"(,
      {"name": "Blocker", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
        "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]})",
                  ButtonObject("HapticOn", 0, 100, "OnEnableHaptic") + "," +
                      ButtonObject("HapticOff", 0, 100, "OnEnableHaptic"));

// The button beneath writes 1 to the Haptic setting when pressed, so a setting that is still
// absent after each step proves that the closing tap did not fall through to it.
TEST_F(UiPiecesTest, ClosingThePanelPressesNothingBeneathIt) {
  LoadScene(kBlockedSettingsScene);
  auto& settings = Component<SettingsHandler>("/Settings");
  EXPECT_FALSE(Shown("/Canvas/Blocker"));
  Frames(1);
  const struct {
    const char* name;
    std::function<void()> act;
    bool open;
  } steps[] = {
      {"open shows the blocker", [&] { Tap(kOpen); }, true},
      {"a tap on the panel keeps it open", [&] { Tap(kPanelEmpty); }, true},
      {"a tap on the button beneath only closes", [&] { Tap(kOutside); }, false},
      {"open again", [&] { Tap(kOpen); }, true},
      {"escape (and Android's Back) closes",
       [&] {
         // No key release is sent: the press alone has to close the panel.
         input().KeyDown(engine::KeyCode::Escape);
         Frames(2);
       },
       false},
  };
  for (const auto& s : steps) {
    s.act();
    EXPECT_EQ(settings.isOpen(), s.open) << s.name;
    EXPECT_EQ(Shown("/Canvas/Panel"), s.open) << s.name;
    EXPECT_EQ(Shown("/Canvas/Blocker"), s.open) << s.name;
    EXPECT_EQ(prefs->GetInt("Haptic", -1), -1) << s.name;
  }
  // With the panel closed the same tap reaches the button.
  Tap(kOutside);
  // Beneath is centred at (270 + 230, 480 - 420) = (500, 60), exactly kOutside. This shows that
  // the earlier taps were aimed at the button and that only the open panel kept them from it.
  EXPECT_EQ(prefs->GetInt("Haptic", -1), 1);
}

TEST_F(UiPiecesTest, SettingsPanelWithoutItsObjectsIsAnError) {
  // Has to exist before the scene loads, because the error is logged during loading, before any
  // frame runs.
  engine::LogCapture log;
  LoadScene(Scene(R"({"name": "Settings", "components": [{"type": "SettingsHandler"}]})"));
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "SettingsHandler: the panel's _view is missing"));
  auto& settings = Component<SettingsHandler>("/Settings");
  // A failed open must not leave the handler marked as open, which the next check confirms.
  EXPECT_THROW(settings.OpenView(), std::logic_error);
  EXPECT_FALSE(settings.isOpen());
  EXPECT_THROW(settings.UpdateView(), std::logic_error);
}

TEST_F(UiPiecesTest, PointerHelpers) {
  LoadScene(kSettingsScene);
  Frames(1);
  const struct {
    engine::Vec2 at;
    bool onUi;
  } cases[] = {{kOpen, true}, {kOutside, false}};
  for (const auto& c : cases) {
    // The pointer move is followed by a frame before the helper is asked, so that the query sees
    // the new position.
    input().PointerMove(c.at);
    Frames(1);
    EXPECT_EQ(UiHelper::IsOnUi(), c.onUi) << c.at.x << "," << c.at.y;
  }
  input().PointerMove(kOpen);
  Frames(1);
  auto& first = UiHelper::RaycastMouse();
  ASSERT_FALSE(first.empty());
  input().PointerMove(kOutside);
  Frames(1);
  auto& second = UiHelper::RaycastMouse();
  // Both calls return the same list, refilled each time: `first` now shows the second result too.
  // A caller that needs a result beyond the next call must copy it.
  EXPECT_EQ(&first, &second);
  EXPECT_TRUE(second.empty());

  engine().SetScreenSize(1080, 1920);
  input().PointerMove({540, 960});
  Frames(1);
  // The pixel position is divided by the current screen size, 540 / 1080 and 960 / 1920. The
  // chosen values are exact in floating point, so plain equality is enough.
  EXPECT_EQ(InputNormalized::GetMousePos(), engine::Vec2(0.5f, 0.5f));
  input().PointerMove({1080, 0});
  Frames(1);
  EXPECT_EQ(InputNormalized::GetMousePos(), engine::Vec2(1.0f, 0.0f));
}

// References of the form "path:Type" pick a component on the object. The hand and its Click child
// are separate objects because the hand appears at once, while Click and its Animator come on only
// after the delay.
const std::string kTutorialScene = Scene(services_test::SystemObject() + R"(,
    {"name": "Tutorial", "components": [{"type": "ClickTutoralUi", "_view": "/Canvas/Hand:RectTransform",
      "_animator1": "/Canvas/Hand/Click:Animator"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
      {"name": "Hand", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Click", "components": [{"type": "RectTransform"}, {"type": "Animator"}]}]}]})");

TEST_F(UiPiecesTest, TutorialHandShowsAtOnceAndAnimatesHalfASecondLater) {
  using Pos = ClickTutoralUi::ClickTutorialAnchorPositionSignal;
  LoadScene(kTutorialScene);
  Frames(1);
  auto& bus = *Component<Template::Scripts::DI::MonoDI>("/System").signalBus();
  auto& animator = Component<engine::Animator>("/Canvas/Hand/Click");
  // Both conditions count: the animator may be enabled while the hand above it is hidden, and then
  // nothing is seen to move.
  auto animating = [&] { return Shown("/Canvas/Hand/Click") && animator.enabled(); };
  EXPECT_FALSE(Shown("/Canvas/Hand"));
  EXPECT_FALSE(animating());

  // The signal is handled inside Fire(), so the checks below need no frame in between. The third
  // coordinate is dropped, since the anchored position has only two.
  bus.Fire(Pos{true, {120, -40, 5}});
  EXPECT_EQ(Component<engine::RectTransform>("/Canvas/Hand").anchoredPosition,
            engine::Vec2(120, -40));
  EXPECT_TRUE(Shown("/Canvas/Hand"));
  EXPECT_FALSE(animating());
  Frames(27);  // 0.45 s
  EXPECT_FALSE(animating());
  // 33 frames in all, 0.55 s, which is just past the half second.
  Frames(6);
  EXPECT_TRUE(animating());

  // Moved and hidden.
  bus.Fire(Pos{false, {10, 20, 0}});
  EXPECT_EQ(Component<engine::RectTransform>("/Canvas/Hand").anchoredPosition,
            engine::Vec2(10, 20));
  EXPECT_FALSE(Shown("/Canvas/Hand"));
  EXPECT_FALSE(animator.enabled());

  // Time stands still: the hand waits without its animation.
  engine::Time::SetTimeScale(0.0f);
  bus.Fire(ClickTutoralUi::ClickTutorialSignal{true});
  // Two seconds of frames, but none of them advances the scaled time that the delay counts by
  // default.
  Frames(120);
  EXPECT_TRUE(Shown("/Canvas/Hand"));
  EXPECT_FALSE(animating());
  engine::Time::SetTimeScale(1.0f);
  // 32 frames are about 0.53 s of running time, so the waiting start comes due only after the
  // scale is back.
  Frames(32);
  EXPECT_TRUE(animating());
}

// Asked to count real time, the hand starts tapping half a second after it shows even while
// the game's time stands still; a newer start still replaces a pending one.
TEST_F(UiPiecesTest, TutorialHandOnRealTimeTapsWhileTimeStandsStill) {
  LoadScene(kTutorialScene);
  Frames(1);
  auto& hand = Component<ClickTutoralUi>("/Tutorial");
  // Set before Show(), so that the start it schedules already counts real time.
  hand._realTimeDelay = true;
  auto& animator = Component<engine::Animator>("/Canvas/Hand/Click");
  engine::Time::SetTimeScale(0.0f);
  hand.Show(true);
  Frames(12);
  hand.Show(true);
  // The first start is 36 frames old by now, 0.6 s, and would have fired had the second Show() not
  // replaced it.
  Frames(24);  // 0.4 s after the newest start
  EXPECT_FALSE(animator.enabled());
  Frames(8);
  EXPECT_TRUE(Shown("/Canvas/Hand/Click"));
  EXPECT_TRUE(animator.enabled());
  // The scale is set through a static function, not on this test's engine, so it is put back
  // before the test ends.
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(UiPiecesTest, TutorialStopLeavesThePendingStartAndANewStartReplacesIt) {
  LoadScene(kTutorialScene);
  Frames(1);
  auto& hand = Component<ClickTutoralUi>("/Tutorial");
  auto& animator = Component<engine::Animator>("/Canvas/Hand/Click");

  hand.Show(true);
  Frames(12);
  hand.Show(false);
  EXPECT_FALSE(Shown("/Canvas/Hand"));
  // With the 12 frames before the stop this makes 32, about 0.53 s after Show(true).
  Frames(20);
  // The earlier start still came due (the hand itself stays hidden).
  EXPECT_TRUE(Object("/Canvas/Hand/Click").activeSelf());
  EXPECT_TRUE(animator.enabled());

  // A new start replaces a pending one: only the newest fires, 0.5 s after it.
  hand.Show(false);
  hand.Show(true);
  Frames(12);
  hand.Show(false);
  hand.Show(true);
  Frames(24);  // 0.4 s after the newest start, 0.6 s after the earlier one
  EXPECT_FALSE(animator.enabled());
  Frames(8);
  EXPECT_TRUE(animator.enabled());
}

TEST_F(UiPiecesTest, ProgressBar) {
  LoadScene(Scene(R"(
    {"name": "Progress", "components": [{"type": "UiProgressView", "_panel": "/Canvas/Panel",
      "_viewBar": "/Canvas/Panel:UiProgressViewBar"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform"}, {"type": "UiProgressViewBar",
        "_bar": "/Canvas/Panel/Bar:RectTransform", "_currentLevelText": "/Canvas/Panel/Current:Text",
        "_nextLevelText": "/Canvas/Panel/Next:Text"}], "children": [
        {"name": "Bar", "components": [{"type": "RectTransform", "sizeDelta": [400, 30]}]},
        {"name": "Current", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Next", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]})"));
  auto& view = Component<UiProgressView>("/Progress");
  // The full length is taken from the bar's width in the scene at load. It has to be kept apart,
  // because each update overwrites that width.
  EXPECT_EQ(Component<UiProgressViewBar>("/Canvas/Panel").totalBarLength(), 400.0f);
  const struct {
    // Each width is the fraction times the original 400, not times the width left by the previous
    // row: after 100, a fraction of 1 gives 400 again.
    Template::Scripts::UI::Progress::UiProgressData data;
    float width;
  } cases[] = {
      {{true, 0.25f, 3, 4}, 100.0f},
      {{false, 1.0f, 9, 10}, 400.0f},  // hidden, still updated
      {{true, 1.5f, 1, 2}, 600.0f},    // not clamped
      {{true, -0.5f, 1, 2}, -200.0f},
  };
  for (const auto& c : cases) {
    // Calls the handler directly, so the test needs no signal bus in its scene.
    view.SignalOnEvent(c.data);
    EXPECT_EQ(Object("/Canvas/Panel").activeSelf(), c.data.IsActiveView);
    // Only the width follows the progress; the height of 30 must survive each update.
    EXPECT_EQ(Component<engine::RectTransform>("/Canvas/Panel/Bar").sizeDelta,
              engine::Vec2(c.width, 30.0f));
    EXPECT_EQ(Component<engine::Text>("/Canvas/Panel/Current").text,
              std::to_string(c.data.CurrentLevel));
    EXPECT_EQ(Component<engine::Text>("/Canvas/Panel/Next").text, std::to_string(c.data.NextLevel));
  }
}

}  // namespace
