#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/recording.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/line_marker.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/prediction.h"
#include "tests/gameplay/catch_fixture.h"

namespace gameplay_test {
namespace {

using Project::Scripts::MovableOnMouse;
using Project::Scripts::Prediction;
using Project::Scripts::PredictionObject;

// A prediction line's owner and one collider of the character, far off the line at first.
std::string PredictionLevel(float scale = 0.2f) {
  return R"({"name": "Enemy", "components": [{"type": "Prediction",
      "_defaultPrediction": "grey.json", "_greenPrediction": "green.json",
      "_predictionScale": )" +
         std::to_string(scale) + R"(}]},
    {"name": "Hand", "tag": "Player", "transform": {"position": [50, 0, 0]},
     "components": [{"type": "SphereCollider", "radius": 0.3}]},
    {"name": "Rock", "transform": {"position": [50, 0, 0]},
     "components": [{"type": "SphereCollider", "radius": 0.3}]},
    {"name": "Handle", "tag": "Player", "transform": {"position": [50, 0, 0]},
     "components": [{"type": "SphereCollider", "radius": 0.5},
                    {"type": "MovableOnMouse", "_ikObject": "/Hand"}]})";
}

// Lays the points along the Z axis, so a case can be read as plain depths.
std::vector<Vec3> Points(std::initializer_list<float> zs) {
  std::vector<Vec3> points;
  for (float z : zs) points.emplace_back(0, 0, z);
  return points;
}

class PredictionTest : public CatchFixture {
 protected:
  Prediction& Owner() { return Component<Prediction>("/Enemy"); }
  // The owner has to go through its first frame before the line is built. The time scale stays at
  // zero for the rest of the test, so waiting with GameSeconds would never end here.
  void Build(std::vector<Vec3> points) {
    LoadLevel(PredictionLevel());
    Frames(1);
    Owner().CreatePrediction(std::move(points));
    Frames(1);
    // The check runs on real time: it goes on while the game stands still.
    engine::Time::SetTimeScale(0.0f);
  }
  void HandAt(const Vec3& p) { Object("/Hand").node().SetPosition(p); }
  // The material every live sphere shows, or null when they differ.
  engine::MaterialPtr Shown() {
    // Comparing each live sphere with the one before it is enough to find a mixed line. Destroyed
    // spheres are skipped, and a line with none left also gives null.
    engine::MaterialPtr shown;
    bool first = true;
    for (const auto& sphere : Owner()._predictionObjects) {
      if (!sphere) continue;
      const auto& m = sphere->GetComponent<engine::MeshRenderer>()->material;
      if (!first && m != shown) return nullptr;
      shown = m;
      first = false;
    }
    return shown;
  }
  // Runs one frame first, so that a check sees the latest hand position. A line of mixed colours
  // fails the expectation and then reads as not green.
  bool Green() {
    Frames(1);
    const engine::MaterialPtr shown = Shown();
    EXPECT_TRUE(shown == Owner()._greenPrediction || shown == Owner()._defaultPrediction);
    return shown == Owner()._greenPrediction;
  }
};

TEST_F(PredictionTest, SpheresAreNamedLayeredTriggersOfOneAndAHalfMetreRadiusSize) {
  Build(Points({0, 1, 2}));
  engine::SceneObject* parent = scene().Find("/PREDICTION");
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(parent->node().childCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    engine::SceneObject& sphere = parent->node().GetChild(i)->sceneObject();
    EXPECT_EQ(sphere.name(), "Sphere" + std::to_string(i));
    EXPECT_EQ(sphere.layer(), 7);
    EXPECT_EQ(sphere.node().localScale(), Vec3(0.2f));
    // The capsule must stand in place of a sphere collider, not beside one.
    EXPECT_EQ(sphere.GetComponent<engine::SphereCollider>(), nullptr);
    auto* capsule = sphere.GetComponent<engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->isTrigger);
    EXPECT_EQ(capsule->direction, 2);
    EXPECT_NEAR(capsule->WorldRadius(), 1.2f, 1e-5f);
  }
  EXPECT_EQ(Shown(), Owner()._defaultPrediction);
}

TEST_F(PredictionTest, TurnsGreenAndBackPassByPassAndFiresTheHintOnce) {
  Build(Points({0, 1, 2, 3}));
  EXPECT_FALSE(Green());
  HandAt({0, 0, 1.5f});
  EXPECT_TRUE(Green());
  EXPECT_TRUE(Owner().green());
  ASSERT_EQ(heard.secondHints.size(), 1u);
  EXPECT_TRUE(heard.secondHints[0].record.Trigger);
  HandAt({3, 0, 1.5f});
  EXPECT_FALSE(Green());
  HandAt({0, 0.1f, 2.5f});
  EXPECT_TRUE(Green());
  EXPECT_EQ(heard.secondHints.size(), 1u);
}

struct ReachCase {
  const char* name;
  const char* collider;  // "/Hand" is tagged "Player", "/Rock" is not
  Vec3 at;
  bool green;
};

// Printed by name, so a case is listed the same in every build.
void PrintTo(const ReachCase& c, std::ostream* os) {
  *os << c.name;
}

class PredictionReach : public PredictionTest, public ::testing::WithParamInterface<ReachCase> {};

// Spheres at z = 0, 1, 2: each segment looks as far as the next sphere, not beyond the line.
TEST_P(PredictionReach, EachSegmentLooksAsFarAsTheNextSphere) {
  const ReachCase& c = GetParam();
  Build(Points({0, 1, 2}));
  Object(c.collider).node().SetPosition(c.at);
  EXPECT_EQ(Green(), c.green);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PredictionReach,
    ::testing::Values(ReachCase{"OnTheLine", "/Hand", {0, 0, 0.5f}, true},
                      ReachCase{"AtTheLastSphere", "/Hand", {0, 0, 2.2f}, true},
                      ReachCase{"BeyondTheLastSphere", "/Hand", {0, 0, 2.4f}, false},
                      ReachCase{"OnTheLastSegmentsExtension", "/Hand", {0, 0, 6}, false},
                      ReachCase{"BehindTheStart", "/Hand", {0, 0, -1}, false},
                      ReachCase{"NotTheCharacter", "/Rock", {0, 0, 0.5f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The handle is what the finger holds, not the character: on the line, even tagged like the
// body, it leaves the line white; the hand there turns it green.
TEST_F(PredictionTest, DragHandleOnTheLineLeavesItWhite) {
  LoadLevel(PredictionLevel());
  Frames(1);
  Object("/Handle").SetActive(true);  // shown, as during the pause
  Object("/Handle").node().SetPosition({0, 0, 1.6f});
  // A part of the handle, below it, is the finger's too.
  engine::SceneObject& grip = scene().CreateObject("Grip", &Object("/Handle").node());
  grip.SetTag("Player");
  grip.AddComponent<engine::SphereCollider>()->radius = 0.3f;
  grip.node().SetPosition({0, 0, 0.5f});
  Owner().CreatePrediction(Points({0, 1, 2}));
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  EXPECT_FALSE(Green());
  HandAt({0, 0, 0.5f});
  EXPECT_TRUE(Green());
}

// The marker is where the line passes the depth of the hands' targets (the handle's target is
// "/Hand" here), nearest the hands when the line passes it twice; it goes with the line.
TEST_F(PredictionTest, MarkerIsWhereTheLinePassesTheHandsDepth) {
  LoadLevel(PredictionLevel());
  Frames(1);
  EXPECT_FALSE(Owner().MarkerPoint());
  HandAt({1, 2, 1});
  Owner().CreatePrediction({{0, 0, 0}, {0, 1, 2}, {0, 2, 4}});
  auto marker = Owner().MarkerPoint();
  ASSERT_TRUE(marker);
  EXPECT_LT(glm::distance(*marker, Vec3(0, 0.5f, 1)), 1e-5f) << marker->y;

  // Out past the hands' depth and back: the crossing nearer the hands counts.
  HandAt({0, 5, 1});
  Owner().CreatePrediction({{0, 0, 0}, {0, 2, 2}, {0, 4, 0}, {0, 6, 2}});
  marker = Owner().MarkerPoint();
  ASSERT_TRUE(marker);
  EXPECT_LT(glm::distance(*marker, Vec3(0, 5, 1)), 1e-5f) << marker->y;

  // A line that stays in front of the hands has no marker.
  Owner().CreatePrediction({{0, 0, 3}, {0, 1, 4}});
  EXPECT_FALSE(Owner().MarkerPoint());

  Owner().CreatePrediction({{0, 0, 0}, {0, 0, 2}});
  EXPECT_TRUE(Owner().MarkerPoint());
  Bus().Fire(OnEnterSlowMo{false});
  EXPECT_FALSE(Owner().MarkerPoint());
  EXPECT_FALSE(Owner().green());
}

// The marker takes the handles that are in the scene at each line: one that came or went since
// the last line moves the next marker, hidden or shown; one made but on no object yet is none.
TEST_F(PredictionTest, MarkerSeesHandlesThatCameOrWentSinceTheLastLine) {
  LoadLevel(PredictionLevel() + R"(,
    {"name": "Far", "transform": {"position": [0, 0, 3]}})");
  Owner().ReserveSpheres(3);  // the kept line: showing it adds nothing to the scene
  Frames(1);
  HandAt({0, 0, 1});
  const auto markerDepth = [&] {
    Owner().CreatePrediction({{0, 0, 0}, {0, 2, 2}, {0, 4, 4}});
    const auto at = Owner().MarkerPoint();
    Bus().Fire(OnEnterSlowMo{false});
    Frames(1);
    return at ? at->z : -1.0f;
  };
  const auto addHandle = [&](engine::SceneObject& on) {
    on.AddComponent<MovableOnMouse>()->_ikObject = &Object("/Far").node();
  };
  std::unique_ptr<MovableOnMouse> stray;
  struct Step {
    const char* what;
    std::function<void()> change;
    float depth;  // the hands' mean depth: 1 for the level's handle alone, 2 with a second
  };
  const Step steps[] = {
      {"the first line", [] {}, 1.0f},
      {"a handle on a new object", [&] { addHandle(scene().CreateObject("Second")); }, 2.0f},
      {"its object destroyed",
       [&] {
         engine::Destroy(Object("/Second"));
         Frames(1);
       },
       1.0f},
      {"a handle added to a hidden object",
       [&] {
         Object("/Rock").SetActive(false);
         addHandle(Object("/Rock"));
       },
       2.0f},
      {"that handle alone destroyed",
       [&] {
         engine::Destroy(*Object("/Rock").GetComponent<MovableOnMouse>());
         Frames(1);
       },
       1.0f},
      {"the handles reordered", [&] { Object("/Handle").node().SetSiblingIndex(0); }, 1.0f},
      {"a handle on no object", [&] { stray = std::make_unique<MovableOnMouse>(); }, 1.0f},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_NEAR(markerDepth(), step.depth, 1e-5f) << step.what;
  }
}

TEST_F(PredictionTest, SegmentsAtADestroyedSphereOrOfNoLengthAreSkipped) {
  // The repeated 1 makes segment 1-2 zero long, so it has no direction to look along.
  Build(Points({0, 1, 1, 2, 3}));
  HandAt({0, 0, 0.5f});
  EXPECT_TRUE(Green());
  engine::Destroy(Owner()._predictionObjects[1]->sceneObject());
  // Destruction shows after a frame. The entry then reads as null but keeps its place in the list,
  // so the indices of the other spheres do not shift.
  Frames(1);
  ASSERT_FALSE(Owner()._predictionObjects[1]);
  // Only segments 0-1 and 1-2 reached the hand from behind it; the rest start past it.
  EXPECT_FALSE(Green());
  // Segment 2-3 runs from z = 1 towards 2 and touches neither the destroyed sphere nor the zero
  // length, so it alone can still find the hand here.
  HandAt({0, 0, 2.5f});
  EXPECT_TRUE(Green());
}

// The record carrying true leaves the line alone; the one carrying false clears it. The hand is
// put on the old line afterwards, so a check still running would fire a hint.
TEST_F(PredictionTest, EndOfThePauseRemovesTheSpheresAndStopsTheCheck) {
  Build(Points({0, 1, 2}));
  Bus().Fire(OnEnterSlowMo{true});
  EXPECT_EQ(Owner()._predictionObjects.size(), 3u);
  Bus().Fire(OnEnterSlowMo{false});
  Frames(1);
  engine::SceneObject* parent = scene().Find("/PREDICTION");
  ASSERT_NE(parent, nullptr);  // the parent stays, empty
  EXPECT_EQ(parent->node().childCount(), 0u);
  // A second pause finds neither spheres nor a check running.
  Bus().Fire(OnEnterSlowMo{true});
  HandAt({0, 0, 0.5f});
  Frames(5);
  EXPECT_TRUE(heard.secondHints.empty());
}

// The two lines run in opposite directions from the origin, so the hand at 0.5 meets only the
// first and at -0.5 only the second. Going back to 0.5 adds no third hint, because the first line
// has already fired its own.
TEST_F(PredictionTest, EachEnemysLineFiresTheHintOnceSoALevelCanFireItTwice) {
  LoadLevel(PredictionLevel() + R"(, {"name": "Enemy2", "components": [{"type": "Prediction",
      "_defaultPrediction": "grey.json", "_greenPrediction": "green.json",
      "_predictionScale": 0.2}]})");
  Frames(1);
  Owner().CreatePrediction(Points({0, 1, 2}));
  Component<Prediction>("/Enemy2").CreatePrediction(Points({0, -1, -2}));
  Frames(1);
  HandAt({0, 0, 0.5f});
  Frames(3);
  EXPECT_EQ(heard.secondHints.size(), 1u);
  HandAt({0, 0, -0.5f});
  Frames(3);
  HandAt({0, 0, 0.5f});
  Frames(3);
  EXPECT_EQ(heard.secondHints.size(), 2u);
}

// A line kept ready: made at the end of the level's first frame, after the frame's start state
// is taken (the recorder's digest) so that state reads as without it; shown, hidden and shown
// again with the same objects, making nothing new.
class PooledLine : public PredictionTest {
 protected:
  void SetUp() override {
    LoadLevel(PredictionLevel());
    Owner().ReserveSpheres(4);
    auto& tap = engine().Module<engine::FrameTap>();
    tap.sceneStarted = [this](std::uint64_t) { madeAtStart = scene().Find("/PREDICTION"); };
    Frames(1);
    tap.sceneStarted = nullptr;
    objects = scene().objectCount();
  }
  std::vector<PredictionObject*> Kept() {
    std::vector<PredictionObject*> out;
    for (const auto& sphere : Owner()._predictionObjects) out.push_back(sphere.Get());
    return out;
  }
  engine::SceneObject* madeAtStart = nullptr;
  std::size_t objects = 0;
};

TEST_F(PooledLine, ShowsTheKeptSpheresEachPauseAndMakesNothing) {
  EXPECT_EQ(madeAtStart, nullptr) << "the level's start state holds the kept line";
  engine::SceneObject* parent = scene().Find("/PREDICTION");
  ASSERT_NE(parent, nullptr);
  EXPECT_FALSE(parent->activeSelf());
  ASSERT_EQ(parent->node().childCount(), 4u);

  Owner().CreatePrediction(Points({0, 1, 2}));
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  EXPECT_EQ(scene().objectCount(), objects);
  EXPECT_TRUE(parent->activeSelf());
  const std::vector<PredictionObject*> first = Kept();
  ASSERT_EQ(first.size(), 3u);
  for (std::size_t i = 0; i < 4; ++i) {
    engine::SceneObject& sphere = parent->node().GetChild(i)->sceneObject();
    EXPECT_EQ(sphere.name(), "Sphere" + std::to_string(i));
    EXPECT_EQ(sphere.activeSelf(), i < 3) << i;
    if (i == 3) continue;
    EXPECT_EQ(&sphere, &first[i]->sceneObject());
    EXPECT_EQ(sphere.layer(), 7);
    EXPECT_EQ(sphere.node().position(), Vec3(0, 0, static_cast<float>(i)));
    EXPECT_EQ(sphere.node().localScale(), Vec3(0.2f));
    EXPECT_EQ(sphere.GetComponent<engine::SphereCollider>(), nullptr);
    auto* capsule = sphere.GetComponent<engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_TRUE(capsule->isTrigger);
    EXPECT_NEAR(capsule->WorldRadius(), 1.2f, 1e-5f);
  }
  HandAt({0, 0, 0.5f});
  EXPECT_TRUE(Green());
  ASSERT_TRUE(Owner().MarkerPoint());

  Bus().Fire(OnEnterSlowMo{false});
  Frames(1);
  EXPECT_FALSE(parent->activeSelf()) << "hidden with the pause";
  EXPECT_TRUE(Owner()._predictionObjects.empty());
  EXPECT_FALSE(Owner().MarkerPoint());
  EXPECT_EQ(scene().objectCount(), objects);

  // The next line shows the same spheres where it runs, white again however the last one ended.
  Owner().CreatePrediction(Points({5, 6, 7, 8}));
  EXPECT_EQ(scene().objectCount(), objects);
  const std::vector<PredictionObject*> second = Kept();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
  EXPECT_EQ(second[3]->node().position(), Vec3(0, 0, 8));
  EXPECT_EQ(Shown(), Owner()._defaultPrediction);
  EXPECT_EQ(scene().roots().back(), &parent->node()) << "last among the roots, as a new line";
}

struct FreshCase {
  const char* name;
  int spheres;        // of the line asked for
  bool showingOne;    // while the kept line shows
  bool oneDestroyed;  // a kept sphere destroyed by something else
};

void PrintTo(const FreshCase& c, std::ostream* os) {
  *os << c.name;
}

class PooledLineFresh : public PooledLine, public ::testing::WithParamInterface<FreshCase> {};

// What the kept line cannot show is made fresh, as a line without one is; the end of the pause
// removes it and hides the kept one.
TEST_P(PooledLineFresh, IsMadeAfreshAndRemovedAtTheEnd) {
  const FreshCase& c = GetParam();
  if (c.showingOne) Owner().CreatePrediction(Points({0, 1}));
  if (c.oneDestroyed) {
    engine::Destroy(scene().Find("/PREDICTION")->node().GetChild(1)->sceneObject());
    Frames(1);
  }
  const std::size_t before = scene().objectCount();
  const std::size_t shownBefore = Owner()._predictionObjects.size();
  std::vector<Vec3> points;
  for (int i = 0; i < c.spheres; ++i) points.emplace_back(0, 1, static_cast<float>(i));
  Owner().CreatePrediction(points);
  EXPECT_EQ(scene().objectCount(), before + 1 + static_cast<std::size_t>(c.spheres));
  ASSERT_EQ(Owner()._predictionObjects.size(), shownBefore + static_cast<std::size_t>(c.spheres));
  const PredictionObject* last = Owner()._predictionObjects.back().Get();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->sceneObject().name(), "Sphere" + std::to_string(c.spheres - 1));
  EXPECT_TRUE(last->sceneObject().activeInHierarchy());

  Bus().Fire(OnEnterSlowMo{false});
  Frames(1);
  EXPECT_EQ(scene().objectCount(), before + 1) << "its parent stays, empty";
  EXPECT_FALSE(scene().Find("/PREDICTION")->activeSelf()) << "the kept line is hidden";
  EXPECT_TRUE(Owner()._predictionObjects.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PooledLineFresh,
                         ::testing::Values(FreshCase{"LongerThanKept", 5, false, false},
                                           FreshCase{"WhileTheKeptOneShows", 3, true, false},
                                           FreshCase{"AKeptSphereDestroyed", 3, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PredictionTest, ScaleOfZeroOrBelowBuildsNothing) {
  for (float scale : {0.0f, -0.5f}) {
    LoadLevel(PredictionLevel(scale));
    Frames(1);
    // Created inside the loop and after loading, so each scale has to produce its own error when
    // the line is requested.
    engine::LogCapture log;
    Owner().CreatePrediction(Points({0, 1, 2}));
    Frames(1);
    EXPECT_EQ(scene().Find("/PREDICTION"), nullptr) << scale;
    EXPECT_TRUE(Owner()._predictionObjects.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_predictionScale")) << scale;
  }
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

// A camera looking along +Z, a line's owner, a hand with its drag handle's target at depth 1, and
// a canvas (twice the test screen) with the ring that marks the line.
std::string MarkedLineLevel(bool withCount = false) {
  return R"({"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
     "components": [{"type": "Camera"}]},
    )" + PredictionLevel() +
         R"(,
    {"name": "Target", "transform": {"position": [0, 0, 1]}},
    {"name": "Grip", "components": [{"type": "MovableOnMouse", "_ikObject": "/Target"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "referenceResolution": [1080, 1920]}],
     "children": [{"name": "Markers", "components": [{"type": "RectTransform"},
        {"type": "LineMarker", "_rings": ["/Canvas/Markers/Ring:RectTransform"])" +
         std::string(withCount ? R"(, "_count": "/Canvas/Count:Text")" : "") + R"(}],
       "children": [{"name": "Ring", "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0]},
         {"type": "Image", "ringWidth": 10}],
         "children": [{"name": "Face", "components": [{"type": "RectTransform"},
                                                        {"type": "Image"}]}]}]},
       {"name": "Count", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]})";
}

// During the pause a ring stands where the line passes the hands' depth, drawn over the place on
// screen; it turns green with the line and goes when the pause ends.
TEST_F(PredictionTest, RingMarksWhereTheHandMustBeAndTurnsGreenWithTheLine) {
  LoadLevel(MarkedLineLevel());
  Frames(1);
  HandAt({50, 0, 1});  // the other handle's target at the same depth
  Owner().CreatePrediction({{0, 2, -1}, {0, 1, 0}, {0, 0, 1}, {0, -1, 2}});
  Frames(1);
  engine::SceneObject& ring = Object("/Canvas/Markers/Ring");
  EXPECT_FALSE(ring.activeSelf()) << "shown before the pause";

  Bus().Fire(OnEnterSlowMo{true});
  Frames(1);
  ASSERT_TRUE(ring.activeSelf());
  const Vec3 screen = engine::Camera::main()->WorldToScreenPoint(Vec3(0, 0, 1));
  const auto& rect = *ring.GetComponent<engine::RectTransform>();
  // Anchored at the canvas's corner, in canvas units: twice the pixels at 540×960.
  EXPECT_NEAR(rect.anchoredPosition.x, screen.x * 2.0f, 0.01f);
  EXPECT_NEAR(rect.anchoredPosition.y, screen.y * 2.0f, 0.01f);
  const auto& face = *Object("/Canvas/Markers/Ring/Face").GetComponent<engine::Image>();
  const auto& marker = Component<Project::Scripts::LineMarker>("/Canvas/Markers");
  EXPECT_EQ(face.color, marker._color);

  HandAt({0, 0.5f, 0.5f});
  Frames(2);
  EXPECT_EQ(face.color, marker._greenColor);
  HandAt({50, 0, 0});
  Frames(2);
  EXPECT_EQ(face.color, marker._color);

  Bus().Fire(OnEnterSlowMo{false});
  Frames(1);
  EXPECT_FALSE(ring.activeSelf());
}

// With two lines, a count beside the continue button says how many are covered.
TEST_F(PredictionTest, TwoLinesShowHowManyAreCovered) {
  LoadLevel(MarkedLineLevel(true) + R"(, {"name": "Enemy2", "components": [{"type": "Prediction",
      "_defaultPrediction": "grey.json", "_greenPrediction": "green.json",
      "_predictionScale": 0.2}]})");
  Frames(1);
  Owner().CreatePrediction(Points({0, 1, 2}));
  Component<Prediction>("/Enemy2").CreatePrediction(Points({0, -1, -2}));
  Frames(1);
  engine::SceneObject& count = Object("/Canvas/Count");
  EXPECT_FALSE(count.activeSelf());
  Bus().Fire(OnEnterSlowMo{true});
  Frames(2);
  EXPECT_FALSE(count.activeSelf()) << "shown before CONTINUE";
  HandAt({0, 0, 0.5f});
  Frames(2);
  ASSERT_TRUE(count.activeSelf());
  EXPECT_EQ(count.GetComponent<engine::Text>()->text, "1 / 2");
  HandAt({50, 0, 0});
  Frames(2);
  EXPECT_TRUE(count.activeSelf()) << "CONTINUE stays, and so does the count";
  EXPECT_EQ(count.GetComponent<engine::Text>()->text, "0 / 2");
  Bus().Fire(OnEnterSlowMo{false});
  Frames(1);
  EXPECT_FALSE(count.activeSelf());
}

}  // namespace
}  // namespace gameplay_test
