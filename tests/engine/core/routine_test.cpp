/*
 * Starts coroutines on a component and steps the engine frame by frame to see when each one
 * resumes, ends or is stopped. The routines append to a list of steps, and the tests compare that
 * list after a known number of frames. The running-routine count tells a routine that is gone from
 * one that is merely waiting.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/engine/core/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::NextFrame;
using engine::Routine;
using engine::WaitForSeconds;
using engine::WaitForSecondsRealtime;

enum class WaitKind { NextFrame, Scaled, Realtime };

class Runner : public engine::Behaviour {
 public:
  std::vector<std::string> steps;

  Routine WaitOnce(WaitKind kind, float seconds) {
    steps.push_back("begin");
    switch (kind) {
      case WaitKind::NextFrame:
        co_await NextFrame{};
        break;
      case WaitKind::Scaled:
        co_await WaitForSeconds{seconds};
        break;
      case WaitKind::Realtime:
        co_await WaitForSecondsRealtime{seconds};
        break;
    }
    steps.push_back("resumed@" + std::to_string(engine::Time::frameCount()));
  }

  // `name` is taken by value because the coroutine frame keeps its own copy; a reference to the
  // temporary made from "a" would dangle after the first wait.
  Routine Forever(std::string name) {
    for (;;) {
      co_await NextFrame{};
      steps.push_back(name);
    }
  }

  Routine Inner() {
    steps.push_back("inner-begin");
    co_await NextFrame{};
    steps.push_back("inner-end");
  }
  Routine Outer() {
    steps.push_back("outer-begin");
    co_await Inner();
    steps.push_back("outer-end");
  }
  Routine Throws() {
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
  }
  // The call comes from inside the running body, which still goes on to its next wait; only the
  // resume after that wait must not happen.
  Routine StopsItself() {
    steps.push_back("before");
    StopAllRoutines();
    co_await NextFrame{};
    steps.push_back("never");
  }
};

class Routines : public test::SceneFixture {
 protected:
  // Created on first use, so a test can call Restart with other options before the scene exists.
  // The frame run here counts: routines start with the frame counter already moved on.
  Runner& runner() {
    if (!runner_) {
      LoadScene(R"({"objects": [{"name": "R"}]})");
      runner_ = Object("/R").AddComponent<Runner>();
      Frames(1);
    }
    return *runner_;
  }
  Runner* runner_ = nullptr;
};

struct WaitCase {
  const char* name;
  WaitKind kind;
  float timeScale;
  int resumesAfter;  // frames; 0 = never within the test
};

// googletest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << c.name;
}

class RoutineWaits : public Routines, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWaits, ResumeOnTheRightFrame) {
  const WaitCase c = GetParam();
  Runner& r = runner();
  engine::Time::SetTimeScale(c.timeScale);
  const auto start = engine::Time::frameCount();
  r.StartRoutine(r.WaitOnce(c.kind, 0.1f));
  // Start runs the body to its first wait at once.
  ASSERT_EQ(r.steps, (std::vector<std::string>{"begin"}));
  // A wait that must never end is watched for 120 frames, two seconds at 1/60 s, or twenty times
  // its 0.1 s.
  const int limit = c.resumesAfter == 0 ? 120 : c.resumesAfter;
  // Stopping one frame short catches a wait that ends too early; the single frame after it catches
  // one that ends too late.
  Frames(limit - 1);
  EXPECT_EQ(r.steps.size(), 1u);
  Frames(1);
  if (c.resumesAfter == 0) {
    EXPECT_EQ(r.steps.size(), 1u) << "a scaled wait must stand still at time scale 0";
  } else {
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[1],
              "resumed@" + std::to_string(start + static_cast<std::uint64_t>(c.resumesAfter)));
  }
}

// 0.1 s at 1/60 s frames is six frames.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoutineWaits,
    ::testing::Values(WaitCase{"NextFrame", WaitKind::NextFrame, 1.0f, 1},
                      WaitCase{"NextFramePaused", WaitKind::NextFrame, 0.0f, 1},
                      WaitCase{"Scaled", WaitKind::Scaled, 1.0f, 6},
                      WaitCase{"ScaledAtHalfSpeed", WaitKind::Scaled, 0.5f, 12},
                      WaitCase{"ScaledPaused", WaitKind::Scaled, 0.0f, 0},
                      WaitCase{"RealTime", WaitKind::Realtime, 1.0f, 6},
                      WaitCase{"RealTimePaused", WaitKind::Realtime, 0.0f, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Real time is the real clock, not the frame delta (which is capped at a third of a second): after
// a long hitch a real-time wait that fell due resumes on the very next frame, while game time
// moves on by the capped delta only.
TEST_F(Routines, RealTimeWaitsCountTheRealClockThroughAHitch) {
  // The engine takes ownership of the clock, so the time is read through a pointer to a local that
  // the test can go on changing.
  struct ManualClock final : engine::IClock {
    const double* now = nullptr;
    double Now() override { return *now; }
  };
  double now = 10.0;
  engine::EngineOptions options = engine().options();
  options.fixedStep = false;
  Restart(options);
  auto clock = std::make_unique<ManualClock>();
  clock->now = &now;
  engine().SetClock(std::move(clock));
  Runner& r = runner();  // its first frame lasts the nominal frame time
  r.StartRoutine(r.WaitOnce(WaitKind::Realtime, 1.0f));
  r.StartRoutine(r.WaitOnce(WaitKind::Scaled, 1.0f));
  now = 10.5;
  Frames(1);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"begin", "begin"}));
  // The real wait has now lasted 2.5 s and ends. The scaled one has gained two capped deltas, 2/3
  // s in all, and still waits for its full second.
  now = 12.5;
  Frames(1);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"begin", "begin", "resumed@3"}));
  EXPECT_NEAR(engine::Time::realtimeSinceStartup(), 1.0 / 60.0 + 2.5, 1e-6);
  EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 1.0f / 3.0f);
  EXPECT_NEAR(engine::Time::time(), 1.0 / 60.0 + 2.0 / 3.0, 1e-6);
}

// The first frame logs "a" and "b"; after the stop, the second adds only "b".
TEST_F(Routines, StopByHandleLeavesTheOthersRunning) {
  Runner& r = runner();
  auto a = r.StartRoutine(r.Forever("a"));
  r.StartRoutine(r.Forever("b"));
  Frames(1);
  r.StopRoutine(a);
  Frames(1);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(Routines, DeactivationAndDestructionStopRoutines) {
  Runner& r = runner();
  r.StartRoutine(r.Forever("x"));
  Frames(1);
  // Off and on again with no frame between: the routine must be dropped at once and not picked up
  // again on reactivation. The later count of 1 is "y" alone.
  Object("/R").SetActive(false);
  Object("/R").SetActive(true);
  Frames(3);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"x"}));
  r.StartRoutine(r.Forever("y"));
  EXPECT_EQ(engine().runningRoutineCount(), 1u);
  engine::Destroy(Object("/R"));
  Frames(1);
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
}

TEST_F(Routines, AnInactiveObjectCannotStartARoutine) {
  Runner& r = runner();
  Object("/R").SetActive(false);
  engine::LogCapture log;
  EXPECT_FALSE(r.StartRoutine(r.Forever("z")));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "inactive"));
}

// No frame passes between the outer and the inner start, nor between the inner end and the outer
// one.
TEST_F(Routines, AwaitingARoutineRunsItInline) {
  Runner& r = runner();
  r.StartRoutine(r.Outer());
  EXPECT_EQ(r.steps, (std::vector<std::string>{"outer-begin", "inner-begin"}));
  Frames(1);
  EXPECT_EQ(r.steps,
            (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
}

// The throw happens on the resume inside Frames, so the test gets past that line only if the
// engine catches it.
TEST_F(Routines, AThrowingRoutineIsLoggedAndEnds) {
  Runner& r = runner();
  engine::LogCapture log;
  r.StartRoutine(r.Throws());
  Frames(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "routine broke"));
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
}

TEST_F(Routines, ARoutineMayStopItself) {
  Runner& r = runner();
  r.StartRoutine(r.StopsItself());
  Frames(2);
  EXPECT_EQ(r.steps, (std::vector<std::string>{"before"}));
  EXPECT_EQ(engine().runningRoutineCount(), 0u);
}

}  // namespace
