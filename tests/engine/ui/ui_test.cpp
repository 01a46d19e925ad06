// UI layout, raycasts and clicks, all headless.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/ui_types.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec2;

// Records scene-wired calls so tests can read their order.
std::vector<std::string>& CallLog() {
  // The log lives until the program ends, so its entries outlast the test that wrote them; the
  // UiTest constructor empties it for the next one.
  static std::vector<std::string> log;
  return log;
}

// Scene files reach this class by the strings "ClickLog" and "Hit", which the fixture registers.
// An onClick entry with "arg": 2 ends up as "scene2" in CallLog().
class ClickLog final : public engine::Behaviour {
 public:
  void Hit(int n) { CallLog().push_back("scene" + std::to_string(n)); }
};

class UiTest : public test::SceneFixture {
 protected:
  // Types have to be registered before a test loads a scene, because the JSON names components and
  // actions by string. GoogleTest builds a new fixture for each test, so the log is cleared each
  // time as well.
  UiTest() {
    engine::RegisterUiTypes();
    engine::TypeRegistry::Instance().Register<ClickLog>("ClickLog").Action("Hit", &ClickLog::Hit);
    CallLog().clear();
  }

  engine::RectTransform& Rect(const std::string& path) {
    auto* r = Object(path).GetComponent<engine::RectTransform>();
    EXPECT_NE(r, nullptr) << path;
    return *r;
  }
  engine::Button& ButtonAt(const std::string& path) {
    return *Object(path).GetComponent<engine::Button>();
  }

  // A frame runs after each half, so the press has been handled before the pointer comes up,
  // possibly at another place.
  void Click(Vec2 down, Vec2 up) {
    input().PointerDown(down);
    Frames(1);
    input().PointerUp(up);
    Frames(1);
  }
};

void ExpectRect(const engine::Rect& r, float x, float y, float w, float h,
                const std::string& what) {
  EXPECT_NEAR(r.x, x, 1e-3f) << what;
  EXPECT_NEAR(r.y, y, 1e-3f) << what;
  EXPECT_NEAR(r.width, w, 1e-3f) << what;
  EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

// ---------------------------------------------------------------- layout

TEST_F(UiTest, AnchorsAndPivotsPlaceRectanglesOnTheScreen) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    engine::Rect screen;
  };
  // The screen is 540x960 with its origin at the bottom left. Size is the anchor span times the
  // parent's size plus sizeDelta; the lower-left corner is the anchor point plus anchoredPosition
  // minus pivot times size. For "offset pivot" that gives x = 270 + 20 - 0.25 * 80 = 270 and y =
  // 480 + 0 - 0.75 * 40 = 450. For "margins" the width is 540 - 40 = 500, which leaves 20 on each
  // side.
  const Case cases[] = {
      {"centred",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 100},
       {220, 430, 100, 100}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 540, 960}},
      {"margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, {20, 20, 500, 920}},
      {"top-left", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {200, 50}, {10, 890, 200, 50}},
      {"bottom-right", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {100, 40}, {430, 10, 100, 40}},
      {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 100}, {0, 860, 540, 100}},
      {"offset pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.25f, 0.75f},
       {20, 0},
       {80, 40},
       {270, 450, 80, 40}},
  };
  engine::Scene& scene = engine().CreateEmptyScene();
  auto& canvasObject = scene.CreateObject("Canvas");
  canvasObject.AddComponent<engine::RectTransform>();
  auto* canvas = canvasObject.AddComponent<engine::Canvas>();
  for (const Case& c : cases) {
    auto& o = scene.CreateObject(c.name, &canvasObject.node());
    auto* r = o.AddComponent<engine::RectTransform>();
    r->anchorMin = c.anchorMin;
    r->anchorMax = c.anchorMax;
    r->pivot = c.pivot;
    r->anchoredPosition = c.anchoredPosition;
    r->sizeDelta = c.sizeDelta;
    // The size is known before any layout pass (a bar measures itself when it wakes).
    EXPECT_NEAR(r->rect().width, c.screen.width, 1e-3f) << c.name;
    // rect() is in the rectangle's own space with the pivot as origin, so a pivot of 0.25 on a
    // width of 80 puts the left edge at -20.
    EXPECT_NEAR(r->rect().x, -c.pivot.x * c.screen.width, 1e-3f) << c.name;
    EXPECT_NEAR(r->rect().y, -c.pivot.y * c.screen.height, 1e-3f) << c.name;
    canvas->Layout();
    ExpectRect(r->ScreenRect(), c.screen.x, c.screen.y, c.screen.width, c.screen.height, c.name);
  }
}

TEST_F(UiTest, NestedRectanglesFollowTheirParentAndTheCanvasScale) {
  LoadScene(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}],
     "children": [
       {"name": "Panel", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
          "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [20, -40], "sizeDelta": [400, 100]}],
        "children": [{"name": "Fill", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
          "anchorMax": [1, 1], "sizeDelta": [-20, -20]}]}]}]}]})");
  auto* canvas = Object("/Canvas").GetComponent<engine::Canvas>();
  // Both 540 / 1080 and 960 / 1920 are 0.5, so the match value does not sway the scale. The canvas
  // then measures 540 / 0.5 = 1080 units across.
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  EXPECT_NEAR(canvas->size().x, 1080.0f, 1e-3f);
  canvas->Layout();
  // Panel: top-left at UI (20, 1880) of 1080x1920, so pixels (10, 940), 200x50 on screen.
  ExpectRect(Rect("/Canvas/Panel").ScreenRect(), 10, 890, 200, 50, "panel");
  // rect() stays in canvas units, 400 - 20 = 380, while ScreenRect is scaled to 190 by 40 pixels.
  // The margin of 10 units on each side becomes 5 pixels, so the fill starts at 10 + 5 = 15 and
  // 890 + 5 = 895.
  EXPECT_NEAR(Rect("/Canvas/Panel/Fill").rect().width, 380.0f, 1e-3f);
  ExpectRect(Rect("/Canvas/Panel/Fill").ScreenRect(), 15, 895, 190, 40, "fill");
}

TEST_F(UiTest, MovingTheNodeMovesTheAnchoredPosition) {
  LoadScene(R"({"objects": [{"name": "Canvas",
    "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [{"name": "Cursor", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}]}]}]})");
  auto* canvas = Object("/Canvas").GetComponent<engine::Canvas>();
  canvas->Layout();
  auto& cursor = Rect("/Canvas/Cursor");
  // A cursor script puts the node at the pointer's pixel position.
  cursor.node().SetPosition(engine::Vec3(100, 200, 0));
  // This pass takes the node's move back into anchoredPosition. The anchor is the canvas centre
  // (270, 480), so a node at (100, 200) gives (-170, -280).
  canvas->Layout();
  EXPECT_NEAR(cursor.anchoredPosition.x, 100.0f - 270.0f, 1e-3f);
  EXPECT_NEAR(cursor.anchoredPosition.y, 200.0f - 480.0f, 1e-3f);
  ExpectRect(cursor.ScreenRect(), 95, 195, 10, 10, "cursor");
  // And the anchored position written by code wins over the node on the next layout.
  cursor.anchoredPosition = Vec2(0, 0);
  // The node has not been moved since the last pass, so the new anchoredPosition decides. A 10
  // pixel square around (270, 480) starts at (265, 475).
  canvas->Layout();
  ExpectRect(cursor.ScreenRect(), 265, 475, 10, 10, "re-centred");
}

// A layout remembers the canvas's tree between passes: each change of the tree is laid out on
// the next pass as a first layout would place it.
TEST_F(UiTest, ALayoutAfterTheTreeChangedPlacesWhatCameMovedOrLeft) {
  LoadScene(R"({"objects": [{"name": "Canvas",
    "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [
      {"name": "Low", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
         "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 200]}]},
      {"name": "High", "components": [{"type": "RectTransform", "anchorMin": [1, 1],
         "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [100, 100]}]},
      {"name": "Group"}]}]})");
  auto* canvas = Object("/Canvas").GetComponent<engine::Canvas>();
  // Lays the tree out once before the dot exists, so that the steps below change a tree the canvas
  // has already walked.
  canvas->Layout();
  engine::Scene& scene = *engine().activeScene();
  auto& dot = scene.CreateObject("Dot", &Object("/Canvas/Low").node());
  dot.AddComponent<engine::RectTransform>()->sizeDelta = Vec2(20, 20);
  struct Step {
    const char* change;
    std::function<void()> apply;
    engine::Rect screen;
  };
  // The steps build on one another, and the 20x20 dot sits centred in whatever rectangle encloses
  // it. Low's centre is (100, 100), hence 90; High spans 440 to 540 by 860 to 960, with its centre
  // at (490, 910). Under plain Group the canvas centre counts, giving 260 and 470. With a 60x40
  // rectangle from (270, 480), Group's centre is (300, 500), so the dot starts at (290, 490).
  const Step steps[] = {
      {"an element added", [] {}, {90, 90, 20, 20}},
      {"moved under another rectangle",
       [&] { dot.node().SetParent(&Object("/Canvas/High").node(), false); },
       {480, 900, 20, 20}},
      {"moved under a node without a rectangle",
       [&] { dot.node().SetParent(&Object("/Canvas/Group").node(), false); },
       {260, 470, 20, 20}},
      {"that node given a rectangle",
       [&] {
         // Its pivot at the canvas's centre, so the node stays where it was.
         auto* r = Object("/Canvas/Group").AddComponent<engine::RectTransform>();
         r->pivot = Vec2(0, 0);
         r->sizeDelta = Vec2(60, 40);
       },
       {290, 490, 20, 20}},
      {"that rectangle taken away",
       [&] { engine::Destroy(*Object("/Canvas/Group").GetComponent<engine::RectTransform>()); },
       {260, 470, 20, 20}},
  };
  for (const Step& step : steps) {
    step.apply();
    Frames(1);  // a component taken away goes at the end of the frame
    canvas->Layout();
    ExpectRect(dot.GetComponent<engine::RectTransform>()->ScreenRect(), step.screen.x,
               step.screen.y, step.screen.width, step.screen.height, step.change);
  }
}

// ---------------------------------------------------------------- raycasts

constexpr const char* kOverlapScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Back", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "A", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"}],
      "children": [{"name": "B", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
                                                {"type": "Image"}]}]},
     {"name": "Ghost", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]},
                                      {"type": "Image", "raycastTarget": false}]},
     {"name": "Hidden", "active": false,
      "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"}]}]},
  {"name": "Front", "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 1},
                                   {"type": "GraphicRaycaster"}],
   "children": [{"name": "C", "components": [{"type": "RectTransform", "sizeDelta": [50, 50]},
                                             {"type": "Image"}]}]},
  {"name": "Decor", "components": [{"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 5}],
   "children": [{"name": "D", "components": [{"type": "RectTransform", "sizeDelta": [540, 960]},
                                             {"type": "Image"}]}]}]})";

TEST_F(UiTest, RaycastAllListsHitsTopMostFirst) {
  LoadScene(kOverlapScene);
  Frames(1);
  auto* es = engine::EventSystem::current();
  ASSERT_NE(es, nullptr);
  struct Case {
    Vec2 at;
    std::vector<std::string> hits;  // object paths, top-most first
  };
  // Across the middle row C spans 245 to 295, B 170 to 370 and A 120 to 420, so x = 270 hits the
  // three and x = 390 hits A alone. Front comes first by its sortingOrder of 1, and a child comes
  // before its parent. Ghost and Hidden lie at the same place, but one is no raycast target and
  // the other is inactive.
  const Case cases[] = {
      {{270, 480}, {"/Front/C", "/Back/A/B", "/Back/A"}},
      {{270 + 120, 480}, {"/Back/A"}},  // inside A only
      {{5, 5}, {}},                     // only the raycaster-less decor canvas is there
  };
  std::vector<engine::RaycastResult> results{engine::RaycastResult{}};  // stale entries go
  for (const Case& c : cases) {
    engine::PointerEventData data(es);
    data.position = c.at;
    // The same vector serves each case, so hits left from the previous point would show up as
    // extra paths: (5, 5) expects none right after a case that had one.
    es->RaycastAll(data, results);
    std::vector<std::string> got;
    for (const auto& r : results) {
      ASSERT_TRUE(r.isValid());
      got.push_back(r.gameObject->Path());
      // Each hit names the raycaster of its own canvas.
      const std::string path = r.gameObject->Path();
      // The search starts at 1 to pass over the leading slash, so "/Back/A/B" is cut at index 5 to
      // "/Back", the root canvas that carries the raycaster.
      EXPECT_EQ(r.module->sceneObject().Path(), path.substr(0, path.find('/', 1)));
    }
    EXPECT_EQ(got, c.hits) << c.at.x << "," << c.at.y;
  }
}

// Raycasters are looked for at every press: one added, disabled or hidden since the last press
// answers as it is now.
TEST_F(UiTest, RaycastAllAsksTheRaycastersThatAreThereNow) {
  LoadScene(kOverlapScene);
  Frames(1);
  auto* es = engine::EventSystem::current();
  ASSERT_NE(es, nullptr);
  engine::GraphicRaycaster* decor = nullptr;
  struct Step {
    const char* change;
    std::function<void()> apply;
    const char* top;  // the top-most hit in the middle of the screen
  };
  // Each step keeps the effects of those before it, and the third uses the pointer the second
  // stored. Decor has sortingOrder 5 and D fills the screen, so D is on top only while its canvas
  // has an enabled raycaster. Hiding Front then leaves B, which lies over A.
  const Step steps[] = {
      {"as loaded", [] {}, "/Front/C"},
      {"a raycaster added to the decor canvas",
       [&] { decor = Object("/Decor").AddComponent<engine::GraphicRaycaster>(); }, "/Decor/D"},
      {"that raycaster disabled", [&] { decor->SetEnabled(false); }, "/Front/C"},
      {"the front canvas hidden", [&] { Object("/Front").SetActive(false); }, "/Back/A/B"},
  };
  std::vector<engine::RaycastResult> results;
  for (const Step& step : steps) {
    step.apply();
    engine::PointerEventData data(es);
    data.position = Vec2(270, 480);
    es->RaycastAll(data, results);
    ASSERT_FALSE(results.empty()) << step.change;
    EXPECT_EQ(results.front().gameObject->Path(), step.top) << step.change;
  }
}

// ---------------------------------------------------------------- clicks

constexpr const char* kButtonScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Log", "components": [{"type": "ClickLog"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Ok", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [200, 80]},
        {"type": "Image", "cornerRadius": 20},
        {"type": "Button", "onClick": [{"target": "/Log", "type": "ClickLog", "action": "Hit", "arg": 1},
                                       {"target": "/Log", "type": "ClickLog", "action": "Hit", "arg": 2}]}],
      "children": [{"name": "Label", "components": [
        {"type": "RectTransform", "sizeDelta": [100, 40]}, {"type": "Text", "text": "OK"}]}]},
     {"name": "Other", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -200], "sizeDelta": [200, 80]},
        {"type": "Image"}, {"type": "Button"}]}]}]})";

// Ok covers 170 to 370 by 440 to 520, and its centre lies on the label too.
constexpr Vec2 kOk{270, 480};
// At (360, 510) the point is off the label, which ends at 320 by 500, but still on the button. The
// rounded corner of radius 20 is centred at (350, 500), about 14 pixels away.
constexpr Vec2 kOkEdge{270 + 90, 480 + 30};
constexpr Vec2 kOther{270, 280};
constexpr Vec2 kEmpty{20, 900};

TEST_F(UiTest, AClickIsAPressAndAReleaseOnTheSameButton) {
  LoadScene(kButtonScene);
  Frames(1);
  int codeClicks = 0;
  ButtonAt("/Canvas/Ok").onClick.AddListener([&] { ++codeClicks; });
  struct Case {
    const char* name;
    Vec2 down, up;
    int clicks;
  };
  const Case cases[] = {
      {"same place", kOk, kOk, 1},
      {"label then edge", kOk, kOkEdge, 1},  // the label belongs to the button
      {"dragged off", kOk, kEmpty, 0},
      {"dragged on", kEmpty, kOk, 0},
      {"another button", kOther, kOk, 0},
  };
  for (const Case& c : cases) {
    // The one listener stays on the button for the whole test, so the counter starts again from 0
    // for each case.
    codeClicks = 0;
    Click(c.down, c.up);
    EXPECT_EQ(codeClicks, c.clicks) << c.name;
  }
  // Press and release within one frame still counts.
  codeClicks = 0;
  // No frame runs between the two calls, so the event system meets both in one update and must
  // still treat them as a press followed by a release.
  input().PointerDown(kOk);
  input().PointerUp(kOk);
  Frames(1);
  EXPECT_EQ(codeClicks, 1);
}

TEST_F(UiTest, SceneCallsRunFirstThenListenersInOrder) {
  LoadScene(kButtonScene);
  Frames(1);
  auto& ok = ButtonAt("/Canvas/Ok");
  // The scene file already supplies Hit with 1 and then 2. Both kinds of call write to the same
  // log, so the comparison shows the order across them as well as within each.
  ok.onClick.AddListener([] { CallLog().push_back("code1"); });
  ok.onClick.AddListener([] { CallLog().push_back("code2"); });
  Click(kOk, kOk);
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"scene1", "scene2", "code1", "code2"}));
}

// A listener may change the list it is called from: what it removes (itself too) stays alive
// until it returns, what it adds runs from the next invocation, and a copy of the event keeps
// listeners of its own.
TEST_F(UiTest, AListenerMayRemoveAndAddListenersWhileItRuns) {
  engine::SceneEvent event;
  std::vector<std::string> heard;
  const std::string name(40, 'x');  // a capture the listener reads after the list is cleared
  // It captures event by reference, to edit the list being run, and name by value, so the string
  // belongs to the listener. Clearing the list removes that listener while it runs, yet substr
  // must still read its forty characters and give "xxx".
  event.AddListener([&, name] {
    event.RemoveAllListeners();
    event.AddListener([&] { heard.push_back("added"); });
    heard.push_back(name.substr(0, 3));
  });
  // This one is in the list when Invoke starts, but the first listener removes it before its turn,
  // so it must not be heard.
  event.AddListener([&] { heard.push_back("removed"); });
  event.Invoke();
  EXPECT_EQ(heard, (std::vector<std::string>{"xxx"}));
  // At this point event holds just the "added" listener. Clearing event must not reach the copy:
  // copy.Invoke() adds the second entry to heard, and event.Invoke() adds nothing.
  engine::SceneEvent copy = event;
  event.RemoveAllListeners();
  copy.Invoke();
  event.Invoke();
  EXPECT_EQ(heard, (std::vector<std::string>{"xxx", "added"}));
  EXPECT_EQ(copy.listenerCount(), 1u);
}

TEST_F(UiTest, ButtonsThatCannotBeClicked) {
  struct Case {
    const char* name;
    void (*setUp)(engine::SceneObject& ok, engine::SceneObject& canvas);
  };
  const Case cases[] = {
      {"not interactable",
       [](engine::SceneObject& ok, engine::SceneObject&) {
         ok.GetComponent<engine::Button>()->SetInteractable(false);
       }},
      {"disabled component",
       [](engine::SceneObject& ok, engine::SceneObject&) {
         ok.GetComponent<engine::Button>()->SetEnabled(false);
       }},
      {"inactive object",
       [](engine::SceneObject& ok, engine::SceneObject&) { ok.SetActive(false); }},
      {"covered by a panel",
       [](engine::SceneObject&, engine::SceneObject& canvas) {
         // The panel is created after Ok under the same canvas, so it lies on top, and its Image
         // takes the ray over the full 540x960 screen. It has no Button, so the click has no
         // effect.
         auto& panel = canvas.scene().CreateObject("Panel", &canvas.node());
         panel.AddComponent<engine::RectTransform>()->sizeDelta = Vec2(540, 960);
         panel.AddComponent<engine::Image>();
       }},
  };
  for (const Case& c : cases) {
    // A fresh scene undoes the previous case's change. Otherwise a button switched off earlier
    // would stay off, and later cases would pass for the wrong reason.
    LoadScene(kButtonScene);
    Frames(1);
    CallLog().clear();
    c.setUp(Object("/Canvas/Ok"), Object("/Canvas"));
    Click(kOk, kOk);
    EXPECT_TRUE(CallLog().empty()) << c.name;
  }
}

TEST_F(UiTest, PressedAndDisabledLooks) {
  LoadScene(kButtonScene);
  Frames(1);
  auto& ok = ButtonAt("/Canvas/Ok");
  auto* image = Object("/Canvas/Ok").GetComponent<engine::Image>();
  EXPECT_EQ(image->drawColor(), ok.normalColor);
  input().PointerDown(kOk);
  Frames(1);
  EXPECT_TRUE(ok.isPressed());
  EXPECT_EQ(image->drawColor(), ok.pressedColor);
  input().PointerUp(kOk);
  Frames(1);
  EXPECT_EQ(image->drawColor(), ok.normalColor);
  ok.SetInteractable(false);
  Frames(1);
  EXPECT_EQ(image->drawColor(), ok.disabledColor);
  // A press on a button that cannot be clicked shows no pressed look.
  input().PointerDown(kOk);
  Frames(1);
  EXPECT_FALSE(ok.isPressed());
}

TEST_F(UiTest, PointerOverUiAndTheDrawList) {
  LoadScene(kButtonScene);
  Frames(1);
  auto* es = engine::EventSystem::current();
  input().PointerMove(kOk);
  Frames(1);
  EXPECT_TRUE(es->IsPointerOverGameObject());
  input().PointerMove(kEmpty);
  Frames(1);
  EXPECT_FALSE(es->IsPointerOverGameObject());

  engine::UiDrawList list;
  engine::CollectUiDrawList(scene(), list);
  ASSERT_EQ(list.items.size(), 3u);  // Ok image, its label, Other image, in draw order
  EXPECT_EQ(list.items[0].kind, engine::UiDrawItem::Kind::Image);
  EXPECT_EQ(list.items[1].kind, engine::UiDrawItem::Kind::Text);
  EXPECT_EQ(list.items[1].text->text, "OK");
  ExpectRect(list.items[0].rect, 170, 440, 200, 80, "ok image");
}

TEST_F(UiTest, SceneFileErrorsNameTheField) {
  EXPECT_THROW(LoadScene(R"({"objects": [{"name": "T", "components": [
    {"type": "Text", "alignment": "Middle"}]}]})"),
               engine::SceneLoadError);
  // The message matters here and not just the type, so the exception is caught by hand. FAIL
  // covers a load that does not throw, and an exception of another type passes on to GoogleTest,
  // which fails the test.
  try {
    LoadScene(R"({"objects": [{"name": "B", "components": [
      {"type": "Button", "onClick": [{"target": "/Nowhere", "type": "ClickLog", "action": "Hit", "arg": 1}]}]}]})");
    FAIL() << "an unresolved call target must not load";
  } catch (const engine::SceneLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("onClick"), std::string::npos) << e.what();
  }
}

}  // namespace
