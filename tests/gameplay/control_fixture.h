#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/register.h"
#include "tests/support/scene_fixture.h"

namespace control_test {

// A scene file with a system object (container and waits) and the given root objects.
inline std::string ControlScene(const std::string& objects) {
  return R"({"name": "Test", "objects": [
    {"name": "System", "components": [{"type": "MonoDI"}, {"type": "WaitSystem"}]})" +
         (objects.empty() ? "" : ", " + objects) + "]}";
}

// Headless engine with every gameplay type registered; scenes start on their first frame.
class ControlFixture : public test::SceneFixture {
 protected:
  ControlFixture() { Project::Scripts::RegisterGameplayTypes(); }

  // Loads the scene and runs its first frame, which holds the container's start batch.
  void Start(const std::string& objects) {
    LoadScene(ControlScene(objects));
    Frames(1);
  }

  template <class T>
  T& Component(const std::string& path) {
    T* c = Object(path).GetComponent<T>();
    if (!c) throw std::runtime_error("no such component on " + path);
    return *c;
  }

  Template::Scripts::Signal::SignalBus& Bus() {
    auto* container = Template::Scripts::DI::MonoDI::Instance();
    if (!container || !container->signalBus()) throw std::runtime_error("no signal bus");
    return *container->signalBus();
  }

  // Keeps every record of type T fired on the bus from now on; `label` also goes into `fired`,
  // which keeps the order across types.
  template <class T>
  std::vector<T>& Record(std::string label = {}) {
    auto list = std::make_shared<std::vector<T>>();
    kept_.push_back(list);
    Bus().template Sub<T>(&listener_, [this, list, label](const T& record) {
      list->push_back(record);
      if (!label.empty()) fired.push_back(label);
    });
    return *list;
  }

  std::vector<std::string> fired;

 private:
  engine::Object listener_;  // the bound target of the recording handlers
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace control_test
