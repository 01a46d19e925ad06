#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "framework/di/mono_di.h"

namespace test::fw {

// What the test components did, in order.
std::vector<std::string>& Journal();
void RegisterProbes();

struct Ping {
  int value = 0;
};

class Service : public engine::Behaviour {
 public:
  std::string label;
};
class DerivedService final : public Service {};
class Thing final : public engine::Behaviour {
 public:
  void Mark() { Journal().push_back(label + ".Mark"); }
  std::string label;
};

class Single final : public Template::Scripts::DI::SingleMono {
 public:
  std::string label;
};

// An injectable that records its start calls and what its fields held when they ran.
class Injectable : public Template::Scripts::DI::InjectedMono {
 public:
  std::string label;
  // 1: throws in OnSyncStart, 2: throws in OnSyncAfterStart.
  int throwIn = 0;
  // Activated from OnSyncStart (1) or OnSyncAfterStart (2).
  engine::Ref<engine::SceneObject> activate;
  int activateIn = 0;

  Template::Scripts::DI::In<Service> _service{this};
  Template::Scripts::DI::In<DerivedService> _derived{this};
  Template::Scripts::DI::In<Template::Scripts::DI::InjectedMono> _base{this};
  Template::Scripts::DI::In<Template::Scripts::DI::MonoDI> _container{this};
  Template::Scripts::DI::In<Single> _single{this};
  Template::Scripts::DI::Get<Thing> _thing{this};
  Template::Scripts::DI::GetChild<Thing> _childThing{this};

  void OnSyncStart() override;
  void OnSyncAfterStart() override;

  Template::Scripts::Signal::SignalBus* bus() const { return _signalBus.Value(); }
  engine::Object* sceneProgression() const { return _sceneProgression.object(); }
  void Listen(Template::Scripts::Signal::SignalBus& bus);
  void OnPing(Ping ping);
};

// A second level of class, so base-class fields are seen through a subclass.
class DeeperInjectable final : public Injectable {
 public:
  Template::Scripts::DI::Get<Service> _ownService{this};
};

}  // namespace test::fw

// Stands in for the level-progression service of a later module, which the injectable base
// only forward-declares.
namespace Template::Scripts::Levels {
class SceneProgression final : public engine::Behaviour {};
}  // namespace Template::Scripts::Levels
