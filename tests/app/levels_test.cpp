// Every shipped level, as a table: it validates clean, and for a sample of seeds its throws end in
// their goal areas, the freeze comes while each ball is still on its way with its line on screen
// and not yet green, each line passes within an arm's reach of its own hand, and a finger that
// drags each hand onto its line and presses CONTINUE wins the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/level_trial.h"
#include "engine/core/engine.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/colliders.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/area_hit.h"
#include "gameplay/ball_controller.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/enemy.h"
#include "gameplay/level_guides.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/prediction.h"
#include "services/ui/progress/level_progress_feed.h"
#include "tests/app/game_fixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;

const std::filesystem::path kAssets = FC_ASSETS_DIR;

std::string Shown(const Vec3& v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

// One arm of the character: where it hangs from, how far from there the line may pass and still
// meet the hand (the arm stretched, plus the hand's own collider: the ball's size does not count,
// since the line turns green only where the hand itself covers it), and its drag handle.
struct Arm {
  std::string side;
  engine::SceneObject* shoulder = nullptr;
  engine::SceneObject* handle = nullptr;
  float reach = 0.0f;
};

class LevelsTest : public test::GameFixture {
 protected:
  void Start(int buildIndex, std::uint64_t seed) {
    Restart(ShippedBuildList(), seed);
    engine_->SetInputSource(&input_);
    engine_->LoadFirstScene(buildIndex);
  }

  template <class F>
  bool Until(F&& ready, int frames = 1200) {
    for (int i = 0; i < frames; ++i) {
      if (ready()) return true;
      engine_->Step();
    }
    return ready();
  }

  engine::SceneObject* Find(const std::string& path) { return engine_->activeScene()->Find(path); }

  Vec2 Screen() const {
    return {static_cast<float>(engine_->screenWidth()),
            static_cast<float>(engine_->screenHeight())};
  }
  static Vec2 OnScreen(const Vec3& world) {
    const Vec3 p = engine::Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  bool Inside(Vec2 p) const {
    return p.x >= 0.0f && p.y >= 0.0f && p.x <= Screen().x && p.y <= Screen().y;
  }

  void Tap(Vec2 at) {
    input_.Tap(at);
    engine_->Run(2);
  }

  Arm MakeArm(const std::string& side) {
    Arm arm{side};
    const std::string upper = "/Character/Hips/UpperArm." + side;
    arm.shoulder = Find(upper);
    arm.handle = Find("/Character/Targets/HandTarget." + side + "/Handle");
    engine::SceneObject* fore = Find(upper + "/ForeArm." + side);
    engine::SceneObject* hand = Find(upper + "/ForeArm." + side + "/Hand." + side);
    if (!arm.shoulder || !arm.handle || !fore || !hand) return arm;
    const auto* grip = hand->GetComponent<engine::SphereCollider>();
    arm.reach = glm::distance(arm.shoulder->node().position(), fore->node().position()) +
                glm::distance(fore->node().position(), hand->node().position()) +
                (grip ? grip->radius * hand->node().lossyScale().x : 0.0f);
    return arm;
  }

  bool AnyLineGreen() {
    for (auto* s : engine::FindObjectsOfType<Project::Scripts::PredictionObject>()) {
      const auto* r = s->GetComponent<engine::MeshRenderer>();
      bool isDefault = false;
      for (auto* p : engine::FindObjectsOfType<Project::Scripts::Prediction>()) {
        isDefault = isDefault || r->material == p->_defaultPrediction;
      }
      if (!isDefault) return true;
    }
    return false;
  }

  // Presses the handle, drags it by `world` (x and y) through the drag's own scale, lets go.
  void DragHandle(const engine::SceneObject& handle, Vec3 world, float power) {
    const Vec2 press = OnScreen(handle.node().position());
    const Vec2 by(world.x * Screen().x / power, world.y * Screen().y / power);
    input_.PointerDown(press);
    engine_->Step();
    for (int i = 1; i <= 12; ++i) {
      input_.PointerMove(press + by * (static_cast<float>(i) / 12.0f));
      engine_->Step();
    }
    input_.PointerUp(press + by);
    engine_->Step();
  }
};

// The same judgement as `freezecatch validate`: the loader's checks, then each level played over
// the judged seeds by a finger that drags each hand onto its line and presses CONTINUE.
TEST(ShippedLevels, EveryLevelIsCleanFairAndWinnable) {
  app::RegisterAllTypes();
  const auto build = engine::ReadBuildList(kAssets / "scenes" / "build.json");
  ASSERT_GE(build.size(), 17u) << "the first scene and sixteen levels";
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  for (int index = 1; index < static_cast<int>(build.size()); ++index) {
    const std::string& file = build[static_cast<std::size_t>(index)];
    SCOPED_TRACE(file);
    const auto report = app::JudgeLevel(loader, file);
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
  }
}

}  // namespace

// The progress record for the start screen: the share of the build's levels reached, full in the
// random phase after the last one, hidden (with no division) in a build without levels.
TEST(LevelProgressFeed, RecordsTheWayThroughTheLevels) {
  const struct {
    int currentScene, levels, shown;
    bool active;
    float proc;
    int next;
  } cases[] = {
      {1, 8, 1, true, 0.125f, 2},  // the first level
      {8, 8, 8, true, 1.0f, 9},    // the last level
      {9, 8, 12, true, 1.0f, 13},  // past the last: levels drawn at random
      {0, 8, 1, true, 0.125f, 2},  // a stored index below the levels counts as the first
      {1, 0, 1, false, 0.0f, 2},   // no levels at all
      {3, 8, INT_MAX, true, 0.375f, INT_MAX},  // a count at its end stays there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentScene) + "/" + std::to_string(c.levels));
    const auto data = Template::Scripts::UI::Progress::LevelProgressFeed::Progress(
        c.currentScene, c.levels, c.shown);
    EXPECT_EQ(data.IsActiveView, c.active);
    EXPECT_FLOAT_EQ(data.ProgressProc, c.proc);
    EXPECT_EQ(data.CurrentLevel, c.shown);
    EXPECT_EQ(data.NextLevel, c.next);
  }
}

// Level 1 teaches: its start screen shows the way through the levels, and at the first freeze
// the tutorial hand taps on the right hand's handle, then on the ring once a handle is held,
// until the line first turns green.
TEST_F(LevelsTest, LevelOneShowsTheWayAndTheHandToDrag) {
  Start(1, 7);
  ASSERT_TRUE(Until([&] {
    auto* prompt = Find("/Meta/Canvas/TapToStart");
    return prompt && prompt->activeInHierarchy();
  }));
  engine::SceneObject* panel = Find("/Meta/Canvas/TapToStart/Progress");
  ASSERT_TRUE(panel && panel->activeInHierarchy());
  const auto text = [&](const std::string& path) {
    return Find("/Meta/Canvas/TapToStart/Progress/" + path)->GetComponent<engine::Text>()->text;
  };
  EXPECT_EQ(text("Current/Number"), "1");
  EXPECT_EQ(text("Next/Number"), "2");
  const float levels = static_cast<float>(engine_->sceneCount() - 1);
  const float track = Find("/Meta/Canvas/TapToStart/Progress/Track")
                          ->GetComponent<engine::RectTransform>()
                          ->sizeDelta.x;
  EXPECT_FLOAT_EQ(Find("/Meta/Canvas/TapToStart/Progress/Fill")
                      ->GetComponent<engine::RectTransform>()
                      ->sizeDelta.x,
                  track / levels);

  engine::SceneObject* hand = Find("/GameplayUI/TutorialHand");
  ASSERT_TRUE(hand);
  EXPECT_FALSE(hand->activeInHierarchy());
  Tap(Screen() * 0.5f);
  EXPECT_FALSE(panel->activeInHierarchy());

  engine::SceneObject* handle = Find("/Character/Targets/HandTarget.R/Handle");
  ASSERT_TRUE(Until([&] { return handle->activeInHierarchy(); }));
  ASSERT_TRUE(hand->activeInHierarchy());
  hand->GetComponentInParent<engine::Canvas>()->Layout();
  const Vec2 at = OnScreen(handle->node().position());
  const Vec2 shown(hand->node().position());
  EXPECT_NEAR(shown.x, at.x, 1.0f);
  EXPECT_NEAR(shown.y, at.y, 1.0f);
  // Time stands still, yet the hand starts tapping half a second later.
  engine_->Run(25);
  EXPECT_FALSE(Find("/GameplayUI/TutorialHand/Tap")->activeSelf());
  engine_->Run(10);
  EXPECT_TRUE(Find("/GameplayUI/TutorialHand/Tap")->activeSelf());
  const Vec3 pulse = Find("/GameplayUI/TutorialHand/Tap/Pulse")->node().localScale();
  engine_->Run(10);
  EXPECT_NE(Find("/GameplayUI/TutorialHand/Tap/Pulse")->node().localScale(), pulse)
      << "the tap does not play while time stands still";

  // Once a handle is held, the hand points at the ring where the hand must go.
  const float power =
      Find("/Level")->GetComponent<Project::Scripts::DragableHandler>()->PowerToDrag;
  DragHandle(*handle, Vec3(0.1f, 0.0f, 0.0f), power);
  ASSERT_TRUE(hand->activeInHierarchy()) << "the hand left before the line turned green";
  const auto* line = engine::FindObjectsOfType<Project::Scripts::Prediction>().front();
  ASSERT_TRUE(line->MarkerPoint());
  hand->GetComponentInParent<engine::Canvas>()->Layout();
  const Vec2 ring = OnScreen(*line->MarkerPoint());
  EXPECT_NEAR(hand->node().position().x, ring.x, 1.0f);
  EXPECT_NEAR(hand->node().position().y, ring.y, 1.0f);

  // The hand on the ring turns the line green, and the lesson is over.
  DragHandle(*handle, *line->MarkerPoint() - handle->node().position(), power);
  engine_->Run(2);
  ASSERT_TRUE(line->green());
  EXPECT_FALSE(hand->activeInHierarchy());
  DragHandle(*handle, Vec3(-0.3f, 0.0f, 0.0f), power);
  DragHandle(*handle, Vec3(0.3f, 0.0f, 0.0f), power);
  EXPECT_FALSE(hand->activeInHierarchy()) << "the hand teaches once";
}

namespace {

// Where each arm's hand can be during the pause, every 8 px of a 540×960 screen: the points of
// the hands' plane within the arm's reach that a finger could put the hand on.
struct HandSpot {
  std::size_t arm;  // 0 right, 1 left
  Vec3 at;
};

class GreenPromise : public LevelsTest {
 protected:
  // Plays the level up to its pause: every ball in flight with its line drawn.
  bool Freeze(int index, std::uint64_t seed) {
    Start(index, seed);
    if (!Until([&] {
          auto* prompt = Find("/Meta/Canvas/TapToStart");
          return prompt && prompt->activeInHierarchy();
        })) {
      return false;
    }
    Tap(Screen() * 0.5f);
    const auto enemies = engine::FindObjectsOfType<Project::Scripts::Enemy>();
    const bool frozen = Until([&] {
      return engine::Time::timeScale() == 0.0f &&
             std::all_of(enemies.begin(), enemies.end(),
                         [](auto* e) { return e->_tween.IsActive(); });
    });
    engine_->Run(2);
    return frozen && !enemies.empty();
  }

  engine::Node& Target(std::size_t arm) {
    return Find(std::string("/Character/Targets/HandTarget.") + (arm == 0 ? "R" : "L"))->node();
  }

  std::vector<HandSpot> Spots() {
    std::vector<HandSpot> spots;
    const engine::Camera& camera = *engine::Camera::main();
    for (std::size_t a = 0; a < 2; ++a) {
      const Arm arm = MakeArm(a == 0 ? "R" : "L");
      const float depth = Target(a).position().z;
      for (float y = 4.0f; y < Screen().y; y += 8.0f) {
        for (float x = 4.0f; x < Screen().x; x += 8.0f) {
          const engine::Ray ray = camera.ScreenPointToRay(Vec2(x, y));
          if (std::abs(ray.direction.z) < 1e-6f) continue;
          const float t = (depth - ray.origin.z) / ray.direction.z;
          if (t <= 0.0f) continue;
          const Vec3 at = ray.GetPoint(t);
          if (glm::distance(at, arm.shoulder->node().position()) <= arm.reach) {
            spots.push_back({a, at});
          }
        }
      }
    }
    return spots;
  }
};

// A green line is a promise: wherever in its reach the hand turns a line green, continuing the
// level brings that line's ball to the character. Every shipped level, every hand position on
// an 8 px grid, each green one played on.
TEST_F(GreenPromise, EveryGreenHandPositionEndsInACatch) {
  const auto build = engine::ReadBuildList(kAssets / "scenes" / "build.json");
  constexpr std::uint64_t kSeed = 7;
  int greenSpots = 0;
  int broken = 0;
  for (int index = 1; index < static_cast<int>(build.size()); ++index) {
    SCOPED_TRACE(build[static_cast<std::size_t>(index)]);
    ASSERT_TRUE(Freeze(index, kSeed));
    // Which spots turn which line green, found in one pause.
    struct Green {
      HandSpot spot;
      std::size_t line;
    };
    std::vector<Green> greens;
    const auto lines = engine::FindObjectsOfType<Project::Scripts::Prediction>();
    const std::vector<HandSpot> spots = Spots();
    for (std::size_t a = 0; a < 2; ++a) {
      const Vec3 rest = Target(a).position();
      for (const HandSpot& spot : spots) {
        if (spot.arm != a) continue;
        Target(a).SetPosition(spot.at);
        engine_->Run(2);
        for (std::size_t l = 0; l < lines.size(); ++l) {
          if (lines[l]->green()) greens.push_back({spot, l});
        }
      }
      Target(a).SetPosition(rest);
      engine_->Run(2);
    }
    greenSpots += static_cast<int>(greens.size());

    int levelBroken = 0;
    for (const Green& g : greens) {
      ASSERT_TRUE(Freeze(index, kSeed));
      const auto now = engine::FindObjectsOfType<Project::Scripts::Prediction>();
      ASSERT_EQ(now.size(), lines.size());
      Target(g.spot.arm).SetPosition(g.spot.at);
      engine_->Run(2);
      ASSERT_TRUE(now[g.line]->green());
      auto* enemy = now[g.line]->GetComponent<Project::Scripts::Enemy>();
      ASSERT_TRUE(enemy && enemy->Ball);
      const engine::Ref<Project::Scripts::BallController> ball(
          enemy->Ball->sceneObject().GetComponent<Project::Scripts::BallController>());
      const engine::Ref<engine::Collider> collider(
          enemy->Ball->sceneObject().GetComponent<engine::Collider>());
      // The other balls leave the level: an unblocked one would lose it first, and the ragdoll
      // would take the hand away before this ball arrives.
      for (std::size_t l = 0; l < now.size(); ++l) {
        auto* other = now[l]->GetComponent<Project::Scripts::Enemy>();
        if (l != g.line && other && other->Ball) other->Ball->sceneObject().SetActive(false);
      }
      const auto go = test::ShownButton("CONTINUE");
      ASSERT_TRUE(go);
      Tap(*go);
      // Caught: the ball's controller is gone; at the goal: its collider is.
      ASSERT_TRUE(Until([&] { return !ball || !collider; }, 1200));
      if (ball) {
        ++levelBroken;
        ADD_FAILURE() << "green at " << Shown(g.spot.at) << " (arm " << g.spot.arm
                      << ") but the ball reached the goal";
      }
    }
    broken += levelBroken;
    std::printf("green promise: %s: %zu green spots, %d without a catch\n",
                build[static_cast<std::size_t>(index)].c_str(), greens.size(), levelBroken);
  }
  std::printf("green promise: %d green spots, %d without a catch\n", greenSpots, broken);
  EXPECT_GT(greenSpots, 0);
}

}  // namespace

namespace {

engine::Rect Around(const std::vector<Vec2>& points) {
  Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  for (const Vec2& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
  return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

std::string Shown(const engine::Rect& r) {
  std::ostringstream s;
  s << "[" << r.x << ", " << r.y << " " << r.width << "x" << r.height << "]";
  return s.str();
}

// At the pause of every level, on the 540×960 screen: each drag handle is at least 44 px across
// where a finger can take it, and the hints leave the goal areas and the rings free.
TEST_F(GreenPromise, AtThePauseHandlesAreEasyToTakeAndHintsCoverNothingThatCounts) {
  const auto build = engine::ReadBuildList(kAssets / "scenes" / "build.json");
  ASSERT_EQ(Screen(), Vec2(540, 960));
  for (int index = 1; index < static_cast<int>(build.size()); ++index) {
    const std::string& file = build[static_cast<std::size_t>(index)];
    SCOPED_TRACE(file);
    ASSERT_TRUE(Freeze(index, 7));
    const engine::Camera& camera = *engine::Camera::main();
    const Vec3 right = camera.node().right();
    for (std::size_t a = 0; a < 2; ++a) {
      const engine::SceneObject& handle = Target(a).GetChild(0)->sceneObject();
      const auto* grab = handle.GetComponent<engine::SphereCollider>();
      ASSERT_TRUE(grab);
      const float radius = grab->radius * handle.node().lossyScale().x;
      const Vec2 centre = OnScreen(handle.node().position());
      const float across =
          2.0f * glm::distance(OnScreen(handle.node().position() + right * radius), centre);
      std::printf("grab area: %s: %s hand %.1f px across\n", file.c_str(),
                  a == 0 ? "right" : "left", across);
      EXPECT_GE(across, 44.0f) << (a == 0 ? "right" : "left") << " handle";
    }

    // The hint's whole rectangle, wider than its words.
    engine::SceneObject* hint = Find("/GameplayUI/Hint");
    ASSERT_TRUE(hint && hint->activeInHierarchy());
    hint->GetComponentInParent<engine::Canvas>()->Layout();
    const engine::Rect words = hint->GetComponent<engine::RectTransform>()->ScreenRect();
    for (auto* area : engine::FindObjectsOfType<Project::Scripts::AreaHit>()) {
      const Vec3 c = area->node().position();
      const Vec3 h = area->GetAbsVal();
      const engine::Rect goal =
          Around({OnScreen(c + Vec3(-h.x, -h.y, 0)), OnScreen(c + Vec3(h.x, -h.y, 0)),
                  OnScreen(c + Vec3(-h.x, h.y, 0)), OnScreen(c + Vec3(h.x, h.y, 0))});
      EXPECT_FALSE(Overlap(words, goal))
          << "the hint " << Shown(words) << " covers the goal " << Shown(goal);
    }
    for (const char* ring : {"Marker0", "Marker1", "Marker2"}) {
      engine::SceneObject* marker = Find(std::string("/GameplayUI/Markers/") + ring);
      if (!marker || !marker->activeInHierarchy()) continue;
      const engine::Rect shown = marker->GetComponent<engine::RectTransform>()->ScreenRect();
      EXPECT_FALSE(Overlap(words, shown))
          << "the hint " << Shown(words) << " covers the ring " << Shown(shown);
    }
  }
}

}  // namespace

namespace {

// After a won level's finish flight, with the result panel up, the camera shows the character
// standing above the panel: its head projects on screen, clear above the panel's top edge.
TEST_F(GreenPromise, TheResultCameraFramesTheCharacterAboveThePanel) {
  const auto build = engine::ReadBuildList(kAssets / "scenes" / "build.json");
  for (int index = 1; index < static_cast<int>(build.size()); ++index) {
    const std::string& file = build[static_cast<std::size_t>(index)];
    SCOPED_TRACE(file);
    ASSERT_TRUE(Freeze(index, 7));
    // Each line gets the free hand nearest its ring; the hand goes onto the ring.
    std::vector<bool> used(2, false);
    for (auto* line : engine::FindObjectsOfType<Project::Scripts::Prediction>()) {
      const auto ring = line->MarkerPoint();
      ASSERT_TRUE(ring);
      // Two lines that meet where a hand already is are blocked by it (three enemies).
      if ((used[0] && glm::distance(Target(0).position(), *ring) < 0.12f) ||
          (used[1] && glm::distance(Target(1).position(), *ring) < 0.12f)) {
        continue;
      }
      std::size_t best = used[0] ? 1 : 0;
      for (std::size_t a = 0; a < 2; ++a) {
        if (!used[a] && glm::distance(Target(a).position(), *ring) <
                            glm::distance(Target(best).position(), *ring)) {
          best = a;
        }
      }
      used[best] = true;
      Target(best).SetPosition(*ring);
    }
    engine_->Run(2);
    const auto go = test::ShownButton("CONTINUE");
    ASSERT_TRUE(go);
    Tap(*go);
    std::optional<Vec2> next;
    ASSERT_TRUE(Until([&] { return (next = test::ShownButton("NEXT")).has_value(); }));
    engine_->Run(200);  // the flight ends 5 s after the decision, the panel came at 2 s

    engine::SceneObject* panel = Find("/Meta/Canvas/Success/Panel");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    panel->GetComponentInParent<engine::Canvas>()->Layout();
    const engine::Rect shown = panel->GetComponent<engine::RectTransform>()->ScreenRect();
    const Vec3 head =
        engine::Camera::main()->WorldToScreenPoint(Find("/Character/Hips/Head")->node().position());
    const Vec3 hips =
        engine::Camera::main()->WorldToScreenPoint(Find("/Character/Hips")->node().position());
    std::printf("result camera: %s: head at (%.0f, %.0f), hips at (%.0f, %.0f), panel top %.0f\n",
                file.c_str(), head.x, head.y, hips.x, hips.y, shown.yMax());
    EXPECT_GT(head.z, 0.0f) << "the character is behind the camera";
    EXPECT_TRUE(Inside(Vec2(head.x, head.y))) << "the head is off screen";
    EXPECT_GT(head.y, shown.yMax() + 20.0f) << "the head is behind the panel";
    EXPECT_GT(hips.y, shown.yMax()) << "the body is behind the panel";
  }
}

}  // namespace
