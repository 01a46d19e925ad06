/*
 * Checks how TimeService calls its updaters: in order of registration, with one delta variable
 * passed by reference along the whole tick, and with defined results when the list changes or an
 * updater throws. Recorder writes the delta it receives into a shared list and then runs an
 * optional hook, through which a test interferes from inside the tick. The last test goes through
 * the component in a loaded scene, where the engine's frame time and time scale supply the delta.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/time/time_service.h"
#include "tests/framework/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using Template::Scripts::TimeServices::IUpdater;
using Template::Scripts::TimeServices::TimeService;
using Template::Scripts::TimeServices::TimeServiceMono;

struct Call {
  std::string name;
  float delta;
  // Compares the deltas exactly. The tests that use it choose values such as 0.25 and 0.5, which a
  // float holds without rounding.
  friend bool operator==(const Call&, const Call&) = default;
};
using Calls = std::vector<Call>;

class Recorder final : public IUpdater {
 public:
  Recorder(std::string name, Calls& calls) : name(std::move(name)), calls(&calls) {}
  void OnUpdate(float& deltaTime) override {
    // Records before the hook runs, so an updater that changes the delta is listed with the value
    // it was given, not the one it passes on.
    calls->push_back({name, deltaTime});
    if (onUpdate) onUpdate(deltaTime);
  }
  std::string name;
  Calls* calls;
  std::function<void(float&)> onUpdate;
};

TEST(TimeService, CallsUpdatersInRegistrationOrderDuplicatesIncluded) {
  Calls calls;
  Recorder a("a", calls), b("b", calls);
  TimeService service;
  service.Register(&a);
  service.Register(&b);
  service.Register(&a);
  service.UpdateFromMono(0.5f);
  EXPECT_EQ(calls, (Calls{{"a", 0.5f}, {"b", 0.5f}, {"a", 0.5f}}));
  EXPECT_THROW(service.Register(nullptr), std::invalid_argument);
}

TEST(TimeService, UpdatersShareOneDeltaVariablePerTick) {
  Calls calls;
  Recorder a("a", calls), b("b", calls), c("c", calls);
  // a and b see 0.25, then b doubles the shared variable and c sees 0.5. The second tick gives the
  // same numbers, so the doubling does not carry over.
  b.onUpdate = [](float& dt) { dt *= 2.0f; };
  TimeService service;
  for (auto* u : {&a, &b, &c}) service.Register(u);
  service.UpdateFromMono(0.25f);
  service.UpdateFromMono(0.25f);  // each tick starts from the delta it is given
  EXPECT_EQ(
      calls,
      (Calls{{"a", 0.25f}, {"b", 0.25f}, {"c", 0.5f}, {"a", 0.25f}, {"b", 0.25f}, {"c", 0.5f}}));
}

// Changing the list from inside a tick.
TEST(TimeService, ChangesDuringATickAreSafe) {
  struct Case {
    const char* name;
    // The hook receives the service, b, c and an updater that is not yet registered.
    std::function<void(TimeService&, Recorder&, Recorder&, std::unique_ptr<Recorder>&)> during;
    Calls expected;  // two ticks
  } cases[] = {
      {"registered during a tick: called in that same tick",
       [](TimeService& s, Recorder&, Recorder&, std::unique_ptr<Recorder>& extra) {
         s.Register(extra.get());
       },
       {{"a", 1}, {"b", 1}, {"c", 1}, {"extra", 1}, {"a", 1}, {"b", 1}, {"c", 1}, {"extra", 1}}},
      {"a later updater removed: not called again",
       [](TimeService& s, Recorder&, Recorder& c, std::unique_ptr<Recorder>&) { s.UnRegister(&c); },
       {{"a", 1}, {"b", 1}, {"a", 1}, {"b", 1}}},
      {"an updater removing itself: the ones after it still run",
       [](TimeService& s, Recorder&, Recorder&, std::unique_ptr<Recorder>&) {},
       {{"a", 1}, {"b", 1}, {"c", 1}, {"a", 1}, {"c", 1}}},
  };
  for (auto& c : cases) {
    Calls calls;
    Recorder a("a", calls), b("b", calls), cc("c", calls);
    auto extra = std::make_unique<Recorder>("extra", calls);
    TimeService service;
    for (auto* u : {&a, &b, &cc}) service.Register(u);
    bool once = false;
    // The self-removal case is picked by the word "itself" in its name, so renaming that case
    // would change what it tests.
    const bool self = std::string(c.name).find("itself") != std::string::npos;
    b.onUpdate = [&](float&) {
      // The change is made in the first tick only; the second shows the list it left. In the
      // self-removal case b is called once, and c still gets its turn in both ticks.
      if (once) return;
      once = true;
      if (self) service.UnRegister(&b);
      c.during(service, b, cc, extra);
    };
    service.UpdateFromMono(1.0f);
    service.UpdateFromMono(1.0f);
    EXPECT_EQ(calls, c.expected) << c.name;
  }
}

TEST(TimeService, AThrowingUpdaterEndsItsTickAndTheNextTickCallsEveryone) {
  Calls calls;
  Recorder a("a", calls), b("b", calls), c("c", calls);
  TimeService service;
  for (auto* u : {&a, &b, &c}) service.Register(u);
  bool fail = true;
  b.onUpdate = [&](float&) {
    // exchange returns the old value and stores false, so b throws in the first tick only.
    if (std::exchange(fail, false)) throw std::runtime_error("updater broke");
  };
  // The exception reaches the caller and c misses the tick with delta 1. The tick with delta 2
  // calls all three, so the failed one leaves nothing half done.
  EXPECT_THROW(service.UpdateFromMono(1.0f), std::runtime_error);
  service.UpdateFromMono(2.0f);
  EXPECT_EQ(calls, (Calls{{"a", 1.0f}, {"b", 1.0f}, {"a", 2.0f}, {"b", 2.0f}, {"c", 2.0f}}));
}

TEST(TimeService, ADestroyedUpdaterLeavesItsServices) {
  Calls calls;
  Recorder a("a", calls);
  TimeService service;
  service.Register(&a);
  {
    // Registered twice, so its destruction at the end of the block has to remove both entries: the
    // count drops from 3 to 1.
    Recorder temporary("temporary", calls);
    service.Register(&temporary);
    service.Register(&temporary);
    EXPECT_EQ(service.count(), 3u);
  }
  EXPECT_EQ(service.count(), 1u);
  service.UpdateFromMono(1.0f);
  EXPECT_EQ(calls, (Calls{{"a", 1.0f}}));

  // And the other way round: a service that goes first leaves no trace in its updaters.
  auto shortLived = std::make_unique<TimeService>();
  shortLived->Register(&a);
  // The updater a outlives this service. If a still remembered it, a's own destruction at the end
  // of the test would reach into freed memory.
  shortLived.reset();
}

class TickService : public test::SceneFixture {
 protected:
  // Runs before the test body, so the types are registered by the time the scene is loaded.
  TickService() { test::fw::RegisterProbes(); }
};

TEST_F(TickService, TicksEveryFrameWithScaledTimeAndZeroWhileFrozen) {
  LoadScene(R"({"objects": [{"name": "System", "components": [{"type": "TimeServiceMono"}]}]})");
  Calls calls;
  Recorder a("a", calls);
  Object("/System").GetComponent<TimeServiceMono>()->Register(&a);
  Frames(1);
  // A scale of 0 does not stop the calls: the updater is still called once for the frame, with a
  // delta of 0.
  engine::Time::SetTimeScale(0.0f);
  Frames(1);
  engine::Time::SetTimeScale(0.5f);
  Frames(1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FLOAT_EQ(calls[0].delta, 1.0f / 60.0f);
  EXPECT_EQ(calls[1].delta, 0.0f);
  // The scale applies to the frame time: 0.5 / 60 is about 0.0083 s.
  EXPECT_FLOAT_EQ(calls[2].delta, 0.5f / 60.0f);
  Object("/System").GetComponent<TimeServiceMono>()->UnRegister(&a);
  Frames(1);
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
