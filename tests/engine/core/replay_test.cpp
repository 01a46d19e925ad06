/*
 * Plays a small scene on a fixed step, with random moves, random waits and a scripted press, and
 * records a line for each frame and hop. Two runs with one seed must give equal traces, and
 * another seed a different one. The other tests pin down what replays build on: the ends of the
 * random ranges and the frames on which a tap is seen.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "tests/support/scene_fixture.h"

namespace {

// Moves around at random and on input; writes what it did each frame.
class Wanderer : public engine::Behaviour {
 public:
  std::vector<std::string>* trace = nullptr;

 protected:
  void Start() override { StartRoutine(Hop()); }
  void Update() override {
    engine::Vec3 p = node().position();
    p.x += engine::Random::Range(-1.0f, 1.0f) * engine::Time::deltaTime();
    if (engine::Input::GetMouseButtonDown(0)) p.y = engine::Input::mousePosition().y;
    node().SetPosition(p);
    trace->push_back(std::to_string(engine::Time::frameCount()) + ":" + std::to_string(p.x) + "," +
                     std::to_string(p.y));
  }
  engine::Routine Hop() {
    for (;;) {
      // The wait and the logged number come from the same generator as the step in Update, so a
      // change in the order of the draws alters the trace as well.
      co_await engine::WaitForSeconds{engine::Random::Range(0.05f, 0.2f)};
      trace->push_back("hop " + std::to_string(engine::Random::Range(0, 100)));
    }
  }
};

std::vector<std::string> PlayWithSeed(std::uint64_t seed) {
  engine::EngineOptions options;
  options.fixedStep = true;
  options.seeded = true;
  options.seed = seed;
  engine::Engine e(options);
  engine::ScriptedInput input;
  e.SetInputSource(&input);
  input.PointerDown({10, 20}, 30);
  input.PointerUp({10, 20}, 31);
  std::vector<std::string> trace;
  e.CreateEmptyScene().CreateObject("W").AddComponent<Wanderer>()->trace = &trace;
  e.Run(120);
  return trace;
}

TEST(Replay, TheSameSeedGivesTheSameFrames) {
  const auto a = PlayWithSeed(7);
  EXPECT_EQ(a, PlayWithSeed(7));
  EXPECT_NE(a, PlayWithSeed(8));
}

// Integer ranges leave out the upper end, so Range(3, 6) gives 3, 4 or 5; float ranges may return
// both ends. Equal ends give that value back.
TEST(Replay, RandomRangesKeepTheirEnds) {
  engine::EngineOptions options;
  options.seeded = true;
  engine::Engine e(options);
  bool sawLow = false;
  for (int i = 0; i < 2000; ++i) {
    const int n = engine::Random::Range(3, 6);
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 6);
    sawLow = sawLow || n == 3;
    const float f = engine::Random::Range(-2.0f, 2.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawLow);
  EXPECT_EQ(engine::Random::Range(5, 5), 5);
  EXPECT_EQ(engine::Random::Range(1.0f, 1.0f), 1.0f);
}

// Button edges last one frame: down on the first step, up on the second, nothing on the third.
TEST(Replay, ScriptedTapIsDownThenUp) {
  engine::EngineOptions options;
  options.fixedStep = true;
  engine::Engine e(options);
  engine::ScriptedInput input;
  e.SetInputSource(&input);
  e.CreateEmptyScene();
  input.Tap({5, 6});
  e.Step();
  EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
  EXPECT_TRUE(engine::Input::GetMouseButton(0));
  EXPECT_FALSE(engine::Input::GetMouseButtonUp(0));
  e.Step();
  EXPECT_FALSE(engine::Input::GetMouseButtonDown(0));
  EXPECT_TRUE(engine::Input::GetMouseButtonUp(0));
  EXPECT_EQ(engine::Input::mousePosition(), engine::Vec2(5, 6));
  e.Step();
  EXPECT_FALSE(engine::Input::GetMouseButtonUp(0));
  EXPECT_FALSE(engine::Input::anyKey());
}

}  // namespace
