/*
 * Lets service tests run with recorders in place of the outside world. The constructor registers
 * the component types and installs the recorders in the engine's static slots. A test then loads a
 * scene, runs frames and reads the results through the same shared pointers. The destructor
 * empties the slots again, because they outlive the test.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/platform/app_events.h"
#include "engine/platform/attribution.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "services/register.h"
#include "tests/support/scene_fixture.h"

namespace services_test {

// A headless engine with fresh preferences and recording stand-ins for every SDK.
class ServicesFixture : public test::SceneFixture {
 protected:
  ServicesFixture()
      : prefs(std::make_shared<engine::MemoryPreferences>()),
        events(std::make_shared<engine::RecordingAppEvents>()),
        attribution(std::make_shared<engine::RecordingAttribution>()),
        haptics(std::make_shared<engine::RecordingHaptics>()),
        browser(std::make_shared<engine::RecordingUrlOpener>()) {
    services::RegisterServiceTypes();
    engine::Preferences::Use(prefs);
    engine::AppEvents::Use(events);
    engine::Attribution::Use(attribution);
    engine::Haptics::Use(haptics);
    engine::Browser::Use(browser);
  }
  ~ServicesFixture() override {
    engine::AppEvents::Use(nullptr);
    engine::Attribution::Use(nullptr);
    engine::Haptics::Use(nullptr);
    engine::Browser::Use(nullptr);
    // Preferences get a new empty store, so values written by one test do not reach the next.
    engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
  }

  // Throwing names the path in the failure, where a null pointer would crash the whole run.
  template <class T>
  T& Component(const std::string& path) {
    T* c = Object(path).GetComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }

  std::shared_ptr<engine::MemoryPreferences> prefs;
  std::shared_ptr<engine::RecordingAppEvents> events;
  std::shared_ptr<engine::RecordingAttribution> attribution;
  std::shared_ptr<engine::RecordingHaptics> haptics;
  std::shared_ptr<engine::RecordingUrlOpener> browser;
};

// A scene file with the given root objects (JSON text of each object).
inline std::string Scene(const std::string& objects) {
  return R"({"name": "Test", "objects": [)" + objects + "]}";
}

}  // namespace services_test
