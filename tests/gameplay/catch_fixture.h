/*
 * Gives gameplay tests a headless level whose outcome can be read back afterwards. The fixture's
 * constructor registers the component types and puts recorded haptics and in-memory preferences in
 * place before a scene is loaded. LoadLevel then wraps the caller's objects with the system
 * object, loads them and subscribes to the level's bus, so records fired from the first frame on
 * land in the lists of heard. Tests drive the level by firing records, moving objects and running
 * frames, then compare those lists.
 */
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "framework/signal/signals.h"
#include "gameplay/register.h"
#include "gameplay/state_controller.h"
#include "tests/support/scene_fixture.h"

// Readable vectors in failure messages.
namespace glm {
// GoogleTest finds PrintTo through the namespace of its argument, so this overload has to live in
// glm.
inline void PrintTo(const vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace glm

namespace gameplay_test {

using engine::Vec3;
using Template::Scripts::DI::Utils::OnTriggerFinishAnimation;
using StateFinish = Project::Scripts::StateController::StateFinish;
using FinishSignal = Project::Scripts::StateController::FinishSignal;
using OnStartLevel = Project::Scripts::StateController::OnStartLevel;
using TriggerStep1 = Project::Scripts::StateController::TriggerStep1;
using TriggerStep2 = Project::Scripts::StateController::TriggerStep2;
using Project::Scripts::OnStartFirstTrailer;
using Project::Scripts::OnStartSecondTrailer;

// What the level said on its bus, with the frame each record came in.
struct Heard : engine::Object {
  template <class T>
  struct Entry {
    T record;
    std::uint64_t frame;
  };
  std::vector<Entry<StateFinish>> finishes;
  std::vector<Entry<FinishSignal>> results;
  std::vector<Entry<OnTriggerFinishAnimation>> finishAnimations;
  std::vector<Entry<TriggerStep1>> step1;
  std::vector<Entry<TriggerStep2>> step2;
  std::vector<Entry<OnStartFirstTrailer>> firstHints;
  std::vector<Entry<OnStartSecondTrailer>> secondHints;
  // Number of haptics already played when the latest finish record arrived; a later finish
  // overwrites it.
  std::size_t hapticsAtFinish = 0;
};

// The system object every fixture level carries.
inline std::string SystemObject() {
  return R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "WaitSystem"}]})";
}

// The text goes in unchanged after a comma, so it must hold at least one JSON object and no
// trailing comma.
inline std::string Level(const std::string& objects) {
  return R"({"name": "Level", "objects": [)" + SystemObject() + ", " + objects + "]}";
}

// A headless level with recorded haptics and every gameplay record heard on its bus.
class CatchFixture : public test::SceneFixture {
 protected:
  CatchFixture() : haptics(std::make_shared<engine::RecordingHaptics>()) {
    Project::Scripts::RegisterGameplayTypes();
    engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
    engine::Haptics::Use(haptics);
    // The prediction line's two looks.
    WriteFile("grey.json", R"({"color": "#808080"})");
    WriteFile("green.json", R"({"color": "#00ff00"})");
  }
  ~CatchFixture() override {
    engine::Haptics::Use(nullptr);
    engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
  }

  // Loads the level and listens on its bus before any component has started.
  engine::Scene& LoadLevel(const std::string& objects) {
    engine::Scene& scene = LoadScene(Level(objects));
    // The bus is looked up again after each load, so each level needs its own subscriptions.
    // Nothing clears heard: after a second load it still holds what the earlier level fired.
    Listen();
    return scene;
  }

  Template::Scripts::Signal::SignalBus& Bus() {
    auto* container = Template::Scripts::DI::MonoDI::Instance();
    if (!container || !container->signalBus()) throw std::runtime_error("no bus in the level");
    return *container->signalBus();
  }

  template <class T>
  T& Component(const std::string& path) {
    T* c = Object(path).GetComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }

  // Frames until `seconds` of game time have passed at the current time scale.
  void GameSeconds(float seconds) {
    // Game time has to advance for the loop to end, so the time scale must be above zero. The
    // small tolerance keeps rounding from adding a frame.
    const double until = engine::Time::time() + seconds;
    while (engine::Time::time() + 1e-6 < until) Frames(1);
  }

  std::uint64_t Frame() { return engine::Time::frameCount(); }

  std::shared_ptr<engine::RecordingHaptics> haptics;
  Heard heard;

 private:
  template <class T>
  void Keep(std::vector<Heard::Entry<T>>& into) {
    // The handler keeps a reference to the list, not a copy, so pass only lists that live as long
    // as the fixture.
    Bus().Sub<T>(&heard, [this, &into](T& r) { into.push_back({r, Frame()}); });
  }
  void Listen() {
    Keep(heard.finishes);
    Keep(heard.results);
    Keep(heard.finishAnimations);
    Keep(heard.step1);
    Keep(heard.step2);
    Keep(heard.firstHints);
    Keep(heard.secondHints);
    Bus().Sub<StateFinish>(
        &heard, [this](StateFinish&) { heard.hapticsAtFinish = haptics->played.size(); });
  }
};

}  // namespace gameplay_test
